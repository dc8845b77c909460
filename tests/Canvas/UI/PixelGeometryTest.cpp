/*
 * Checks the conversion from frame pixels to screen pixels and the one back, first against fixed
 * results and then against each other. Two tables pin single points for one client area origin,
 * among them scales that fall back to 1 and results beyond the int range. A sweep over scales from
 * 1 to 3 then requires the second conversion to invert the first.
 */
#include "Canvas/UI/PixelGeometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace UI {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// Point; a failed comparison then prints (105, 207).
inline void PrintTo(const Point& point, std::ostream* out) {
    *out << "(" << point.x << ", " << point.y << ")";
}
} // namespace UI

namespace {

using UI::Point;

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

// The frame's client area begins at screen pixel (100, 200).
constexpr Point kClient{100, 200};

TEST(FrameScreenConversion, FramePointsLandWhereTheirPixelsAreDrawn) {
    // At scale 1.5 the point (1, 3) lies 1.5 and 4.5 from the client area; halves go up to 2 and
    // 5, giving (102, 205).
    const struct Case {
        const char* what;
        float scale;
        Point frame;
        Point screen;
    } cases[] = {
        {"scale 1 only moves", 1.0f, {5, 7}, {105, 207}},
        {"scale 2 doubles the distance from the client area", 2.0f, {5, 7}, {110, 214}},
        {"left of and above the client area", 2.0f, {-3, -1}, {94, 198}},
        {"scale 1.5 rounds halves up", 1.5f, {1, 3}, {102, 205}},
        {"an unusable scale counts as 1", std::numeric_limits<float>::quiet_NaN(), {5, 7}, {105, 207}},
        {"a scale of 0 counts as 1", 0.0f, {5, 7}, {105, 207}},
        {"a scale past 10 counts as 1", 100.0f, {5, 7}, {105, 207}},
        {"the ends of the int range saturate", 2.0f, {kMax, kMin}, {kMax, kMin}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UI::frameToScreen(c.frame, kClient, c.scale), c.screen);
    }
}

TEST(FrameScreenConversion, ScreenPixelsBelongToTheFramePixelCoveringThem) {
    // The way back rounds down, not towards zero: at scale 2, screen 99 is half a frame pixel left
    // of the client area and belongs to -1.
    const struct Case {
        const char* what;
        float scale;
        Point screen;
        Point frame;
    } cases[] = {
        {"scale 1 only moves", 1.0f, {105, 207}, {5, 7}},
        {"both pixels of a frame pixel at scale 2", 2.0f, {111, 215}, {5, 7}},
        {"the first of them", 2.0f, {110, 214}, {5, 7}},
        {"left of and above the client area", 2.0f, {99, 199}, {-1, -1}},
        {"scale 1.5", 1.5f, {104, 206}, {2, 4}},
        {"an unusable scale counts as 1", -2.0f, {105, 207}, {5, 7}},
        {"the ends of the int range saturate", 0.5f, {kMax, kMin}, {kMax, kMin}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UI::screenToFrame(c.screen, kClient, c.scale), c.frame);
    }
}

// At every scale of 1 and more, going to the screen and back is no change,
// and every screen pixel between one frame pixel's start and the next one's
// comes back as that frame pixel.
TEST(FrameScreenConversion, ScreenToFrameUndoesFrameToScreen) {
    for (const float scale : {1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f}) {
        SCOPED_TRACE(scale);
        for (int p = -40; p <= 40; ++p) {
            const Point start = UI::frameToScreen(Point{p, p}, kClient, scale);
            const Point next = UI::frameToScreen(Point{p + 1, p + 1}, kClient, scale);
            // Equal starts would leave the loop below with no pixel to check, and the test would
            // pass without testing anything.
            ASSERT_LT(start.x, next.x) << p;
            for (int x = start.x; x < next.x; ++x)
                ASSERT_EQ(UI::screenToFrame(Point{x, start.y}, kClient, scale).x, p) << "screen " << x;
        }
    }
}

} // namespace
