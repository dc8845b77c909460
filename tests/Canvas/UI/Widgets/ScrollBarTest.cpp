/*
 * Drives scroll bars with simulated presses, pointer moves, wheel notches and a stepped clock, and
 * checks value, thumb geometry and signals. The behaviour tests use a bar with fixed arrow and
 * track rectangles, so that each expected number can be worked out by hand. Its two signals are
 * written into one string in the order they arrive, and take() empties that string between steps.
 * The later tests cover the geometry and drawing of SimpleScrollBar in its flat, image and unknown
 * styles.
 */
#include "ArchiveImages.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Interpolation.h"
#include "Canvas/UI/Widgets/scrolling/ScrollBar.h"
#include "Canvas/UI/Widgets/scrolling/SimpleScrollBar.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

// A horizontal bar with 10-pixel arrows at both ends and the track between
// them: 220 wide gives a track of 200 from x 10.
class ArrowBar : public UI::ScrollBar {
public:
    ArrowBar(UI::Frame& frame, UI::Window* parent)
        : ScrollBar(frame, parent, "Bar", 0) {}

    // Rect takes left, right, top, bottom, and the edges are inclusive: 0 to 9 is 10 pixels wide.
    UI::Rect decrementArrowRect() override { return UI::Rect(0, 9, 0, height() - 1); }
    UI::Rect incrementArrowRect() override { return UI::Rect(width() - 10, width() - 1, 0, height() - 1); }
    // At width 220 this is x 10 to 209, so a track offset of n lies at bar x 10 + n. The presses
    // below are written that way.
    UI::Rect trackRect() override { return UI::Rect(10, width() - 11, 0, height() - 1); }
    int minimumThumbLength() override { return 12; }
};

class ScrollBarTest : public WidgetTest::WidgetFixture {
protected:
    // The frame is made larger than the bar, 400 by 200, so that the 220 pixel bar at y 40 fits
    // inside it. A change of value is logged as "v10 ", an attempt to go past an end as "end+ " or
    // "end- ".
    ScrollBarTest() {
        frame().setFrameRect(UI::Rect(0, 399, 0, 199));
        bar = new ArrowBar(frame(), nullptr);
        bar->setGeometry(0, 40, 220, 16);
        bar->valueChanged.connect([this](int v) { events += "v" + std::to_string(v) + " "; },
                                  observer.trackableInternals());
        bar->endReached.connect([this](bool up) { events += up ? "end+ " : "end- "; },
                                observer.trackableInternals());
    }

    // Presses (and holds) at a point of the bar; the pointer is there too.
    void pressAt(int x) {
        // The platform's pointer must be placed as well as the event sent, because a held button
        // repeats according to where that pointer is at each tick.
        pointAt(x);
        mouse(UITest::kLeftDown, at(*bar, UI::Point{x, 8}), UITest::kLeftButton);
    }
    // Moves the pointer without sending a mouse event, which is enough to pause or resume a repeat
    // but does not drag the thumb.
    void pointAt(int x) {
        const UI::Point p = at(*bar, UI::Point{x, 8});
        platform->pointer = checked_value<UI::Point>(p);
    }
    // The release point is the same whatever was pressed, since the bar holds the mouse capture
    // until the button goes up.
    void releaseBar() { releaseAt(at(*bar, UI::Point{5, 8})); }
    // A negative delta, towards the user, raises the value; 120 is one notch.
    void wheel(std::int32_t delta, std::uint32_t flags = 0) {
        frame().handleMouseEvent(UITest::kWheel, centre(*bar), flags, delta);
    }
    // Returns the events since the last call and forgets them, so each check sees only what its
    // own step caused.
    std::string take() {
        std::string out = events;
        events.clear();
        return out;
    }

    ArrowBar* bar = nullptr;
    std::string events;
};

