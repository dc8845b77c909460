/*
 * Checks what the design draws over a frame, pixel by pixel. A test sets up windows, guides or a
 * drag, calls render(), and then reads single pixels with at() or counts a colour in an area with
 * countIn(). The frame's own content is not in the context, so a pixel value of 0 means that the
 * overlay left that place alone. Pixels come from the last snapshot, so a change in the design
 * shows up only after another render().
 */
#include "DesignFixture.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Design/PixelZoom.h"
#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/png/Image.h"

#include "params/BoolParam.h"
#include "params/FloatParam.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using DesignTest::DesignFixture;
using UI::Point;
using UI::Rect;

constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kCyan = 0xFF00FFFFu;
constexpr std::uint32_t kYellow = 0xFFFFFF00u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kGreen = 0xFF00FF00u;

// The overlay drawn alone into a cleared memory context the size of the
// frame, read back pixel by pixel.
class DesignOverlayTest : public DesignFixture {
protected:
    DesignOverlayTest() {
        turnOn();
        dc.resize(UI::Size{kFrameWidth, kFrameHeight}, 1.0f);
    }

    // Clearing first keeps an earlier drawing from showing through, which the checks for things
    // that vanished depend on. It must run before at(), as there is no snapshot until then.
    void render() {
        dc.clear();
        design->draw(dc);
        pixels = dc.snapshot();
    }
    std::uint32_t at(int x, int y) const { return pixels->pixel(x, y); }
    // Both edges of the area are included, and just exact matches count: a pixel blended with
    // another colour does not.
    int countIn(const Rect& area, std::uint32_t color) const {
        int count = 0;
        for (int y = area.top; y <= area.bottom; ++y) {
            for (int x = area.left; x <= area.right; ++x)
                count += at(x, y) == color ? 1 : 0;
        }
        return count;
    }

    UI::MemoryDrawContext dc{"overlay"};
    std::shared_ptr<UI::DIBits> pixels;
};

TEST_F(DesignOverlayTest, SelectionFramesAreColouredByKind) {
    UI::Window* part = makeWindow("Part", nullptr, Rect(10, 39, 10, 29));
    part->setLayoutOrigin(UI::Window::InternalPart);
    UI::Window* made = makeWindow("Made", nullptr, Rect(60, 89, 10, 29), true);
    UI::Window* plain = makeWindow("Plain", nullptr, Rect(110, 139, 10, 29));
    design->setSelection({part, made, plain});
    render();
    // The selection frame runs one pixel outside the window, so a window starting at (10, 10) has
    // its frame's corner at (9, 9). Red marks an internal part, cyan a dynamically created window,
    // yellow any other.
    EXPECT_EQ(at(9, 9), kRed);
    EXPECT_EQ(at(59, 9), kCyan);
    EXPECT_EQ(at(109, 9), kYellow);
    EXPECT_EQ(at(20, 20), 0u) << "inside the window nothing is drawn";

    design->toggleSelectionFrames();
    render();
    EXPECT_EQ(at(9, 9), 0u);
}

TEST_F(DesignOverlayTest, LockedSidesHaveNoMiddleHandles) {
    UI::Window* window = makeWindow("W", nullptr, Rect(100, 199, 50, 149));
    design->selectOnly(window);
    // F = (99..200, 49..150): the left middle handle spans 99..103 x 98..102.
    render();
    // The point is two pixels inside the frame line at 99, so its colour comes from the handle and
    // not from the line, which would be yellow either way.
    EXPECT_EQ(at(101, 100), kYellow);
    EXPECT_EQ(at(150, 51), kYellow) << "top middle handle";
    window->setWidthLocked(true);
    render();
    EXPECT_EQ(at(101, 100), 0u);
    EXPECT_EQ(at(150, 51), kYellow);
    window->setHeightLocked(true);
    render();
    EXPECT_EQ(at(150, 51), 0u);
    EXPECT_EQ(at(101, 51), kYellow) << "corners stay";
}

TEST_F(DesignOverlayTest, TheRubberBandIsLabelledWithItsSize) {
    hold(false, false, true);
    mouse(UI::Design::LeftDown, Point{10, 10});
    mouse(UI::Design::MouseMove, Point{39, 29});
    const int textWidth = font().textWidth("30 x 20");
    const Rect label = design->rubberBandLabelRect(textWidth);
    // The label is centred under the band and 4 pixels wider than its text. For a text 40 wide it
    // would run from 25 - 22 = 3 to 46. It starts at 31, leaving one row free below the band's
    // last row, 29.
    EXPECT_EQ(label, Rect(25 - (textWidth + 4) / 2, 25 - (textWidth + 4) / 2 + textWidth + 3, 31, 43));
    render();
    EXPECT_EQ(at(10, 10), 0xFFC8C8C8u);
    EXPECT_EQ(at(39, 29), 0xFFC8C8C8u);
    EXPECT_GT(countIn(label, kWhite), 0) << "the text";
    EXPECT_EQ(countIn(Rect(label.right + 1, label.right + 20, label.top, label.bottom), kWhite), 0);
    mouse(UI::Design::LeftUp, Point{39, 29});

    mouse(UI::Design::LeftDown, Point{200, 100});
    render();
    EXPECT_EQ(countIn(Rect(150, 250, 101, 120), kWhite), 0) << "a one-pixel band has no label";
}

