/*
 * Compares the running Hann smoothers with a plain weighted sum over the same values. Setup fixes
 * the number of smoothers, the half width a and the value their windows start with; after that
 * each Feed takes one value and returns the smoothed one. The tests cover accuracy over long runs,
 * the shape of the response, and Reset.
 */
#include "dsp/region/RunningHanns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <random>

namespace {

// The Hann-weighted mean of the last 2a + 1 values, summed directly.
double directAverage(const std::deque<double>& newestFirst, unsigned a) {
    // From a = 1 up, the cosine terms cancel over the window, so the weights sum to n and the
    // division gives a mean. For a = 3 the middle value counts 2/7.
    const double n = 2.0 * a + 1.0;
    double sum = 0.0;
    for (unsigned age = 0; age < newestFirst.size(); ++age) {
        sum += newestFirst[age] * (1.0 + std::cos(2.0 * std::numbers::pi * (double(age) - a) / n));
    }
    return sum / n;
}

TEST(RunningHanns, MatchesTheDirectlyWeightedAverageOverLongRuns) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (unsigned a : {0u, 1u, 5u, 40u}) {
        SCOPED_TRACE(a);
        DSP::RunningHanns<float> smoothers;
        smoothers.Setup(1, a, 0.25f);
        // Filled with the same 0.25 as the smoother's window, so both agree from the first value
        // on, before the window holds only fed values.
        std::deque<double> history(2 * a + 1, 0.25);
        double worst = 0.0;
        for (int i = 0; i < 100000; ++i) {
            const float x = value(random);
            history.push_front(x);
            history.pop_back();
            const float smoothed = smoothers[0].Feed(x);
            // Keeping the worst error over 100000 steps exposes drift: rounding errors that pile
            // up in a running sum would grow far beyond those of a fresh sum.
            worst = std::max(worst, std::abs(double(smoothed) - directAverage(history, a)));
        }
        EXPECT_LT(worst, 1e-6);
    }
}

TEST(RunningHanns, TheMiddleOfTheWindowWeighsMost) {
    DSP::RunningHanns<float> smoothers;
    smoothers.Setup(2, 3, 0.0f);
    // An impulse comes out shaped by the weights, largest at the middle (age 3).
    std::vector<float> response;
    response.push_back(smoothers[0].Feed(1.0f));
    for (int i = 0; i < 6; ++i) {
        response.push_back(smoothers[0].Feed(0.0f));
    }
    EXPECT_EQ(std::max_element(response.begin(), response.end()) - response.begin(), 3);
    EXPECT_NEAR(response[3], 2.0f / 7.0f, 1e-6);
    EXPECT_NEAR(response[0], response[6], 1e-6);
    // The eighth value pushes the impulse out of the seven-value window, so nothing of it may
    // remain.
    EXPECT_NEAR(smoothers[0].Feed(0.0f), 0.0f, 1e-6);

    // A step: after a + 1 values the new level holds ages 0 to 3, weights
    // 4 + 1 + cos(2 pi / 7) + cos(4 pi / 7) + cos(6 pi / 7) = 4.5 of 7.
    float out = 0.0f;
    for (int i = 0; i < 4; ++i) {
        out = smoothers[1].Feed(1.0f);
    }
    EXPECT_NEAR(out, 4.5f / 7.0f, 1e-6);
}

TEST(RunningHanns, ResetRefillsWithTheInitialValue) {
    DSP::RunningHanns<float> smoothers;
    smoothers.Setup(3, 4, 1.0f);
    EXPECT_EQ(smoothers.size(), 3u);
    EXPECT_FLOAT_EQ(smoothers[2].Feed(1.0f), 1.0f);
    // Disturbs the window, so the check after Reset passes only if all nine values are 1 again.
    for (int i = 0; i < 5; ++i) {
        smoothers[2].Feed(-3.0f);
    }
    smoothers.Reset();
    EXPECT_FLOAT_EQ(smoothers[2].Feed(1.0f), 1.0f);
    EXPECT_EQ(smoothers[2].length(), 9u);
}

} // namespace
