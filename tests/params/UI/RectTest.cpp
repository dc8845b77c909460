/*
 * Checks a rectangle whose four edges are inclusive, so a width is right - left + 1 and an empty
 * one has right = left - 1. The tests cover conversion to native rectangles, set operations,
 * scaling and the text form, all of which must keep to that convention.
 */
#include "params/UI/Rect.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace UI {
// Readable failures: left, right, top, bottom as the members are ordered.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.right << ", " << r.top << ", " << r.bottom << ")";
}
} // namespace UI

namespace {

using UI::Rect;

TEST(Rect, DefaultIsTheEmptyRectangle) {
    const Rect empty;
    EXPECT_EQ(empty, Rect(0, -1, 0, -1));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.area(), 0);

    const Rect pixel(5, 5, 5, 5);
    EXPECT_FALSE(pixel.isEmpty());
    EXPECT_EQ(pixel.area(), 1);
    // The height is -5 - 0 + 1 = -4; the area must be 0 and not 10 * -4.
    EXPECT_EQ(Rect(0, 9, 0, -5).area(), 0);
}

// The native right edge 110 lies one past the last pixel, hence 109 here; the bottom edge 70
// likewise becomes 69.
TEST(Rect, NativeRectanglesHaveExclusiveEdges) {
    const UI::NativeRect native{10, 20, 110, 70};
    const Rect rect = Rect::fromNativeRect(native);
    EXPECT_EQ(rect, Rect(10, 109, 20, 69));
    EXPECT_EQ(rect.toNativeRect(), native);
}

TEST(Rect, IntersectionAndUnion) {
    const Rect a(0, 9, 0, 9);
    // Empty, zero pixels wide, where the right-hand rectangle begins.
    EXPECT_EQ(a.intersected(Rect(20, 29, 0, 9)), Rect(20, 19, 0, 9));
    EXPECT_EQ(a.intersected(Rect(5, 14, 5, 14)), Rect(5, 9, 5, 9));
    EXPECT_EQ(a.intersected(Rect(0, 9, 30, 39)), Rect(0, 9, 30, 29));

    // An empty operand adds nothing, so its position must not stretch the result. With two empty
    // ones the argument is returned.
    EXPECT_EQ(a.united(Rect()), a);
    EXPECT_EQ(Rect().united(a), a);
    const Rect otherEmpty(3, 2, 7, 6);
    EXPECT_EQ(Rect().united(otherEmpty), otherEmpty);
    EXPECT_EQ(a.united(Rect(20, 29, -5, 2)), Rect(0, 29, -5, 9));

    // At the lowest int there is no left - 1 to mark an empty result, so this one-pixel overlap
    // must come back without that subtraction overflowing.
    const int lowest = std::numeric_limits<int>::min();
    const Rect extreme(lowest, lowest - 0, lowest, lowest);
    EXPECT_EQ(extreme.intersected(Rect(lowest, lowest, lowest, lowest)), extreme);
}

struct ScaleCase {
    Rect rect;
    float factor;
    Rect expected;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    UI::PrintTo(c.rect, os);
    *os << " x " << c.factor;
}

class RectScaling : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(RectScaling, GivesDevicePixels) {
    EXPECT_EQ(GetParam().rect.scaled(GetParam().factor), GetParam().expected);
}

// At 1.25 the left edge 12.5 becomes 13 and the width 12.5 becomes 13, so right is 13 + 13 - 1 =
// 25. Below 1 the result reaches outward: pixels 1 to 2 at 0.5 cover 0.5 to 1.5 and give 0 to 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectScaling,
    ::testing::Values(ScaleCase{Rect(10, 19, 10, 19), 1.0f, Rect(10, 19, 10, 19)},
                      ScaleCase{Rect(10, 19, 10, 19), 1.5f, Rect(15, 29, 15, 29)},
                      ScaleCase{Rect(10, 19, 10, 19), 1.25f, Rect(13, 25, 13, 25)},
                      ScaleCase{Rect(11, 20, 11, 20), 1.25f, Rect(14, 26, 14, 26)},
                      ScaleCase{Rect(0, 99, 0, 99), 0.5f, Rect(0, 50, 0, 50)},
                      ScaleCase{Rect(-3, -1, -3, -1), 0.5f, Rect(-2, 0, -2, 0)},
                      ScaleCase{Rect(1, 2, 1, 2), 0.5f, Rect(0, 2, 0, 2)},
                      // Not a number: nothing to scale by.
                      ScaleCase{Rect(1, 2, 1, 2), std::numeric_limits<float>::quiet_NaN(), Rect(1, 2, 1, 2)},
                      // Edges beyond int32 saturate.
                      ScaleCase{Rect(0, 1999999999, 0, 0), 4.0f,
                                Rect(0, std::numeric_limits<int>::max() - 1, 0, 3)}));

// The size in the text repeats what the corners say: 109 - 10 + 1 = 100 by 69 - 20 + 1 = 50.
TEST(Rect, TextFormRoundTrips) {
    const Rect rect(10, 109, 20, 69);
    EXPECT_EQ(rect.toString(), String("[(10,20)-(109,69) 100x50]"));
    EXPECT_EQ(Rect().toString(), String("[(0,0)-(-1,-1) 0x0]"));

    bool ok = false;
    EXPECT_EQ(Rect::fromString(rect.toString(), &ok), rect);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Rect::fromString(Rect().toString(), &ok), Rect());
    EXPECT_TRUE(ok);
    const Rect negative(-200, -101, -50, 10);
    EXPECT_EQ(Rect::fromString(negative.toString(), &ok), negative);
    EXPECT_TRUE(ok);

    // Blanks before numbers, any run of them (or none) at the pattern's
    // blank; the closing bracket is not checked.
    EXPECT_EQ(Rect::fromString("[( 10, 20)-(109,69)100x 50", &ok), rect);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Rect::fromString("[(10,20)-(109,69)    100x50] trailing", &ok), rect);
    EXPECT_TRUE(ok);
}

TEST(Rect, TextThatDoesNotFitGivesTheEmptyRectangle) {
    // Among these are sizes that contradict the corners, and a width of 2147483648 that matches
    // its corners but exceeds int.
    for (const char* text :
         {"", "[(10,20)-(109,69) 99x50]", "[(10,20)-(109,69) 100x51]", "(10,20)-(109,69) 100x50",
          " [(10,20)-(109,69) 100x50]", "[(10,20)-(109,69) 100X50]", "[(10,20)-(109,69) 100x]",
          "[(2147483648,0)-(0,0) 1x1]", "[(0,0)-(2147483647,0) 2147483648x1]", "garbage"}) {
        // Starts as true, so a parser that leaves the flag alone is caught.
        bool ok = true;
        EXPECT_EQ(Rect::fromString(text, &ok), Rect()) << text;
        EXPECT_FALSE(ok) << text;
    }
    EXPECT_EQ(Rect::fromString("[(1,1)-(1,1) 1x1]"), Rect(1, 1, 1, 1));
}

} // namespace
