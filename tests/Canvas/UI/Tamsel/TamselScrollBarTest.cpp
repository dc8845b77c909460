/*
 * Checks the Tamsel scroll bar: its fixed thickness, thumb length and position, track rectangle,
 * painted pixels and palette keys. Most tests start from a bar made 30 thick and 60 long, which
 * the fixed dimensions bring down to 11. Geometry and scroll range together decide the thumb, so
 * they are set before it is measured or painted. Painting goes to a black bitmap of the bar's own
 * size, where an untouched pixel stays black.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Palette.h"
#include "Canvas/UI/Tamsel/lists/ScrollBar.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include <gtest/gtest.h>

namespace {

using UI::Tamsel::ScrollBar;

constexpr std::uint32_t kBarSurfaceBlack = 0xFF000000u;

class TamselScrollBarTest : public FamilyTest::FamilyFixture {
protected:
    // A nonzero orientation means vertical. The thickness asked for is 30 on purpose, so that a
    // bar of 11 shows the fixed dimension at work.
    ScrollBar* makeBar(int orientation, int variant = ScrollBar::Light) {
        auto* bar = new ScrollBar(frame(), panel, "Bar", orientation, variant);
        bar->setGeometry(0, 0, orientation ? 30 : 60, orientation ? 60 : 30);
        return bar;
    }

    // Draws the bar alone onto an opaque black surface of its size.
    static void paintBar(ScrollBar& bar, UI::MemoryDrawContext& context) {
        context.resize(UI::Size{bar.width(), bar.height()}, 1.0f);
        const auto& surface = context.bitmap();
        // Covers the whole surface on each call, so a second paint shows no remains of the thumb's
        // former place.
        std::fill_n(surface->pixels(), std::size_t(surface->width()) * surface->height(), kBarSurfaceBlack);
        context.setOrigin(UI::Point{});
        context.setClipRect(UI::Rect(0, bar.width() - 1, 0, bar.height() - 1));
        bar.draw(context);
    }
    static std::uint32_t barPixel(const UI::MemoryDrawContext& context, int x, int y) {
        return context.bitmap()->pixel(x, y);
    }
};

// One orientation and variant with the size expected after the fixed thickness is applied; the
// text also becomes the test's name.
struct BarThicknessCase {
    const char* what;
    int orientation;
    int variant;
    UI::Size size;
};

// Joins the fixture with a parameter, so each case gets a bar and canvas of its own.
class TamselScrollBarThickness : public TamselScrollBarTest,
                                 public ::testing::WithParamInterface<BarThicknessCase> {};

TEST_P(TamselScrollBarThickness, IsElevenPixelsThickWithoutArrows) {
    const BarThicknessCase& c = GetParam();
    ScrollBar* bar = makeBar(c.orientation, c.variant);
    EXPECT_EQ(bar->variant(), c.variant);
    // The length of 60 is kept and only the thickness changes, from 30 to 11, in either
    // orientation.
    EXPECT_EQ(UI::Size({bar->width(), bar->height()}), c.size);
    EXPECT_TRUE(bar->decrementArrowRect().isEmpty());
    EXPECT_TRUE(bar->incrementArrowRect().isEmpty());
    EXPECT_EQ(bar->minimumThumbLength(), 25);
    EXPECT_FALSE(bar->drawsTrack());
}

INSTANTIATE_TEST_SUITE_P(Bars, TamselScrollBarThickness,
                         ::testing::Values(BarThicknessCase{"vertical light", 1, ScrollBar::Light, {11, 60}},
                                           BarThicknessCase{"vertical dark", 1, ScrollBar::Dark, {11, 60}},
                                           BarThicknessCase{"horizontal light", 0, ScrollBar::Light, {60, 11}},
                                           BarThicknessCase{"horizontal dark", 0, ScrollBar::Dark, {60, 11}}),
                         [](const auto& info) {
                             std::string name = info.param.what;
                             // Test names in GoogleTest may hold only letters, digits and
                             // underscores, so the spaces are replaced.
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_F(TamselScrollBarTest, FixedDimensionsYieldToALockAndCanBeSwitchedOff) {
    // Made directly rather than through makeBar(), so that setWidth() alone sets the size and
    // locks the width before the fixed dimensions are applied.
    auto* locked = new ScrollBar(frame(), panel, "Locked", 1, ScrollBar::Light);
    locked->setWidth(20);
    locked->applyFixedDimensions();
    EXPECT_EQ(locked->width(), 20) << "a locked width stays";

    ScrollBar* bar = makeBar(1);
    // Switching the property off also releases the width lock, so the 17 set next is kept.
    UI::setOwnProperty<bool>(*bar, "Use Fixed Dimensions", false);
    EXPECT_FALSE(bar->widthLocked());
    bar->setGeometry(0, 0, 17, 80);
    EXPECT_EQ(bar->width(), 17);
    // Takes effect at once: the width returns to 11 without a new setGeometry(), and the height of
    // 80 stays.
    UI::setOwnProperty<bool>(*bar, "Use Fixed Dimensions", true);
    EXPECT_EQ(bar->width(), 11);
    EXPECT_EQ(bar->height(), 80);
}

TEST_F(TamselScrollBarTest, ThumbIsRaisedToTheMinimumLength) {
    ScrollBar* bar = makeBar(1);
    bar->setGeometry(0, 0, 11, 200);
    // The range 0 to 999 holds 1000 steps and the page adds 100, which is where the 1100 comes
    // from.
    bar->setScrollRange(0, 999, 0, 100);
    EXPECT_EQ(bar->trackLength(), 200);
    EXPECT_EQ(bar->currentThumbLength(), 25) << "round(200 x 100 / 1100) = 18, raised to 25";

    // Now 100 steps and a page of 100 make 200, so the thumb takes half of the track and the
    // minimum has no effect.
    bar->setScrollRange(0, 99, 0, 100);
    EXPECT_EQ(bar->currentThumbLength(), 100) << "round(200 x 100 / 200)";
}

TEST_F(TamselScrollBarTest, AnEmptyRangeLeavesTheThumbAtTheStartAndIgnoresClicks) {
    ScrollBar* bar = makeBar(1);
    // The maximum, 5, lies below the minimum, 10, which makes the range empty.
    bar->setScrollRange(10, 5, 0, 10);
    EXPECT_EQ(bar->thumbPosition(), 0);
    int changes = 0;
    // Counts notifications; the local counter is captured by reference, and the connection is tied
    // to the fixture's observer.
    bar->valueChanged.connect([&changes](int) { ++changes; }, observer.trackableInternals());
    press(*bar);
    release(*bar);
    EXPECT_EQ(changes, 0);
    // The value stays at the 0 given above, not moved to either end of the inverted range.
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(TamselScrollBarTest, HandleMiddleImageSetsTheTrackAcrossTheBar) {
    ScrollBar* bar = makeBar(1);
    UI::setOwnProperty<String>(*bar, "ScrollBar Middle Image", images.add("handle", 8, 1, 0xFF808080u));
    // The image is 8 wide, so the track spans columns 3 to 10, and it runs along all 60 rows.
    EXPECT_EQ(bar->trackRect(), UI::Rect(3, 10, 0, 59));

    // A name the archive lacks counts as 0 x 0: no hit area across.
    UI::setOwnProperty<String>(*bar, "ScrollBar Middle Image", String("png/NoSuchHandle.png"));
    EXPECT_FALSE(bar->handleMiddleImage());
    // With a width of 0 the right edge becomes 3 + 0 - 1 = 2, left of the left edge, which is how
    // an empty inclusive rectangle looks.
    EXPECT_EQ(bar->trackRect(), UI::Rect(3, 2, 0, 59));

    ScrollBar* horizontal = makeBar(0);
    UI::setOwnProperty<String>(*horizontal, "ScrollBar Middle Image",
                               images.add("handleH", 1, 8, 0xFF808080u));
    EXPECT_EQ(horizontal->trackRect(), UI::Rect(3, 62, 0, 7));
}

TEST_F(TamselScrollBarTest, ThumbIsARoundedCapsuleInTheFixedColour) {
    ScrollBar* bar = makeBar(1);
    bar->setScrollRange(0, 99, 0, 10);
    // A page of 10 against 100 steps gives round(60 x 10 / 110) = 5, raised to 25. Asserted
    // because the rows checked below hold only for this length.
    ASSERT_EQ(bar->currentThumbLength(), 25);
    UI::MemoryDrawContext context("bar");
    paintBar(*bar, context);
    // Rows 1..25, columns 3..9; the middle of the capsule is solid.
    for (int y = 5; y <= 21; ++y)
        for (int x = 3; x <= 9; ++x)
            EXPECT_EQ(barPixel(context, x, y), 0xFF444846u) << x << "," << y;
    // Columns 1 and 10 lie on either side of the capsule and must stay black along the whole bar.
    for (int y = 0; y < 60; ++y) {
        EXPECT_EQ(barPixel(context, 1, y), kBarSurfaceBlack) << y;
        EXPECT_EQ(barPixel(context, 10, y), kBarSurfaceBlack) << y;
    }
    // Row 0 is just above the thumb and row 30 is below its last row, 25.
    EXPECT_EQ(barPixel(context, 6, 0), kBarSurfaceBlack);
    EXPECT_EQ(barPixel(context, 6, 30), kBarSurfaceBlack) << "no track without Should Draw Track";
    EXPECT_NE(barPixel(context, 3, 1), 0xFF444846u) << "the corners are rounded";

    // Moves the thumb towards the end: row 10, solid before, is now bare, and 12 below the new
    // thumb position falls near the middle of its 25 rows.
    bar->setValue(90);
    paintBar(*bar, context);
    EXPECT_EQ(barPixel(context, 6, 10), kBarSurfaceBlack);
    EXPECT_EQ(barPixel(context, 6, bar->thumbPosition() + 12), 0xFF444846u);
}

TEST_F(TamselScrollBarTest, TrackIsDrawnFromItsCapsAndTiles) {
    // Each part has a colour of its own, so a pixel tells which image it came from. The images are
    // added before the bar is made.
    images.addNamed("png/ScrollBar_Light_Top.png", 8, 5, 0xFFFF0000u);
    images.addNamed("png/ScrollBar_Light_VertMiddle.png", 8, 1, 0xFF00FF00u);
    images.addNamed("png/ScrollBar_Light_Bottom.png", 8, 5, 0xFF0000FFu);
    ScrollBar* bar = makeBar(1);
    bar->setScrollRange(0, 99, 0, 10);
    UI::setOwnProperty<bool>(*bar, "Should Draw Track", true);
    EXPECT_TRUE(bar->drawsTrack());
    UI::MemoryDrawContext context("track");
    paintBar(*bar, context);
    // The track from x 4, 8 wide (cut at the bar's edge), under the thumb
    // (rows 1..25, columns 3..9).
    EXPECT_EQ(barPixel(context, 10, 0), 0xFFFF0000u);
    // The top cap is 5 high and fills rows 0 to 4; the tiles, 1 high, repeat from row 5 to 54, and
    // the bottom cap takes rows 55 to 59. The pixels sit on both sides of each joint.
    EXPECT_EQ(barPixel(context, 10, 4), 0xFFFF0000u);
    EXPECT_EQ(barPixel(context, 10, 5), 0xFF00FF00u);
    // Row 12 is inside the thumb, which must cover the track.
    EXPECT_EQ(barPixel(context, 6, 12), 0xFF444846u);
    EXPECT_EQ(barPixel(context, 4, 54), 0xFF00FF00u);
    EXPECT_EQ(barPixel(context, 4, 55), 0xFF0000FFu);
    EXPECT_EQ(barPixel(context, 10, 59), 0xFF0000FFu);
    // Column 3 is left of the track, and row 30 is below the thumb, so nothing is painted there.
    EXPECT_EQ(barPixel(context, 3, 30), kBarSurfaceBlack);
}

TEST_F(TamselScrollBarTest, RefreshingColoursReadsTheVariantsPaletteKey) {
    // Both keys are set before the bars are made, with different values, so a bar reading the
    // other variant's key would show it.
    canvas->palette()->SetColor("Light ScrollBar Color", 0xFF101010u);
    canvas->palette()->SetColor("Dark ScrollBar Color", 0xFF202020u);
    ScrollBar* light = makeBar(1, ScrollBar::Light);
    ScrollBar* dark = makeBar(1, ScrollBar::Dark);
    // Moves the dark bar clear of the light one, which is 11 wide at the left, so the two do not
    // overlap when the repaint is checked.
    dark->move(50, 0);
    EXPECT_EQ(light->paletteColorValue(), 0xFF101010u);
    // Paints what is pending, so that the repaint found below comes from the refresh.
    frame().paint(false);
    dark->colorsRefreshed();
    EXPECT_EQ(dark->paletteColorValue(), 0xFF202020u);
    EXPECT_TRUE(takeWholeRepaint(*dark));
    light->colorsRefreshed();
    EXPECT_EQ(light->paletteColorValue(), 0xFF101010u) << "the light bar keeps its own key";
}

} // namespace
