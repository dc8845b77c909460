/*
 * Checks besselI0 and applyKaiserWindow against references built from the power series of I0.
 * seriesI0 feeds referenceWindow, which gives the expected window, while windowOfOnes extracts the
 * actual one by windowing a buffer of ones. The parameterised tests compare the two for several
 * lengths and shapes, with and without normalisation; the single tests cover symmetry, the centre
 * sample, real buffer contents and degenerate lengths.
 */
#include "dsp/filters/KaiserWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

// I0 by its power series, sum of ((x/2)^k / k!)^2, in long double: a formula
// independent of the rational approximation under test.
double seriesI0(double x) {
    long double term = 1.0L;
    long double sum = 1.0L;
    const long double quarter = static_cast<long double>(x) * x / 4.0L;
    // Each term follows from the one before by a factor (x/2)^2 / k^2, so no factorial can
    // overflow. For x = 2 the terms are 1, 1, 0.25, 0.0278 and so on, adding up to about 2.2796.
    // The loop ends once a term no longer matters to the sum.
    for (int k = 1; k < 500 && term > sum * 1e-22L; ++k) {
        term *= quarter / (static_cast<long double>(k) * k);
        sum += term;
    }
    return static_cast<double>(sum);
}

// The Kaiser window from its textbook definition over the series.
std::vector<double> referenceWindow(int n, double beta) {
    std::vector<double> window(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Maps the samples onto -1 to 1, so the edges come out as 1 / I0(beta) and the centre of
        // an odd length as 1. It needs n of at least 2, as n - 1 is the divisor.
        const double ratio = 2.0 * i / (n - 1) - 1.0;
        window[static_cast<std::size_t>(i)] =
            seriesI0(beta * std::sqrt(1.0 - ratio * ratio)) / seriesI0(beta);
    }
    return window;
}

std::vector<float> windowOfOnes(int n, double beta, int mode) {
    std::vector<float> values(static_cast<std::size_t>(n), 1.0f);
    DSP::applyKaiserWindow(values.data(), n, beta, mode);
    return values;
}

TEST(BesselI0, MatchesThePowerSeriesOverTheRangeInUse) {
    EXPECT_EQ(DSP::besselI0(0.0), 1.0);
    // Dividing by the series makes the tolerance relative, which matters because I0 grows from 1
    // to several hundred thousand over this range. The negative argument checks that the function
    // is even.
    for (double x : {1e-3, 0.25, 1.0, 2.5, 5.0, 7.5, 10.0, 12.0, 14.0, 15.0, -3.0})
        EXPECT_NEAR(DSP::besselI0(x) / seriesI0(x), 1.0, 1e-10) << "x = " << x;
    // Beyond 15 the approximation drifts but stays within a few parts in 1e6.
    EXPECT_NEAR(DSP::besselI0(20.0) / seriesI0(20.0), 1.0, 1e-6);
}

struct WindowCase {
    int n;
    double beta;
};

class KaiserWindowShape : public testing::TestWithParam<WindowCase> {};

TEST_P(KaiserWindowShape, MatchesTheSeriesDefinitionWithoutNormalisation) {
    const auto [n, beta] = GetParam();
    const std::vector<float> window = windowOfOnes(n, beta, DSP::None);
    const std::vector<double> reference = referenceWindow(n, beta);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(window[static_cast<std::size_t>(i)], reference[static_cast<std::size_t>(i)], 1e-6)
            << "sample " << i;
}