// The thumb gets the page's share of the page plus the number of values: 200 x 100 / (101 + 100)
// is 99.5, rounded to 100. That leaves 100 pixels of travel for a range of 100, so value and thumb
// position are equal here.
TEST_F(ScrollBarTest, ANewBarHasAHalfTrackThumb) {
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->page(), 100);
    EXPECT_EQ(bar->trackLength(), 200);
    EXPECT_EQ(bar->currentThumbLength(), 100) << "round(200 x 100 / 201)";
    EXPECT_EQ(bar->thumbPosition(), 0);

    bar->setValue(100);
    EXPECT_EQ(bar->thumbPosition(), 100);
    bar->setValue(50);
    EXPECT_EQ(bar->thumbPosition(), 50);
    EXPECT_EQ(take(), "v100 v50 ");
}

TEST_F(ScrollBarTest, RangeChangesClampSilentlyAndSetValueOnlySignalsChanges) {
    bar->setValue(80);
    take();
    // The arguments are minimum, maximum, value and page. The value 80 is clamped to 40 without a
    // signal; setting 40 again, or 500, which clamps to 40, changes nothing either. So the scroll
    // back to 0 is the only event.
    bar->setScrollRange(0, 40, 80, 100);
    EXPECT_EQ(bar->value(), 40);
    bar->setValue(40);
    bar->setValue(500);
    bar->scrollBy(-1000);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(take(), "v0 ");

    bar->setScrollRange(0, 1000, 0, 0);
    EXPECT_EQ(bar->currentThumbLength(), 200) << "no page: the thumb fills the track";
    // The page's share would be 200 x 1 / 100002, which rounds to 0, so the minimum of 12 applies.
    bar->setScrollRange(0, 100000, 0, 1);
    EXPECT_EQ(bar->currentThumbLength(), 12) << "never below the smallest thumb";
}

TEST_F(ScrollBarTest, AnEmptyRangeOnlyReportsTheEnds) {
    bar->setValue(30);
    take();
    // A maximum below the minimum means no range at all, and the value falls to 0 whatever was
    // passed in.
    bar->setScrollRange(10, 5, 30, 100);
    EXPECT_FALSE(bar->hasRange());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->currentThumbLength(), 0);
    EXPECT_EQ(bar->thumbPosition(), 0);

    pressAt(2);
    releaseBar();
    pressAt(215);
    releaseBar();
    // Unlike the arrows, the track and the wheel report nothing here. This press is never
    // released, which leaves no capture behind because none was taken.
    pressAt(50);
    moveTo(at(*bar, UI::Point{150, 8}));
    wheel(-120);
    EXPECT_EQ(take(), "end- end+ ");
    EXPECT_EQ(frame().captureWindow(), nullptr);
    EXPECT_EQ(bar->trackingState(), 0);
}

TEST_F(ScrollBarTest, ArrowsStepATenthOfAPageAndRepeatOnTheClock) {
    // The page is 100, so a step is 10. The press steps at once, the 200 ms delay only arms the
    // repeat, and from then on a step comes each 100 ms.
    pressAt(215);
    EXPECT_EQ(bar->trackingState(), UI::ScrollBar::HoldingIncrement);
    EXPECT_EQ(frame().captureWindow(), bar);
    EXPECT_EQ(take(), "v10 ");
    advance(199);
    EXPECT_EQ(take(), "");
    advance(1);
    EXPECT_EQ(take(), "") << "the delay only starts the repeat";
    advance(100);
    EXPECT_EQ(take(), "v20 ") << "300 ms";
    advance(100);
    EXPECT_EQ(take(), "v30 ") << "400 ms";

    // The repeat timer goes on ticking while the pointer is away, so the first tick after its
    // return steps again without a new delay.
    pointAt(100);
    advance(100);
    advance(100);
    EXPECT_EQ(take(), "") << "off the arrow the repeat pauses";
    pointAt(212);
    advance(100);
    EXPECT_EQ(take(), "v40 ");

    releaseBar();
    EXPECT_EQ(frame().captureWindow(), nullptr);
    EXPECT_EQ(bar->trackingState(), 0);
    advance(500);
    EXPECT_EQ(take(), "") << "the release stops the timers";
}

