/*
 * Checks what the slider paints by recording its draw calls and comparing their coordinates,
 * colours, alphas and clip rectangles. Tests build a slider through the fixture, set geometry,
 * properties and state, then call drawAt, which prepares the recorder before the slider paints
 * into it. Draw style 0 paints a groove in clipped regions on both sides of the handle, while
 * style 1 paints a track, a fill and an inner handle, and nothing at all if that handle has no
 * image. Parameterised suites vary the slider type and the segment count.
 */
#include "SliderFixture.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using FamilyTest::DrawRecorder;

using FamilyTest::ClipRecorder;
using UI::Tamsel::Slider;

class TamselSliderDrawingTest : public FamilyTest::SliderFixture {
protected:
    // Draws the slider at a surface origin that is not its frame position:
    // the frame's drawing offset.
    static void drawAt(Slider& slider, DrawRecorder& recorder, UI::Point origin) {
        // Origin and clip have to be in place before draw, because the expected clip rectangles
        // are all derived from this first one.
        recorder.setOrigin(origin);
        // UI::Rect takes left, right, top, bottom with inclusive edges, hence the - 1: a 120 wide
        // slider at x 30 covers 30 to 149.
        recorder.setClipRect(
            UI::Rect(origin.x, origin.x + slider.width() - 1, origin.y, origin.y + slider.height() - 1));
        slider.draw(recorder);
    }

    std::vector<DrawRecorder::Op> lines(const DrawRecorder& recorder) const {
        return recorder.of(DrawRecorder::Kind::Line);
    }

    // A Varnel-style slider at (30, 40) of the panel with an inner handle,
    // "Slider Width" 100 and the handle centre at x = centreX.
    Slider* varnel(int centreX) {
        // The two images, "Slider Width" and draw style 1 together give the look the fill tests
        // need. centreX must be at least 10, since the subtraction below ends in an unsigned
        // position.
        Slider* slider = makeSlider();
        slider->move(30, 40);
        UI::setOwnProperty<String>(*slider, "Inner Slider Handle Image",
                                   images.add("Inner", 9, 9, 0xFFFFFFFFu));
        UI::setOwnProperty<String>(*slider, "Slider Track Image", images.add("Track", 100, 3, 0xFF202020u));
        UI::setOwnProperty<unsigned int>(*slider, "Slider Width", 100u);
        UI::setOwnProperty<unsigned int>(*slider, "Draw Style", 1u);
        // Draw style 1 changes the slider's height, so the current height is passed back and only
        // the width changes. The position comes last, when the track has its final length. For
        // centreX 50 it is 50 - 3 - 7 = 40, so the handle starts at 43 and its centre is at 50.
        slider->setGeometry(30, 40, 150, slider->height());
        // Draw style 1 puts the handle at position + 3, its centre 7 further.
        slider->setPosition(unsigned(centreX - 3 - kHandleWidth / 2));
        return slider;
    }
};

TEST_F(TamselSliderDrawingTest, StyleZeroLeavesTheHandlesInteriorToTheHandle) {
    Slider* slider = makeSlider();
    slider->setGeometry(0, 0, 120, 15);
    slider->setPosition(41); // origin x 40
    const UI::Point origin{30, 20};
    ClipRecorder recorder;
    drawAt(*slider, recorder, origin);
    // drawAt's own setClipRect was recorded first; dropping it makes clips[0] the first clip set
    // by the slider.
    recorder.clips.erase(recorder.clips.begin()); // the test's own

    ASSERT_GE(recorder.clips.size(), 3u);
    // Surface coordinates: the region edges carry the drawing origin.
    EXPECT_EQ(recorder.clips[0], UI::Rect(30, 30 + 40, 20, 34));
    // The handle covers 40 to 54 in slider coordinates. The left region ends on column 40 and the
    // right one starts on column 54, so the groove touches the handle's outer columns but never
    // shows through its interior.
    EXPECT_EQ(recorder.clips[1], UI::Rect(30 + 54, 149, 20, 34));
    EXPECT_EQ(recorder.clips.back(), UI::Rect(30, 149, 20, 34)) << "the saved clip comes back for the handle";

    const std::vector<DrawRecorder::Op> grooves = lines(recorder);
    ASSERT_EQ(grooves.size(), 4u) << "the groove and its offset part, once per region";
    // The groove runs from 6 to 120 - 7 = 113 at height 15 / 2 + 3 = 10, all shifted by the origin
    // (30, 20).
    EXPECT_EQ(grooves[0].point, (UI::Point{30 + 6, 20 + 15 / 2 + 3}));
    EXPECT_EQ(grooves[0].to, (UI::Point{30 + 113, 20 + 10}));
    EXPECT_EQ(grooves[0].color, 0xFF363636u);
    EXPECT_EQ(grooves[1].point, (UI::Point{30 + 6, 30}));
    // The offset part stops at the handle's centre, 40 + 7, instead of running to the end of the
    // groove.
    EXPECT_EQ(grooves[1].to, (UI::Point{30 + 40 + 7, 30}));
    EXPECT_EQ(grooves[1].color, 0xFF606060u);

    const std::vector<DrawRecorder::Op> handles = recorder.of(DrawRecorder::Kind::Bitmap);
    ASSERT_FALSE(handles.empty());
    // The handle has to be the last bitmap, drawn over the groove after the full clip is restored.
    EXPECT_EQ(handles.back().point, (UI::Point{30 + 40, 20}));
    EXPECT_EQ(handles.back().size, (UI::Size{kHandleWidth, kHandleHeight}));
}