TEST_F(DesignOverlayTest, GuidesShowWhetherTheyAreSelected) {
    design->addGuide(100, 0);
    design->addGuide(50, 1);
    // A click on an empty spot unselects the first two guides. The one added afterwards is still
    // selected and is drawn in cyan with end handles.
    mouse(UI::Design::LeftDown, Point{300, 200});
    mouse(UI::Design::LeftUp, Point{300, 200});
    design->addGuide(200, 0);
    render();
    EXPECT_EQ(at(100, 150), kWhite);
    EXPECT_EQ(at(20, 50), kWhite);
    EXPECT_EQ(at(200, 150), kCyan);
    EXPECT_EQ(at(198, 2), kCyan) << "end handle of the selected guide";
    EXPECT_EQ(at(98, 2), 0u);
}

TEST_F(DesignOverlayTest, DesignGridsFollowThePixelZoomSettings) {
    UI::PixelZoom& zoom = aid()->pixelZoom();
    zoom.designGridsOnWindowParam().setValue(true);
    zoom.designGridOpacityParam().setValue(255.0f);
    zoom.designGridShownParam(0)->setValue(true);
    zoom.designGridShownParam(1)->setValue(false);
    // Columns 10 apart and rows 20 apart. (10, 105) lies on a column and (5, 20) on a row, while
    // (5, 105) is on neither. Full opacity keeps the grid colour exact.
    zoom.designGridSizeParam(0, 0)->setValue(10.0f);
    zoom.designGridSizeParam(0, 1)->setValue(20.0f);
    render();
    EXPECT_EQ(at(0, 105), 0xFF898989u);
    EXPECT_EQ(at(10, 105), 0xFF898989u);
    EXPECT_EQ(at(5, 105), 0u);
    EXPECT_EQ(at(5, 20), 0xFF898989u);
    zoom.designGridsOnWindowParam().setValue(false);
    render();
    EXPECT_EQ(at(10, 105), 0u);
}

TEST_F(DesignOverlayTest, GridStepsBelowOneOrNotANumberDrawNothing) {
    for (double step : {0.0, 0.49, -3.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()}) {
        dc.clear();
        // Calls drawGrid() directly, past the pixel zoom settings. None of these steps can space
        // out lines: 0 does not advance, -3 runs backwards, and NaN fails each comparison.
        design->drawGrid(dc, step, step, kWhite, 255);
        pixels = dc.snapshot();
        EXPECT_EQ(countIn(Rect(0, kFrameWidth - 1, 0, kFrameHeight - 1), kWhite), 0) << step;
    }
}

TEST_F(DesignOverlayTest, HoverFrameAndHintsButNoHoverFrameWhileDragging) {
    UI::Window* upper = makeWindow("Upper", nullptr, Rect(50, 79, 20, 39));
    UI::Window* lower = makeWindow("Lower", nullptr, Rect(50, 89, 60, 79));
    design->setSelection({upper, lower});
    // The timer takes the hover window from the pointer, with the host marked as lying under the
    // cursor.
    designHost->underCursor = true;
    platform->pointer = Point{60, 30};
    hold(false, true, false);
    design->onTimer();
    ASSERT_EQ(design->hoverWindow(), upper);
    EXPECT_EQ(design->statusText(), "Upper [50,20 30x20]");
    // Hides the yellow selection frames, which would otherwise share the pixels around Upper with
    // the white hover frame.
    design->toggleSelectionFrames();
    render();
    EXPECT_EQ(at(49, 30), kWhite) << "hover frame";
    EXPECT_EQ(at(50, 50), kGreen) << "equal left edges: a line in the gap";

    mouse(UI::Design::LeftDown, Point{60, 30});
    mouse(UI::Design::MouseMove, Point{60, 31});
    render();
    EXPECT_NE(at(49, 31), kWhite) << "no hover frame while dragging";
    mouse(UI::Design::LeftUp, Point{60, 31});
}

TEST_F(DesignOverlayTest, TheGuideImageIsDrawnUnderTheOverlayWithItsAlpha) {
    auto image = std::make_shared<UI::Image>(UI::DIBits::create(UI::Size{10, 10}, 0xFFFFFFFFu));
    design->setGuideImage(image);
    design->setGuideImageAlpha(255);
    render();
    EXPECT_EQ(at(5, 5), kWhite);
    design->setGuideImageAlpha(0);
    render();
    // With alpha 0 just the colour bits are compared; the top byte is masked out.
    EXPECT_EQ(at(5, 5) & 0xFFFFFFu, 0u);
    design->setGuideImage(nullptr);
    // Alpha goes back to full, so that the empty pixel proves the image is gone and not merely
    // transparent.
    design->setGuideImageAlpha(255);
    render();
    EXPECT_EQ(at(5, 5), 0u);
}

TEST_F(DesignOverlayTest, NothingIsDrawnWhileOff) {
    // Gives the overlay something it would draw if the mode were on; instead, each pixel of the
    // frame has to stay 0.
    design->addGuide(100, 0);
    canvas->setDesignToggle(false);
    design->updateActive();
    render();
    EXPECT_EQ(countIn(Rect(0, kFrameWidth - 1, 0, kFrameHeight - 1), 0u), kFrameWidth * kFrameHeight);
}

} // namespace
