/*
 * Checks how a region drawn in time and frequency turns into gains per frequency bin. One test
 * feeds hand-made intervals to Coverage and compares the share of a bin they cover; the other
 * builds masks frame by frame across a region's leading edge and looks at three of them. Both work
 * at 16 kHz with 16-point frames, so the expected values can be worked out by hand.
 */
#include "dsp/region/RegionMaskBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using DSP::PolyRegion;
using DSP::RegionMaskBuilder;

PolyRegion rectangleRegion(double t0, double t1, double f0, double f1) {
    PolyRegion region;
    // The first corner is repeated to close the loop; the polygon below uses loop 0 as its outline
    // and has no holes.
    region.loops = {{{t0, f0}, {t1, f0}, {t1, f1}, {t0, f1}, {t0, f0}}};
    region.polygons = {{0, {}}};
    return region;
}

TEST(RegionMaskBuilder, CoverageCountsTheFractionOfEachBin) {
    // 16-point frames at 16 kHz: bins 1 kHz apart, nine of them, the first and
    // the last half as wide.
    const PolyRegion region = rectangleRegion(0, 1, 0, 1);
    RegionMaskBuilder builder(region, 16, 16000.0, 4, 2);
    ASSERT_EQ(builder.bins(), 9);
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> intervals;
        std::vector<float> coverage;
    };
    const Case cases[] = {
        {"inside and edges", {{1000, 3000}}, {0, 0.5f, 1, 0.5f, 0, 0, 0, 0, 0}},
        {"first bin is half wide", {{0, 250}}, {0.5f, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"below zero is cut", {{-100, 100}}, {0.2f, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"above nyquist is cut", {{7750, 9000}}, {0, 0, 0, 0, 0, 0, 0, 0, 0.5f}},
        {"two intervals in one bin", {{1000, 1200}, {1300, 1400}}, {0, 0.3f, 0, 0, 0, 0, 0, 0, 0}},
        {"everything", {{-1e300, 1e300}}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"nothing", {}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at -1, which no case expects, makes a bin that Coverage leaves unwritten fail.
        std::vector<float> coverage(9, -1.0f);
        builder.Coverage({0.0, c.intervals}, coverage.data());
        for (int k = 0; k < 9; ++k) {
            EXPECT_NEAR(coverage[k], c.coverage[k], 1e-6) << "bin " << k;
        }
    }
}

TEST(RegionMaskBuilder, SmoothedMaskIsCentredOnTheFrame) {
    // Region from time 1000 to 5000 between 2 kHz and 5 kHz; hop 4 frames,
    // smoothing over 6 quarter hops either way.
    const PolyRegion region = rectangleRegion(1000, 5000, 2000, 5000);
    RegionMaskBuilder builder(region, 16, 16000.0, 4, 6);
    std::vector<float> mask(9);
    std::vector<float> before, atStart, inside;
    // Build runs at every hop in rising order; the three centres kept are multiples of 4, so the
    // loop hits them.
    for (int centre = 0; centre <= 3000; centre += 4) {
        builder.Build(centre, mask.data());
        if (centre == 500) {
            before = mask;
        } else if (centre == 1000) {
            atStart = mask;
        } else if (centre == 3000) {
            inside = mask;
        }
    }
    const std::vector<float> zeros(9, 0.0f);
    EXPECT_EQ(before, zeros);
    // At the region's edge the step is half way, whatever the smoothing length.
    const std::vector<float> half = {0, 0, 0.25f, 0.5f, 0.5f, 0.25f, 0, 0, 0};
    // Bin 2 spans 1500 to 2500 Hz, so a region starting at 2000 Hz covers half of it; bin 5 is
    // halved likewise at 5000 Hz.
    const std::vector<float> full = {0, 0, 0.5f, 1, 1, 0.5f, 0, 0, 0};
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(atStart[k], half[k], 1e-5) << "bin " << k;
        EXPECT_NEAR(inside[k], full[k], 1e-5) << "bin " << k;
    }
}

} // namespace