struct GrooveCase {
    const char* what;
    std::int32_t type;
    // Counts recorded lines over both clip regions: groove plus offset part, twice, makes 4.
    std::size_t lines;
    // Alpha expected on the full-length groove line; the offset part is compared with drawAlpha()
    // instead.
    std::uint8_t activeAlpha;
};

class TamselSliderGroove : public TamselSliderDrawingTest,
                           public ::testing::WithParamInterface<GrooveCase> {};

TEST_P(TamselSliderGroove, FollowsTheSliderType) {
    const GrooveCase& c = GetParam();
    Slider* slider = makeSlider(0, c.type);
    slider->setGeometry(0, 0, 120, 15);
    // A window alpha below 255 is what separates the types: the standard groove fades to 100 while
    // the bare one stays at 255.
    slider->applyAlpha(100);
    DrawRecorder recorder;
    drawAt(*slider, recorder, UI::Point{});
    const std::vector<DrawRecorder::Op> grooves = lines(recorder);
    ASSERT_EQ(grooves.size(), c.lines);
    // With no lines recorded, indexing grooves would read past the end, so the popover case stops
    // at the count.
    if (c.lines > 0) {
        EXPECT_EQ(grooves[0].alpha, c.activeAlpha);
        EXPECT_EQ(grooves[1].alpha, slider->drawAlpha()) << "the offset part fades with the window";
    }
}

