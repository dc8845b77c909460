#pragma once

// Reference results for the convolution tests, computed independently of the
// code under test: a direct sum for small cases, a double-precision radix-2
// FFT for long ones, and deterministic test signals.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace ConvolutionReference {

// Deterministic noise in [-1, 1).
inline std::vector<float> noise(std::size_t length, std::uint32_t seed) {
    std::vector<float> values(length);
    std::uint32_t state = seed * 2654435761u + 1u;
    for (float& value : values) {
        state = state * 1664525u + 1013904223u;
        value = static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }
    return values;
}

// Noise under an exponential decay to a tenth at the end: a response whose
// late taps still count.
inline std::vector<float> decayingResponse(std::size_t length, std::uint32_t seed) {
    std::vector<float> response = noise(length, seed);
    for (std::size_t i = 0; i < length; ++i)
        response[i] *=
            static_cast<float>(std::exp(-2.3 * double(i) / double(std::max<std::size_t>(length, 1))));
    return response;
}

inline void fft(std::vector<std::complex<double>>& values, bool inverse) {
    const std::size_t n = values.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(values[i], values[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const double angle = 2.0 * std::numbers::pi / double(length) * (inverse ? 1.0 : -1.0);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t start = 0; start < n; start += length) {
            std::complex<double> w(1.0, 0.0);
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> a = values[start + k];
                const std::complex<double> b = values[start + k + length / 2] * w;
                values[start + k] = a + b;
                values[start + k + length / 2] = a - b;
                w *= step;
            }
        }
    }
    if (inverse)
        for (auto& value : values)
            value /= double(n);
}

// y[t] = sum over j of h[j] x[t - j], for t < x.size().
inline std::vector<double> convolve(const std::vector<float>& x, const std::vector<float>& h) {
    std::vector<double> y(x.size(), 0.0);
    if (x.size() * h.size() <= 4000000) {
        for (std::size_t t = 0; t < x.size(); ++t) {
            double sum = 0.0;
            const std::size_t taps = std::min(h.size(), t + 1);
            for (std::size_t j = 0; j < taps; ++j)
                sum += double(h[j]) * double(x[t - j]);
            y[t] = sum;
        }
        return y;
    }
    std::size_t n = 1;
    while (n < x.size() + h.size())
        n <<= 1;
    std::vector<std::complex<double>> a(n), b(n);
    for (std::size_t i = 0; i < x.size(); ++i)
        a[i] = x[i];
    for (std::size_t i = 0; i < h.size(); ++i)
        b[i] = h[i];
    fft(a, false);
    fft(b, false);
    for (std::size_t i = 0; i < n; ++i)
        a[i] *= b[i];
    fft(a, true);
    for (std::size_t t = 0; t < x.size(); ++t)
        y[t] = a[t].real();
    return y;
}

// The largest difference between a result and the reference, relative to the
// reference's largest magnitude (1 when that is 0).
inline double relativeError(const std::vector<float>& result, const std::vector<double>& reference) {
    double peak = 0.0;
    for (double value : reference)
        peak = std::max(peak, std::abs(value));
    if (peak == 0.0)
        peak = 1.0;
    double worst = 0.0;
    for (std::size_t i = 0; i < reference.size(); ++i)
        worst = std::max(worst, std::abs(double(result[i]) - reference[i]));
    return worst / peak;
}

// The first index where result and reference differ by more than tolerance
// times the reference's peak, or reference.size().
inline std::size_t firstMismatch(const std::vector<float>& result, const std::vector<double>& reference,
                                 double tolerance) {
    double peak = 0.0;
    for (double value : reference)
        peak = std::max(peak, std::abs(value));
    if (peak == 0.0)
        peak = 1.0;
    for (std::size_t i = 0; i < reference.size(); ++i)
        if (std::abs(double(result[i]) - reference[i]) > tolerance * peak)
            return i;
    return reference.size();
}

} // namespace ConvolutionReference