TEST_P(KaiserWindowShape, MeanAndRmsNormalisationUseTheWindowsOwnStatistics) {
    const auto [n, beta] = GetParam();
    const std::vector<double> reference = referenceWindow(n, beta);
    const double mean = std::accumulate(reference.begin(), reference.end(), 0.0) / n;
    double squares = 0.0;
    for (double w : reference)
        squares += w * w;
    const double rms = std::sqrt(squares / n);

    const std::vector<float> byMean = windowOfOnes(n, beta, DSP::Mean);
    const std::vector<float> byRms = windowOfOnes(n, beta, DSP::Rms);
    // A mode outside the three named ones has to behave exactly like Mean.
    const std::vector<float> unknownMode = windowOfOnes(n, beta, 7);
    for (int i = 0; i < n; ++i) {
        const auto index = static_cast<std::size_t>(i);
        EXPECT_NEAR(byMean[index], reference[index] / mean, 1e-5);
        EXPECT_NEAR(byRms[index], reference[index] / rms, 1e-5);
        EXPECT_EQ(unknownMode[index], byMean[index]);
    }
}

// Even and odd lengths are both present. Length 2 consists of edges alone, shape 0 gives a window
// of ones, and 15 is the end of the range where besselI0 is held to 1e-10.
INSTANTIATE_TEST_SUITE_P(Shapes, KaiserWindowShape,
                         testing::Values(WindowCase{8, 14.0}, WindowCase{9, 14.0}, WindowCase{2, 5.0},
                                         WindowCase{3, 0.0}, WindowCase{64, 8.6}, WindowCase{1023, 15.0}));

TEST(KaiserWindow, EightSamplesOfShapeFourteenRiseFromTheEdgesSymmetrically) {
    const std::vector<float> window = windowOfOnes(8, 14.0, DSP::None);
    // The edge is only about 7.7e-6, so the tolerance of 1e-6 used elsewhere would hardly test it.
    EXPECT_NEAR(window[0], 1.0 / seriesI0(14.0), 1e-9);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(window[static_cast<std::size_t>(i)], window[static_cast<std::size_t>(7 - i)]);
        if (i > 0) {
            EXPECT_GT(window[static_cast<std::size_t>(i)], window[static_cast<std::size_t>(i - 1)]);
        }
    }
}

TEST(KaiserWindow, OddLengthHasItsCentreAtOneAndCountsItOnce) {
    const std::vector<float> raw = windowOfOnes(5, 6.0, DSP::None);
    EXPECT_FLOAT_EQ(raw[2], 1.0f);
    // With the centre counted twice the mean would be larger by 1/5.
    const double mean = (raw[0] + raw[1] + raw[2] + raw[3] + raw[4]) / 5.0;
    const std::vector<float> normalised = windowOfOnes(5, 6.0, DSP::Mean);
    EXPECT_NEAR(normalised[2], 1.0 / mean, 1e-6);
}

TEST(KaiserWindow, MultipliesTheBufferAndNormalisesByTheWindowNotTheProducts) {
    std::vector<float> values = {2.0f, -1.0f, 0.5f, 4.0f, 3.0f, 0.0f};
    const std::vector<float> original = values;
    DSP::applyKaiserWindow(values.data(), 6, 9.0, DSP::Mean);
    // This window carries the scale of its own mean. Had the buffer been normalised by the mean of
    // its products, these uneven values would give a different factor.
    const std::vector<float> window = windowOfOnes(6, 9.0, DSP::Mean);
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], original[i] * window[i], 1e-6);
}

// With one sample the definition would divide by n - 1 = 0, so this length has to leave the value
// exactly as it was.
TEST(KaiserWindow, LengthOneIsTheSingleValueOneInEveryMode) {
    for (int mode : {DSP::Rms, DSP::Mean, DSP::None}) {
        float value = 3.0f;
        DSP::applyKaiserWindow(&value, 1, 14.0, mode);
        EXPECT_EQ(value, 3.0f) << "mode " << mode;
    }
}

TEST(KaiserWindow, LengthZeroOrNegativeTouchesNothing) {
    float value = 3.0f;
    DSP::applyKaiserWindow(&value, 0, 14.0, DSP::Mean);
    DSP::applyKaiserWindow(&value, -4, 14.0, DSP::Mean);
    DSP::applyKaiserWindow(nullptr, 0, 14.0, DSP::Rms);
    EXPECT_EQ(value, 3.0f);
}

} // namespace