// The generator turns each case's text into the test name, so the texts must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Types, TamselSliderGroove,
                         ::testing::Values(GrooveCase{"standard", Slider::Standard, 4, 100},
                                           GrooveCase{"popover_has_no_groove", Slider::Popover, 0, 0},
                                           GrooveCase{"bare_draws_it_opaque", Slider::Bare, 4, 255}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(TamselSliderDrawingTest, ControversialSegmentsAlternateUpToTheHandle) {
    Slider* slider = varnel(50);
    UI::setOwnProperty<bool>(*slider, "Controversial Mode", true);
    UI::setOwnProperty<unsigned int>(*slider, "Slider Fill Color", 0xFF0000AAu);
    UI::setOwnProperty<unsigned int>(*slider, "Slider Alternate Fill Color", 0xFF00AA00u);
    DrawRecorder recorder;
    drawAt(*slider, recorder, UI::Point{});
    const std::vector<DrawRecorder::Op> segments = recorder.of(DrawRecorder::Kind::RoundRect);
    ASSERT_EQ(segments.size(), 3u);
    // Window coordinates: the slider's place in its parent moves nothing.
    const int top = kHandleHeight / 2;
    // Left edges advance by 20 and right edges overrun the next start by 5, giving 25 and 45. The
    // third would reach 65 but is cut at 49, one short of the centre at 50. The first starts at 9
    // instead of 0.
    EXPECT_EQ(segments[0].rect, UI::Rect(9, 25, top, top + 2));
    EXPECT_EQ(segments[1].rect, UI::Rect(20, 45, top, top + 2));
    EXPECT_EQ(segments[2].rect, UI::Rect(40, 49, top, top + 2));
    // The alternate colour comes first, so even indexes are green and odd ones take the normal
    // fill colour.
    EXPECT_EQ(segments[0].color, 0xFF00AA00u);
    EXPECT_EQ(segments[1].color, 0xFF0000AAu);
    EXPECT_EQ(segments[2].color, 0xFF00AA00u);

    const std::vector<DrawRecorder::Op> bitmaps = recorder.of(DrawRecorder::Kind::Bitmap);
    ASSERT_FALSE(bitmaps.empty());
    EXPECT_EQ(bitmaps[0].point, (UI::Point{6, top - 4})) << "the track, at its offsets from (0, 0)";
}

struct SegmentCountCase {
    const char* what;
    int centreX;
    unsigned int sliderWidth;
    std::size_t segments;
};

class TamselSliderSegments : public TamselSliderDrawingTest,
                             public ::testing::WithParamInterface<SegmentCountCase> {};

TEST_P(TamselSliderSegments, CountsWholeSegmentWidthsToTheCentre) {
    const SegmentCountCase& c = GetParam();
    Slider* slider = varnel(c.centreX);
    UI::setOwnProperty<bool>(*slider, "Controversial Mode", true);
    UI::setOwnProperty<unsigned int>(*slider, "Slider Width", c.sliderWidth);
    DrawRecorder recorder;
    drawAt(*slider, recorder, UI::Point{});
    EXPECT_EQ(recorder.of(DrawRecorder::Kind::RoundRect).size(), c.segments);
    EXPECT_FALSE(recorder.of(DrawRecorder::Kind::Bitmap).empty()) << "the inner handle still draws";
}

// The counts fit a segment of one fifth of "Slider Width" in whole numbers. Width 100 gives 20, so
// centre 40 needs exactly 2 and centre 50 needs 2.5, rounded up to 3. Width 4 gives 4 / 5 = 0, and
// then no segment may be drawn.
INSTANTIATE_TEST_SUITE_P(Widths, TamselSliderSegments,
                         ::testing::Values(SegmentCountCase{"exactly_two", 40, 100, 2},
                                           SegmentCountCase{"rounded_up", 50, 100, 3},
                                           SegmentCountCase{"width_below_five", 50, 4, 0},
                                           SegmentCountCase{"width_zero", 50, 0, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(TamselSliderDrawingTest, TheFillGreysWhileInactiveAndLightsUnderTheMouse) {
    Slider* slider = varnel(50);
    UI::setOwnProperty<String>(*slider, "Slider Focused Handle Image",
                               images.add("Focused", 11, 11, 0xFFFFFFFFu));
    UI::setOwnProperty<unsigned int>(*slider, "Slider Fill Color", 0xFF0000AAu);
    UI::setOwnProperty<unsigned int>(*slider, "Slider Alternate Fill Color", 0xFF00AA00u);
    // Draws into a fresh recorder on each call, so results from different states don't mix. It
    // returns a value, which rules out ASSERT macros inside; the empty check therefore keeps
    // fills[0] from being read when no fill was drawn.
    const auto fillAndHandle = [&] {
        DrawRecorder recorder;
        drawAt(*slider, recorder, UI::Point{});
        const std::vector<DrawRecorder::Op> fills = recorder.of(DrawRecorder::Kind::RoundRect);
        const std::vector<DrawRecorder::Op> bitmaps = recorder.of(DrawRecorder::Kind::Bitmap);
        EXPECT_EQ(fills.size(), 1u);
        return std::make_pair(fills.empty() ? DrawRecorder::Op{} : fills[0], bitmaps.back());
    };

    auto [fill, inner] = fillAndHandle();
    EXPECT_EQ(fill.color, 0xFF0000AAu);
    EXPECT_EQ(fill.alpha, 235);
    EXPECT_EQ(inner.size, (UI::Size{9, 9}));

    slider->mouseEnter();
    std::tie(fill, inner) = fillAndHandle();
    EXPECT_EQ(fill.color, 0xFF00AA00u);
    EXPECT_EQ(inner.size, (UI::Size{11, 11})) << "the focused image";
    // Half of the inner image's 9 pixels is 4, so the 11 pixel image starts at (46, 7); half of
    // its own size would be 5 and move it by one pixel.
    EXPECT_EQ(inner.point, (UI::Point{50 - 4, kHandleHeight / 2 + 1 - 4}))
        << "centred by the inner image's size";
    // The hover must end first, so that the colours below come from the inactive state alone.
    slider->mouseLeave();

    slider->setActive(false);
    std::tie(fill, inner) = fillAndHandle();
    EXPECT_EQ(fill.color, 0x525956u);
    EXPECT_EQ(inner.alpha, 68);
}

TEST_F(TamselSliderDrawingTest, NoDrawingWithoutAnInnerHandleOrInAnUnknownStyle) {
    Slider* slider = makeSlider();
    slider->setGeometry(0, 0, 120, 15);
    UI::setOwnProperty<unsigned int>(*slider, "Draw Style", 1u);
    DrawRecorder recorder;
    drawAt(*slider, recorder, UI::Point{});
    EXPECT_TRUE(recorder.ops.empty());
    // The same recorder is reused: it was just shown to be empty, so anything in it after this
    // draw comes from style 2.
    UI::setOwnProperty<unsigned int>(*slider, "Draw Style", 2u);
    drawAt(*slider, recorder, UI::Point{});
    EXPECT_TRUE(recorder.ops.empty());
}

} // namespace