TEST_F(ScrollBarTest, AtAnEndTheArrowReportsOnceAndRepeatsNothing) {
    pressAt(3);
    EXPECT_EQ(take(), "end- ");
    // The capture is taken even though the value cannot move, so the release still has to end the
    // hold.
    EXPECT_EQ(frame().captureWindow(), bar);
    advance(200);
    for (int i = 0; i < 5; ++i)
        advance(100);
    EXPECT_EQ(take(), "");
    releaseBar();

    // With a page of 5, a tenth is 0 in whole numbers. The bar is not at its upper end either, so
    // the press yields neither a value nor an end event.
    bar->setScrollRange(0, 100, 0, 5);
    pressAt(215);
    EXPECT_EQ(frame().captureWindow(), bar);
    advance(200);
    advance(100);
    EXPECT_EQ(bar->value(), 0) << "a page below 10 steps by nothing";
    EXPECT_EQ(take(), "");
    releaseBar();
}

TEST_F(ScrollBarTest, HoldingTheTrackPagesUntilTheThumbReachesThePointer) {
    bar->setScrollRange(0, 1000, 0, 100);
    const int thumb = bar->currentThumbLength();
    ASSERT_EQ(thumb, 18) << "round(200 x 100 / 1101)";
    // The thumb travels 200 - 18 = 182 pixels over 1000 values, so a page of 100 moves it about
    // 18. At 700 it covers offsets of about 127 to 144, and at 800 about 146 to 163, which is the
    // first page to include the pointer at 150.
    pressAt(10 + 150);
    EXPECT_EQ(bar->trackingState(), UI::ScrollBar::PagingTrack);
    EXPECT_EQ(take(), "v100 ");
    advance(200);
    int steps = 0;
    for (int i = 0; i < 20; ++i) {
        advance(100);
        if (!take().empty())
            ++steps;
    }
    EXPECT_GT(steps, 0);
    EXPECT_LE(bar->thumbPosition(), 150);
    EXPECT_GE(bar->thumbPosition() + thumb, 150) << "stopped with the thumb under the pointer";

    releaseBar();
    bar->setValue(0);
    take();
    pressAt(10 + 50);
    take();
    // Bar x 5 lies on the left arrow, outside the track. The paging hold must not turn into an
    // arrow hold there.
    pointAt(5);
    advance(200);
    advance(100);
    EXPECT_EQ(take(), "") << "off the track the paging pauses";
    releaseBar();
}

TEST_F(ScrollBarTest, DraggingTheThumbFollowsThePointer) {
    bar->setScrollRange(0, 200, 0, 100);
    const int thumb = bar->currentThumbLength();
    const int travel = 200 - thumb;
    // The thumb is round(200 x 100 / 301) = 66 pixels long and starts at offset 0, so offset 5
    // grabs it. Half of the 134 pixels of travel then stands for half of the range, 100.
    pressAt(10 + 5);
    EXPECT_TRUE(bar->thumbPressed());
    EXPECT_EQ(bar->trackingState(), UI::ScrollBar::DraggingThumb);
    moveTo(at(*bar, UI::Point{10 + 5 + travel / 2, 8}));
    EXPECT_NEAR(bar->value(), 100, 1);
    // This point is outside the 220 pixel bar; the move still arrives because of the capture.
    moveTo(at(*bar, UI::Point{400, 8}));
    EXPECT_EQ(bar->value(), 200) << "beyond the end clamps";
    moveTo(at(*bar, UI::Point{-100, 8}));
    EXPECT_EQ(bar->value(), 0);
    advance(1000);
    EXPECT_EQ(take(), "v100 v200 v0 ") << "no auto-repeat on the thumb";
    releaseBar();
    EXPECT_FALSE(bar->thumbPressed());
    EXPECT_EQ(frame().captureWindow(), nullptr);
}

TEST_F(ScrollBarTest, ReleaseEndsTheDragEvenWhenTheRangeEmptied) {
    bar->setScrollRange(0, 200, 0, 100);
    pressAt(12);
    ASSERT_EQ(frame().captureWindow(), bar);
    // The range disappears in the middle of a drag. The release must still give up the capture, or
    // the bar would go on receiving the mouse.
    bar->setScrollRange(1, 0, 0, 100);
    releaseBar();
    EXPECT_EQ(frame().captureWindow(), nullptr);
    EXPECT_EQ(bar->trackingState(), 0);
    EXPECT_FALSE(bar->thumbPressed());
}

