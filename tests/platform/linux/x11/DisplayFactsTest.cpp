/*
 * Checks two calculations against hand-written tables, with no display opened: the drawing scale
 * read from an X resources text, and the refresh rate worked out from the timings of a RandR mode.
 * Each test walks its table and compares one result per row. A failing row is named by its trace
 * and does not stop the rows after it.
 */
#include "platform/linux/x11/DisplayFacts.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Platform::X11::modeRefreshRate;
using Platform::X11::scaleFromResources;

// The resources text is another program's (xrdb's, a desktop's settings
// daemon's): anything that is not a usable resolution leaves the scale at 1.
TEST(DisplayScale, XftDpiOver96WithinTheRangeTheToolkitDraws) {
    // The scale is the resolution over 96, so 144 gives 1.5. Both ends of the range, 24 and 960,
    // are accepted; a value outside it, such as 23, gives 1 and is not clamped to 0.25.
    const struct {
        const char* name;
        // A plain pointer, so that a row can pass null as well as an empty text.
        const char* resources;
        float scale;
    } cases[] = {
        {"no resources", nullptr, 1.0f},
        {"empty", "", 1.0f},
        {"other entries only", "Xft.antialias:\t1\nXcursor.size:\t24\n", 1.0f},
        {"192 dpi", "Xft.antialias: 1\nXft.dpi: 192\n", 2.0f},
        {"144 dpi, a tab and trailing blanks", "Xft.dpi:\t144  \n", 1.5f},
        {"a loose binding matches too", "*dpi: 192\n", 2.0f},
        {"96 dpi", "Xft.dpi: 96\n", 1.0f},
        {"not a number", "Xft.dpi: large\n", 1.0f},
        {"a number with words after it", "Xft.dpi: 192 dpi\n", 1.0f},
        {"zero", "Xft.dpi: 0\n", 1.0f},
        {"negative", "Xft.dpi: -192\n", 1.0f},
        {"not a number at all", "Xft.dpi: nan\n", 1.0f},
        {"infinite", "Xft.dpi: inf\n", 1.0f},
        {"beyond any screen", "Xft.dpi: 1e9\n", 1.0f},
        {"the highest accepted", "Xft.dpi: 960\n", 10.0f},
        {"the lowest accepted", "Xft.dpi: 24\n", 0.25f},
        {"below it", "Xft.dpi: 23\n", 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(scaleFromResources(c.resources), c.scale);
    }
}

XRRModeInfo mode(unsigned long clock, unsigned int hTotal, unsigned int vTotal, XRRModeFlags flags) {
    // Zeroes the fields that are not set below.
    XRRModeInfo info{};
    info.dotClock = clock;
    info.hTotal = hTotal;
    info.vTotal = vTotal;
    info.modeFlags = flags;
    return info;
}

// Virtual servers (Xvfb) give modes without a clock or totals: no rate
// rather than a division by zero.
TEST(DisplayRefreshRate, TheDotClockOverTheFramesPixels) {
    // 148500000 / (2200 * 1125) is 60. Interlacing doubles the rate, from 30 to 60; double scan
    // halves it, from about 120 to 60.
    const struct {
        const char* name;
        XRRModeInfo info;
        std::optional<std::uint32_t> rate;
    } cases[] = {
        {"1920x1080 at 60 Hz", mode(148500000, 2200, 1125, 0), 60u},
        {"1280x1024 at 75 Hz", mode(135000000, 1688, 1066, 0), 75u},
        {"interlaced 1080 lines at 60 fields", mode(74250000, 2200, 1125, RR_Interlace), 60u},
        {"double scan", mode(25175000, 800, 262, RR_DoubleScan), 60u},
        {"no clock", mode(0, 1344, 806, 0), std::nullopt},
        {"no totals", mode(65000000, 0, 0, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(modeRefreshRate(c.info), c.rate);
    }
}

} // namespace
