#include "Canvas/UI/Native/text/TextPlacement.h"

#include <gtest/gtest.h>

namespace {

using UI::Point;
using UI::Rect;

TEST(TextPlacement, AlignsByTheRuleBothRenderersShare) {
    struct Case {
        int width, height;
        Point point;
        int horizontal, vertical;
        Rect box;
        Rect expected;
    } const cases[] = {
        // Left and top start at the point.
        {40, 15, {100, 10}, 0, 0, Rect(), Rect(100, 139, 10, 24)},
        // Right and bottom end one pixel before it.
        {40, 15, {100, 10}, 2, 2, Rect(), Rect(60, 99, -5, 9)},
        // Centring without a box centres on the point (halves truncated).
        {41, 15, {100, 10}, 1, 1, Rect(), Rect(79, 119, 3, 17)},
        // Centring in a box, offset by the point; vertically the half
        // rounds one pixel lower.
        {15, 15, {0, 0}, 1, 1, Rect(0, 29, 0, 29), Rect(7, 21, 8, 22)},
        {15, 15, {5, 100}, 1, 1, Rect(0, 29, 0, 29), Rect(12, 26, 108, 122)},
        // A box only matters for centring.
        {40, 15, {100, 10}, 0, 2, Rect(0, 29, 0, 29), Rect(100, 139, -5, 9)},
        // Values far out saturate instead of wrapping.
        {40, 15, {2147483620, 0}, 0, 0, Rect(), Rect(2147483620, 2147483647, 0, 14)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UI::alignTextRect(c.width, c.height, c.point, c.horizontal, c.vertical, c.box), c.expected)
            << c.point.x << "," << c.point.y << " h" << c.horizontal << " v" << c.vertical;
}

} // namespace