TEST_F(ScrollBarTest, AOneValueRangeStillTracksTheThumb) {
    // Minimum equal to maximum still counts as a range, unlike a maximum below the minimum. The
    // thumb is 200 x 100 / 101, about 198 pixels, and a drag has no second value to reach.
    bar->setScrollRange(5, 5, 5, 100);
    EXPECT_EQ(bar->thumbPosition(), 0);
    pressAt(3);
    releaseBar();
    EXPECT_EQ(take(), "end- ");
    pressAt(12);
    EXPECT_EQ(bar->trackingState(), UI::ScrollBar::DraggingThumb);
    moveTo(at(*bar, UI::Point{100, 8}));
    releaseBar();
    EXPECT_EQ(bar->trackingState(), 0);
    EXPECT_EQ(frame().captureWindow(), nullptr);
    EXPECT_EQ(take(), "");
}

TEST_F(ScrollBarTest, WheelNotches) {
    struct Case {
        const char* what;
        std::int32_t delta;
        std::uint32_t flags;
        bool valueMode;
        int expected;
    };
    // A plain notch moves the value by 40, Shift by 400, Ctrl by 13 and both by 133, which fits 40
    // x 10, 40 / 3 and 400 / 3 in whole numbers. Ten notches with Shift would add 4000 and stop at
    // the maximum.
    const Case cases[] = {
        {"towards the user", -120, 0, true, 540},
        {"away from the user", 120, 0, true, 460},
        {"Shift", -120, kShift, true, 900},
        {"Ctrl", -120, kControl, true, 513},
        {"Shift and Ctrl", -120, kShift | kControl, true, 633},
        {"clamped", -1200, kShift, true, 1000},
        {"pixel mode: 3 pixels", -120, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bar->setScrollRange(0, 1000, 500, 30);
        bar->wheelScrollsValue = c.valueMode;
        if (!c.valueMode) {
            // Start exactly on a pixel: value 500 is not one.
            bar->setValue(UI::lerpInt(bar->thumbPosition(), 0, 200 - bar->currentThumbLength(), 0, 1000));
        }
        // Read after the alignment to a pixel, so the expected thumb position starts from the
        // value that the wheel acts on.
        const int before = bar->value();
        wheel(c.delta, c.flags);
        if (c.valueMode)
            EXPECT_EQ(bar->value(), c.expected);
        else
            EXPECT_EQ(bar->thumbPosition(),
                      UI::lerpInt(before, 0, 1000, 0, 200 - bar->currentThumbLength()) + 3);
    }
    // The page is now 100 instead of 30 and the steps stay the same, so they do not depend on the
    // page.
    bar->setScrollRange(0, 1000, 0, 100);
    bar->wheelScrollsValue = true;
    take();
    wheel(-120, kShift);
    EXPECT_EQ(take(), "v400 ") << "the default bar: Shift moves by 400";
    wheel(-120, kControl);
    EXPECT_EQ(take(), "v413 ");
    // Twenty notches back are worth 800, more than the 413 reached, so the value stops at 0. One
    // more notch is silent and reports no end either.
    wheel(120 * 20);
    wheel(120);
    EXPECT_EQ(take(), "v0 ") << "nothing at the minimum";
}

TEST_F(ScrollBarTest, ATrackShorterThanTheSmallestThumbCannotBeDragged) {
    // The track is x 10 to 17. A thumb of 12 on 8 pixels leaves a negative travel, so neither
    // dragging nor the wheel's pixel mode may turn a distance into a value.
    bar->setGeometry(0, 40, 28, 16);
    EXPECT_EQ(bar->trackLength(), 8);
    EXPECT_EQ(bar->currentThumbLength(), 12);
    pressAt(12);
    moveTo(at(*bar, UI::Point{16, 8}));
    releaseBar();
    bar->wheelScrollsValue = false;
    wheel(-120);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(take(), "");
}

class SimpleScrollBarTest : public WidgetTest::WidgetFixture {};

TEST_F(SimpleScrollBarTest, AFlatBarHasNoArrowsAndATroughTwoPixelsIn) {
    // Orientation 1 is vertical and 0 horizontal. The flat style fixes the thickness at 12
    // whatever setGeometry asks for.
    auto* bar = new UI::SimpleScrollBar(frame(), nullptr, "Flat", 1, UI::SimpleScrollBar::Flat);
    bar->setGeometry(0, 0, 40, 200);
    EXPECT_EQ(bar->width(), 12) << "locked";
    EXPECT_EQ(bar->trackRect(), UI::Rect(3, 8, 2, 197));
    EXPECT_EQ(bar->trackLength(), 196);
    EXPECT_EQ(bar->minimumThumbLength(), 12);
    EXPECT_TRUE(bar->decrementArrowRect().isEmpty());
    EXPECT_TRUE(bar->incrementArrowRect().isEmpty());

    int ends = 0;
    bar->endReached.connect([&](bool) { ++ends; }, observer.trackableInternals());
    // Both presses fall in the margin before the trough. Where a bar with arrows could report an
    // end, even with an empty range, the flat bar has no arrow to hit.
    mouse(UITest::kLeftDown, UI::Point{1, 0}, UITest::kLeftButton);
    mouse(UITest::kLeftUp, UI::Point{1, 0});
    bar->setScrollRange(1, 0, 0, 10);
    mouse(UITest::kLeftDown, UI::Point{5, 1}, UITest::kLeftButton);
    mouse(UITest::kLeftUp, UI::Point{5, 1});
    EXPECT_EQ(ends, 0);

    auto* wide = new UI::SimpleScrollBar(frame(), nullptr, "Wide", 0, UI::SimpleScrollBar::Flat);
    wide->setGeometry(0, 0, 100, 40);
    EXPECT_EQ(wide->height(), 12);
    EXPECT_EQ(wide->trackRect(), UI::Rect(2, 97, 3, 8));
}

TEST_F(SimpleScrollBarTest, FlatDrawing) {
    auto* bar = new UI::SimpleScrollBar(frame(), nullptr, "Flat", 1, UI::SimpleScrollBar::Flat);
    bar->setGeometry(0, 0, 12, 200);
    bar->setScrollRange(0, 100, 50, 100);
    DrawRecorder dc;
    drawAlone(*bar, dc);
    const int p = bar->thumbPosition();
    const int n = bar->currentThumbLength();
    ASSERT_EQ(dc.ops.size(), 2u);
    EXPECT_EQ(dc.ops[0].kind, Kind::RoundRect);
    EXPECT_EQ(dc.ops[0].rect, UI::Rect(3, 8, 2, 197));
    EXPECT_EQ(dc.ops[0].color, 0xffd5d5d5u) << "no SliderColor in the palette";
    EXPECT_EQ(dc.ops[0].size.width, 3);
    // The thumb is round(196 x 100 / 201) = 98 long, and half of the remaining 98 puts it at 49.
    // With the margin of 2 it covers y 51 to 148.
    EXPECT_EQ(dc.ops[1].rect, UI::Rect(3, 8, p + 2, p + n + 1));
    EXPECT_EQ(dc.ops[1].color, 0xff7f7f7fu);

    bar->applyAlpha(128);
    bar->setScrollRange(1, 0, 0, 100);
    dc.clearOps();
    drawAlone(*bar, dc);
    ASSERT_EQ(dc.ops.size(), 1u) << "without a range only the trough";
    EXPECT_EQ(dc.ops[0].alpha, bar->drawAlpha());
    EXPECT_LT(dc.ops[0].alpha, 255);
}

TEST_F(SimpleScrollBarTest, OtherStylesDrawNothingAndHaveNoGeometry) {
    // Style 7 is not a known one. The height of 30 is kept because no style locks it.
    auto* bar = new UI::SimpleScrollBar(frame(), nullptr, "Odd", 0, 7);
    bar->setGeometry(0, 0, 100, 30);
    EXPECT_EQ(bar->height(), 30);
    EXPECT_TRUE(bar->trackRect().isEmpty());
    EXPECT_EQ(bar->minimumThumbLength(), 0);
    DrawRecorder dc;
    drawAlone(*bar, dc);
    EXPECT_TRUE(dc.ops.empty());
}

} // namespace

