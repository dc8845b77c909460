/*
 * Pins down the rectangle arithmetic for several monitors: which monitor a rectangle belongs to,
 * what part of a desktop-wide work area each monitor gets, and how two rectangles intersect. The
 * tests run tables of literal rectangles, the first two over a pair of fixed layouts, so no
 * display is needed. Right and bottom edges are exclusive: a monitor at x 0 that is 1920 wide ends
 * where one at x 1920 begins.
 */
#include "platform/MonitorGeometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <vector>

namespace Platform {
// Printed as x, y, width x height in the failures.
inline std::ostream& operator<<(std::ostream& out, const ScreenRect& rect) {
    return out << "(" << rect.x << ", " << rect.y << ") " << rect.width << "x" << rect.height;
}
} // namespace Platform

namespace {

using Platform::Monitor;
using Platform::ScreenRect;

// Two 1920 x 1080 monitors side by side, and a laptop's 1920 x 1080 beside
// a 1280 x 1024 one whose foot is 56 pixels higher.
const std::vector<ScreenRect> kTwins{{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
// The tops are level, so right of x 1920 the strip from y 1024 to 1080 is on no monitor.
const std::vector<ScreenRect> kMixed{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};

// Work areas equal the bounds and no monitor is primary, so the expected results follow from the
// bounds alone.
std::vector<Monitor> monitorsOf(const std::vector<ScreenRect>& bounds) {
    std::vector<Monitor> monitors;
    for (const ScreenRect& rect : bounds)
        monitors.push_back(Monitor{rect, rect, false});
    return monitors;
}

TEST(MonitorGeometry, TheMonitorThatHoldsARectangleIsTheOneItSharesMostWithElseTheNearest) {
    // At the seam, x 1700 to 2100 puts 220 pixels left and 180 right, so the left monitor wins;
    // 1712 to 2128 puts 208 on each, and a tie goes to the first. At y 1030 the smaller monitor is
    // already past its foot, so 20 shared columns are enough for the laptop.
    const struct {
        const char* name;
        const std::vector<ScreenRect>& layout;
        ScreenRect rect;
        std::size_t expected;
    } cases[] = {
        {"inside the right monitor", kTwins, {2000, 100, 400, 300}, 1},
        {"across the seam, more on the left", kTwins, {1700, 100, 400, 300}, 0},
        {"across the seam, more on the right", kTwins, {1800, 100, 400, 300}, 1},
        {"across the seam, as much on each: the first", kTwins, {1712, 100, 416, 300}, 0},
        {"a point on the right monitor", kTwins, {1920, 0, 1, 1}, 1},
        {"an empty rectangle counts as its corner", kTwins, {2500, 500, 0, 0}, 1},
        {"below the smaller monitor, under it", kMixed, {2200, 1030, 300, 40}, 1},
        {"below the smaller monitor, reaching the laptop's foot", kMixed, {1900, 1030, 300, 40}, 0},
        {"right of everything", kMixed, {3400, 200, 200, 200}, 1},
        {"left of everything", kMixed, {-900, 200, 200, 200}, 0},
        {"far below and right, nearer the smaller one", kMixed, {3300, 1500, 10, 10}, 1},
        {"at the far end of the int range", kMixed, {INT_MAX - 10, INT_MAX - 10, 10, 10}, 1},
        {"at the near end of the int range", kMixed, {INT_MIN, INT_MIN, 10, 10}, 0},
        {"from the int range's near end to the screen's edge", kTwins, {INT_MIN, 0, INT_MAX, 500}, 0},
    };
    // The cases at the ends of the int range need wider arithmetic: the distance from INT_MIN to a
    // monitor's edge does not fit in an int.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Platform::monitorHolding(monitorsOf(c.layout), c.rect),
                  std::optional<std::size_t>(c.expected));
    }
    // Without monitors there is no index to return.
    EXPECT_EQ(Platform::monitorHolding({}, ScreenRect{0, 0, 10, 10}), std::nullopt);
}

// The window manager's work area is one rectangle over the whole screen
// (the screen less its panels); each monitor takes its own part of it.
TEST(MonitorGeometry, EachMonitorTakesItsPartOfTheDesktopWorkArea) {
    // The dock leaves x 64 to 3200: the first monitor keeps 1920 - 64 = 1856 columns, the second
    // all 1280 but only its own 1024 rows. A monitor whose part would be empty gets its full
    // bounds instead.
    const struct {
        const char* name;
        const std::vector<ScreenRect>& layout;
        ScreenRect desktop;
        std::vector<ScreenRect> expected;
    } cases[] = {
        {"the whole screen", kTwins, {0, 0, 3840, 1080}, kTwins},
        {"a panel along the top", kTwins, {0, 30, 3840, 1050}, {{0, 30, 1920, 1050}, {1920, 30, 1920, 1050}}},
        {"a dock on the left of the first",
         kMixed,
         {64, 0, 3136, 1080},
         {{64, 0, 1856, 1080}, {1920, 0, 1280, 1024}}},
        {"a panel along the laptop's foot",
         kMixed,
         {0, 0, 3200, 1040},
         {{0, 0, 1920, 1040}, {1920, 0, 1280, 1024}}},
        {"a work area that misses the second keeps it whole", kTwins, {0, 0, 1920, 1080}, kTwins},
        {"an empty work area keeps every monitor whole", kMixed, {0, 0, 0, 0}, kMixed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 1 is the index of the primary monitor, chosen so that simply marking the first one
        // would fail.
        const std::vector<Monitor> monitors = Platform::monitorsInWorkArea(c.layout, 1, c.desktop);
        ASSERT_EQ(monitors.size(), c.expected.size());
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            EXPECT_EQ(monitors[i].bounds, c.layout[i]);
            EXPECT_EQ(monitors[i].workArea, c.expected[i]) << "monitor " << i;
            EXPECT_EQ(monitors[i].primary, i == 1);
        }
    }
}

TEST(MonitorGeometry, TheIntersectionOfRectanglesThatDoNotMeetIsEmpty) {
    const struct {
        ScreenRect a;
        ScreenRect b;
        ScreenRect expected;
    } cases[] = {
        {{0, 0, 100, 100}, {50, 60, 100, 100}, {50, 60, 50, 40}},
        {{0, 0, 100, 100}, {100, 0, 100, 100}, {100, 0, 0, 0}},
        {{0, 0, 100, 100}, {20, 20, 10, 10}, {20, 20, 10, 10}},
        {{0, 0, 100, 100}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    // In the first case x runs from 50 to 100 and y from 60 to 100, giving 50x40. Rectangles that
    // merely touch give 0x0, with the height cleared along with the width.
    for (const auto& c : cases)
        EXPECT_EQ(Platform::intersection(c.a, c.b), c.expected) << c.a << " and " << c.b;
}

} // namespace
