#include "dsp/filters/KaiserWindow.h"

#include <cmath>

namespace DSP {

namespace {

// Coefficients of -P(y) / Q(y), y = x*x, highest power first.
constexpr double kNumerator[] = {
    2.10580722890567e-23, 3.80715242345326e-20, 4.794402575483e-17,  4.35125971262668e-14,
    3.0093112711296e-11,  1.60224679395361e-8,  6.54858370096785e-6, 0.00202591084143397,
    0.463076284721,       75.4337328948189,     8307.92541809429,    571661.130563785,
    21641557.2361227,     356644482.244025,     1440482982.27235,
};

} // namespace

double besselI0(double x) noexcept {
    if (x == 0.0)
        return 1.0;
    const double y = x * x;
    double p = 0.0;
    for (double coefficient : kNumerator)
        p = p * y + coefficient;
    const double q = ((y - 3076.46912682801) * y + 3476263.32405882) * y - 1440482982.27235;
    return -p / q;
}

void applyKaiserWindow(float* values, int count, double beta, int mode) noexcept {
    if (count <= 0)
        return;
    const int n = count;
    // For n = 1 the centre formula divides by zero; the one sample is the
    // window's centre, whose value is 1 in every mode.
    if (n == 1)
        return;

    const double centre = (n - 1) / 2.0;
    const double inverseCentre = 1.0 / centre;
    const double inverseNorm = 1.0 / besselI0(beta);
    double sum = 0.0;
    for (int i = 0; i < (n + 1) / 2; ++i) {
        const double t = (i - centre) * inverseCentre;
        double u = 1.0 - t * t;
        if (u < 0.0)
            u = 0.0;
        const double w = besselI0(std::sqrt(u) * beta) * inverseNorm;
        const double contribution = mode == Rms ? w * w : w;
        values[i] *= static_cast<float>(w);
        sum += contribution;
        // For odd n the middle sample is its own mirror and counts once.
        if (i < n / 2) {
            values[n - 1 - i] *= static_cast<float>(w);
            sum += contribution;
        }
    }

    if (mode == None)
        return;
    sum /= n;
    if (mode == Rms)
        sum = std::sqrt(sum);
    const float gain = static_cast<float>(1.0 / sum);
    for (int i = 0; i < n; ++i)
        values[i] *= gain;
}

} // namespace DSP