namespace {

// The only test that loads the image style's pictures: the image cache keeps
// them for the rest of the process.
TEST_F(SimpleScrollBarTest, TheImageStyleComposesArrowsTrackAndThumbFromPictures) {
    WidgetTest::ArchiveImages images{home.root()};
    struct Picture {
        const char* name;
        int width, height;
    };
    const Picture pictures[] = {
        {"ArrowLeft", 10, 14}, {"ArrowRight", 10, 14}, {"TrackLeft", 4, 14},  {"TrackRight", 4, 14},
        {"TrackHFill", 1, 14}, {"ThumbLeft", 3, 10},   {"ThumbRight", 3, 10}, {"ThumbHFill", 1, 10},
    };
    // The pictures must be in place before the bar is built, as its height, arrows and caps take
    // their sizes from them.
    for (const Picture& p : pictures)
        images.addNamed(std::string("UI/png/ScrollBar_") + p.name + ".png", p.width, p.height, 0xff808080u);

    auto* bar = new UI::SimpleScrollBar(frame(), nullptr, "Images", 0, UI::SimpleScrollBar::Images);
    bar->setGeometry(0, 0, 100, 30);
    EXPECT_EQ(bar->height(), 14) << "the arrow's height, locked";
    EXPECT_EQ(bar->decrementArrowRect(), UI::Rect(0, 9, 0, 13));
    EXPECT_EQ(bar->incrementArrowRect(), UI::Rect(90, 99, 0, 13));
    // Between the arrows, x 10 to 89, each end gives up the 4 pixels of a track cap, which leaves
    // 14 to 85. The smallest thumb is its two caps, 3 + 3.
    EXPECT_EQ(bar->trackRect(), UI::Rect(14, 85, 0, 13));
    EXPECT_EQ(bar->minimumThumbLength(), 6);

    bar->setScrollRange(0, 100, 0, 100);
    const int n = bar->currentThumbLength();
    // Lowering the alpha leaves room below 255 for the 30 that the thumb adds.
    bar->applyAlpha(200);
    DrawRecorder dc;
    drawAlone(*bar, dc);
    std::map<std::string, std::vector<DrawRecorder::Op>> drawn;
    for (const DrawRecorder::Op& op : dc.of(Kind::Image)) {
        const std::string name = op.text.toStdString();
        // Keys the picture by what follows the last underscore, so
        // "UI/png/ScrollBar_TrackLeft.png" is found as "TrackLeft.png".
        drawn[name.substr(name.rfind('_') + 1)].push_back(op);
    }
    EXPECT_EQ(drawn["ArrowLeft.png"].at(0).point, (UI::Point{0, 0}));
    EXPECT_EQ(drawn["ArrowRight.png"].at(0).point, (UI::Point{90, 0}));
    EXPECT_EQ(drawn["TrackLeft.png"].at(0).point, (UI::Point{11, 0})) << "3 pixels before the track";
    EXPECT_EQ(drawn["TrackRight.png"].at(0).point, (UI::Point{85, 0}));
    // The left cap covers x 11 to 14 and the right one starts at 85, so each overlaps one track
    // pixel. The 1 pixel fill is repeated over the 70 between them. The assertion also keeps
    // front() off an empty list.
    ASSERT_EQ(drawn["TrackHFill.png"].size(), 70u) << "x 15 .. 84";
    EXPECT_EQ(drawn["TrackHFill.png"].front().point, (UI::Point{15, 0}));
    EXPECT_EQ(drawn["ThumbLeft.png"].at(0).point, (UI::Point{14, 2}));
    // The track is 72 pixels long, so n is round(72 x 100 / 201) = 36: the right cap starts at 47
    // and 30 fills lie between the caps. The thumb pictures are 10 high in a bar of 14, hence y 2.
    EXPECT_EQ(drawn["ThumbRight.png"].at(0).point, (UI::Point{14 + n - 3, 2}));
    EXPECT_EQ(drawn["ThumbHFill.png"].size(), std::size_t(n - 6));
    EXPECT_EQ(drawn["ThumbHFill.png"].front().point, (UI::Point{17, 2}));
    EXPECT_EQ(drawn["TrackLeft.png"].at(0).alpha, bar->drawAlpha());
    EXPECT_EQ(drawn["ThumbLeft.png"].at(0).alpha, bar->drawAlpha() + 30) << "the thumb stands out";
}

} // namespace
