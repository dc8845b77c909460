/*
 * Drives a slider with mouse, key and timer input and checks its position, its drag mode and the
 * signals it sends. The fixture swaps in a platform with a scripted text entry, and makeSlider()
 * turns the signals into short texts in one shared list, so a test can compare what was sent and
 * in which order. Tests clear that list after their setup, since setting a position also adds to
 * it. Most expected numbers follow from a 100 pixel track and a 15 pixel thumb, which leave
 * positions 0 to 85.
 */
#include "ScriptedEntryPlatform.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/values/Slider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

// These equal the Windows virtual-key codes of the named keys.
constexpr std::uint32_t kRight = 0x27;
constexpr std::uint32_t kLeft = 0x25;
constexpr std::uint32_t kPageUp = 0x21;
constexpr std::uint32_t kPageDown = 0x22;
constexpr std::uint32_t kHome = 0x24;
constexpr std::uint32_t kEnd = 0x23;

class SliderTest : public WidgetTest::WidgetFixture {
protected:
    SliderTest() {
        // The focus state has to be copied before the next line replaces the platform that holds
        // it. Afterwards platform and entry are the same object, so pointer and alt set through
        // one are seen through the other.
        entry->focused = platform->focused;
        platform = entry;
        UI::Native::PlatformSupport::install(platform);
        panel = new UI::Window(frame(), nullptr, "Panel");
        panel->setGeometry(0, 0, 200, 100);
    }

    // The rectangle is given as left, right, top, bottom with inclusive edges: (0, 99, 10, 30) is
    // 100 wide and 21 high. Signals are logged as "pos 36", "key +1", "fine 36 7", "double" or
    // "page +66", with " r" added for a repeat.
    UI::Slider* makeSlider(int orientation, UI::Rect rect) {
        auto* slider = new UI::Slider(frame(), panel, "Gain", orientation);
        slider->setGeometry(rect.left, rect.top, int(rect.width()), int(rect.height()));
        slider->positionChanged.connect(
            [this](unsigned int p) { events.push_back("pos " + std::to_string(p)); },
            observer.trackableInternals());
        slider->keyStep.connect(
            [this](bool up, checked_value<unsigned int> k, bool repeat) {
                events.push_back(std::string("key ") + (up ? "+" : "-") +
                                 (k.valid ? std::to_string(k.value) : std::string("end")) +
                                 (repeat ? " r" : ""));
            },
            observer.trackableInternals());
        slider->fineDragged.connect(
            [this](unsigned int ref, int delta) {
                events.push_back("fine " + std::to_string(ref) + " " + std::to_string(delta));
            },
            observer.trackableInternals());
        slider->doubleClicked.connect([this] { events.push_back("double"); }, observer.trackableInternals());
        slider->pageStep.connect(
            [this](bool up, int target, bool repeat) {
                events.push_back(std::string("page ") + (up ? "+" : "-") + std::to_string(target) +
                                 (repeat ? " r" : ""));
            },
            observer.trackableInternals());
        return slider;
    }

    // Keeps the scripted type at hand, since the tests need its replies, opened and whileOpen
    // members.
    std::shared_ptr<WidgetTest::ScriptedEntryPlatform> entry =
        std::make_shared<WidgetTest::ScriptedEntryPlatform>();
    UI::Window* panel = nullptr;
    std::vector<std::string> events;
};

TEST_F(SliderTest, RangeFollowsTheWidthAndATrackPressJumpsUnderThePointer) {
    UI::Slider* slider = makeSlider(0, UI::Rect(0, 99, 10, 30));
    // 100 pixels of width less the 15 pixel thumb.
    EXPECT_EQ(slider->maximum(), 85u);

    // x 50 is off the thumb at 0.
    mouse(UITest::kLeftDown, at(*slider, UI::Point{50, 5}), UITest::kLeftButton);
    // The press puts the last pixel of the thumb under the pointer: 50 - 14 = 36. The later move
    // to 60 gives 60 - 14 = 46 in the same way.
    EXPECT_EQ(slider->position(), 36u);
    EXPECT_EQ(slider->grabOffset().value, 0);
    EXPECT_EQ(slider->dragMode(), UI::Slider::Dragging);
    EXPECT_EQ(frame().captureWindow(), slider);

    // Dragging moves by the pointer; the release ends the drag.
    moveTo(at(*slider, UI::Point{60, 5}));
    EXPECT_EQ(slider->position(), 46u);
    releaseAt(at(*slider, UI::Point{60, 5}));
    EXPECT_EQ(slider->dragMode(), UI::Slider::Idle);
    EXPECT_EQ(frame().captureWindow(), nullptr);

    // The cast wraps -1 to the largest unsigned value, which is then cut to the maximum.
    slider->setPosition(static_cast<unsigned int>(-1));
    EXPECT_EQ(slider->position(), 85u) << "a negative position becomes the maximum";
}

TEST_F(SliderTest, ResizingRescalesThePositionSilently) {
    UI::Slider* slider = makeSlider(0, UI::Rect(0, 99, 10, 30));
    slider->setPosition(40);
    events.clear();
    slider->setGeometry(0, 10, 185, 21);
    EXPECT_EQ(slider->maximum(), 170u);
    // The position keeps its share of the range: 40 of 85 becomes 80 of 170, where 170 is 185 -
    // 15.
    EXPECT_EQ(slider->position(), 80u);
    EXPECT_TRUE(events.empty());

    // Narrower than the thumb: no travel, and no wrap to a huge maximum.
    slider->setGeometry(0, 10, 10, 21);
    // 10 - 15 is negative, and in unsigned arithmetic it would become a huge range.
    EXPECT_EQ(slider->maximum(), 0u);
    EXPECT_EQ(slider->position(), 0u);
    // Below 3 pixels the range is kept.
    slider->setGeometry(0, 10, 100, 2);
    // The width of 100 would give 85, but the height of 2 stops the update, so the 0 from the
    // previous size stays.
    EXPECT_EQ(slider->maximum(), 0u);
}

// The number is a step class, not a distance. An arrow key starts at 1 and a page key at 2; Shift
// adds one and Ctrl takes one away, so Shift with Ctrl is back at 1. Alt, which is read from the
// platform and not from the modifiers, cancels the Shift step.
TEST_F(SliderTest, KeysEmitStepClasses) {
    UI::Slider* slider = makeSlider(0, UI::Rect(0, 99, 10, 30));
    slider->takeFocus();
    struct Case {
        std::uint32_t key;
        std::uint32_t modifiers;
        bool alt;
        bool repeat;
        const char* expected;
    } const cases[] = {
        {kRight, 0, false, false, "key +1"},
        {kLeft, 0, false, true, "key -1 r"},
        {kRight, kShift, false, false, "key +2"},
        {kRight, kControl, false, false, "key +0"},
        {kRight, kShift | kControl, false, false, "key +1"},
        {kRight, kShift, true, false, "key +1"},
        {kPageUp, kControl, false, false, "key +1"},
        {kPageDown, 0, false, false, "key -2"},
        {kHome, 0, false, false, "key -end"},
        {kEnd, 0, false, false, "key +end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        events.clear();
        platform->alt = c.alt;
        EXPECT_TRUE(key(c.key, c.modifiers, c.repeat));
        // Exactly one event means that a key press sends the step and no "pos": the slider leaves
        // the move to whoever listens.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0], c.expected);
    }
    platform->alt = false;
    // A refused key is reported as not handled.
    slider->setRefusedKeys({kRight});
    EXPECT_FALSE(slider->keyDown(kRight, 0, false));

    UI::Slider* vertical = makeSlider(1, UI::Rect(150, 170, 0, 99));
    // The last case above left the same "key +end" in the list, so without this the comparison
    // would see two entries.
    events.clear();
    vertical->keyDown(kHome, 0, false);
    EXPECT_EQ(events, std::vector<std::string>{"key +end"}) << "Home goes up on a vertical slider";
}

TEST_F(SliderTest, VerticalThumbSitsAtTheBottomAtPositionZero) {
    UI::Slider* slider = makeSlider(1, UI::Rect(150, 169, 0, 99));
    EXPECT_EQ(slider->maximum(), 85u);
    DrawRecorder recorder;
    drawAlone(*slider, recorder);
    const auto rects = recorder.of(Kind::Rect);
    // Must stop the test on a mismatch, since rects[2], the thumb, is indexed next.
    ASSERT_EQ(rects.size(), 4u);
    // Vertical positions count upwards: the thumb's top edge is at 85 - position, so at 0 it
    // covers rows 85 to 99.
    EXPECT_EQ(rects[2].rect, UI::Rect(0, 19, 85, 99));
    EXPECT_EQ(rects[2].color, 0xFFAAAAAAu);

    // A press 10 pixels above the bottom marks the thumb's top edge there.
    EXPECT_EQ(slider->positionFromPoint(UI::Point{5, 89}, true), 0);
    EXPECT_EQ(slider->positionFromPoint(UI::Point{5, 50}, true), 35);
}

TEST_F(SliderTest, SnapPositionsCatchPointerMovesWithTheLaterWinningTies) {
    UI::Slider* slider = makeSlider(0, UI::Rect(0, 99, 10, 30));
    slider->setSnapPositions({10, 20});
    // 15 is equally far from 10 and 20, and the later entry wins. Raw 12 in the next move is
    // nearer to 10.
    slider->moveToPoint(UI::Point{15 + 14, 5}); // raw 15
    EXPECT_EQ(slider->position(), 20u);
    slider->moveToPoint(UI::Point{12 + 14, 5});
    EXPECT_EQ(slider->position(), 10u);
}

TEST_F(SliderTest, CtrlDragReportsTheFineDeltaWithoutMoving) {
    UI::Slider* slider = makeSlider(0, UI::Rect(0, 99, 10, 30));
    mouse(UITest::kLeftDown, at(*slider, UI::Point{50, 5}), UITest::kLeftButton); // 36
    events.clear();
    // The first move with Ctrl reports a delta of 0 at the pointer's current place, and later
    // deltas count from there: 57 - 50 = 7. The reference 36 is the position at which the thumb
    // stays.
    moveTo(at(*slider, UI::Point{50, 5}), UITest::kLeftButton | kControl);
    moveTo(at(*slider, UI::Point{57, 5}), UITest::kLeftButton | kControl);
    EXPECT_EQ(events, (std::vector<std::string>{"fine 36 0", "fine 36 7"}));
    EXPECT_EQ(slider->position(), 36u);

    // With snap positions Ctrl has no effect.
    slider->setSnapPositions({0, 85});
    events.clear();
    moveTo(at(*slider, UI::Point{90, 5}), UITest::kLeftButton | kControl);
    // The raw position is 90 - 14 = 76, which is nearer to 85 than to 0.
    EXPECT_EQ(slider->position(), 85u);
}

TEST_F(SliderTest, DoubleClickSignalsWithoutMovingTheThumb) {
    UI::Slider* slider = makeSlider(0, UI::Rect(0, 99, 10, 30));
    slider->setPosition(5);
    events.clear();
    // A plain press at 70 would have moved the thumb to 56; the single "double" entry shows that
    // no position signal was sent.
    EXPECT_TRUE(slider->leftDoubleClick(UI::Point{70, 5}, 0));
    EXPECT_EQ(events, std::vector<std::string>{"double"});
    EXPECT_EQ(slider->position(), 5u);
}

TEST_F(SliderTest, TrackPagingRepeatsOnTheFrameTimer) {
    UI::Slider* slider = makeSlider(0, UI::Rect(0, 99, 10, 30));
    slider->pagesOnTrackClick = true;
    mouse(UITest::kLeftDown, at(*slider, UI::Point{80, 5}), UITest::kLeftButton);
    // The page signal carries the position under the pointer, 80 - 14 = 66, and the plus sign
    // because the thumb is at 0. The thumb itself is not moved by the slider.
    EXPECT_EQ(events, std::vector<std::string>{"page +66"});
    // The repeats ask the platform where the pointer is, so it has to be set before the timer
    // runs.
    platform->pointer = at(*slider, UI::Point{80, 5});
    // One short of the initial delay there is still only the event of the press. At 500 the mode
    // becomes Paging, and another 100 is enough for a repeat.
    advance(499);
    EXPECT_EQ(events.size(), 1u);
    advance(1);
    EXPECT_EQ(slider->dragMode(), UI::Slider::Paging);
    advance(100);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back(), "page +66 r");
    releaseAt(at(*slider, UI::Point{80, 5}));
    const std::size_t count = events.size();
    advance(500);
    EXPECT_EQ(events.size(), count) << "the release stops the repeats";
}

// On a display of scale 2 the pointer's screen distance is twice its frame
// distance: held left of a thumb near the end, the repeats page down.
TEST_F(SliderTest, AtScaleTwoTheRepeatsPageTowardsThePointer) {
    host->scale = 2.0f;
    UI::Slider* slider = makeSlider(0, UI::Rect(0, 99, 10, 30));
    slider->pagesOnTrackClick = true;
    slider->setPosition(80);
    events.clear();
    const UI::Point held = at(*slider, UI::Point{45, 5});
    mouse(UITest::kLeftDown, held, UITest::kLeftButton);
    ASSERT_EQ(events.size(), 1u);
    // Finding the prefix at index 0 is a starts-with test; only the direction is checked here, not
    // the target.
    EXPECT_EQ(events.back().rfind("page -", 0), 0u) << events.back();
    // The platform gives the pointer in screen pixels: frame x 45 becomes 90. Used without
    // dividing by the scale, 90 would lie right of the thumb at 80 and the repeats would page up.
    platform->pointer = UI::Point{2 * held.x, 2 * held.y};
    advance(500);
    advance(100);
    ASSERT_GE(events.size(), 2u);
    // The repeat must carry the same direction and target as the press, with only the repeat mark
    // added.
    EXPECT_EQ(events.back(), events.front() + " r");
    releaseAt(held);
}

TEST_F(SliderTest, DisabledSliderDrawsAtItsDisabledAlphaAndTheReadoutKeepsItsOwn) {
    UI::Slider* slider = makeSlider(0, UI::Rect(0, 99, 10, 30));
    slider->setEnabled(false);
    EXPECT_EQ(slider->ownAlpha(), 120);
    // The readout is a window of its own beside the slider, so the slider's alpha of 120 doesn't
    // reach it.
    EXPECT_EQ(slider->readout()->ownAlpha(), 255);
    slider->setEnabled(true);
    EXPECT_EQ(slider->ownAlpha(), 255);

    UI::setOwnProperty<bool>(*slider, "Readout Visible", false);
    EXPECT_FALSE(slider->isReadoutVisible());
    UI::setOwnProperty<bool>(*slider, "Readout Visible", true);
    EXPECT_TRUE(slider->isReadoutVisible());
}

TEST_F(SliderTest, ReadoutIsASiblingPlacedBesideTheTrack) {
    UI::Slider* slider = makeSlider(0, UI::Rect(10, 109, 10, 30));
    EXPECT_EQ(slider->readout()->parent(), panel);
    EXPECT_EQ(slider->readout()->getName(), String("Gain Readout Text"));
    slider->setReadoutText("1.5");
    // Left aligned: the left edge on the anchor, right edge + 1 + offset 5.
    EXPECT_EQ(slider->readout()->rect().left, 109 + 1 + 5);
    EXPECT_EQ(slider->readout()->rect().top + slider->readout()->height() / 2, 10 + 21 / 2);
}

TEST_F(SliderTest, InlineEditOffersTheReadoutAndReportsTheConfirmedText) {
    UI::Slider* slider = makeSlider(0, UI::Rect(0, 99, 10, 30));
    slider->setReadoutText("-3.0");
    std::vector<String> committed;
    slider->inlineEditCommitted.connect([&](const String& text) { committed.push_back(text); },
                                        observer.trackableInternals());
    // One reply serves one opening. The second opening below finds none left and so counts as
    // cancelled.
    entry->replies = {"-6"};
    slider->takeFocus();
    EXPECT_TRUE(key(UI::Slider::kF2));
    ASSERT_EQ(entry->opened.size(), 1u);
    EXPECT_EQ(entry->opened[0].text, String("-3.0"));
    // The entry runs to its end inside the key call, so the result can be checked at once. The
    // focus has to be back on the slider by then too.
    EXPECT_EQ(committed, std::vector<String>{"-6"});
    EXPECT_EQ(frame().focusWindow(), slider);

    // Cancelled: nothing committed.
    slider->openInlineEdit();
    EXPECT_EQ(committed.size(), 1u);

    slider->inlineEditAllowed = false;
    slider->openInlineEdit();
    // Still 2, from the confirmed and the cancelled opening: the refused one never reaches the
    // platform.
    EXPECT_EQ(entry->opened.size(), 2u);
}

// The entry runs a modal loop in which the slider may be deleted (its editor
// closed): the confirmed text then goes nowhere.
TEST_F(SliderTest, ASliderDeletedWhileItsEntryRunsCommitsNothing) {
    UI::Slider* slider = makeSlider(0, UI::Rect(0, 99, 10, 30));
    slider->setReadoutText("-3.0");
    std::vector<String> committed;
    slider->inlineEditCommitted.connect([&](const String& text) { committed.push_back(text); },
                                        observer.trackableInternals());
    entry->replies = {"-6"};
    // Runs while openInlineEdit() is still on the stack, so after the entry returns that method
    // must find out that its slider is gone before it touches a member, sends the signal or
    // restores the focus.
    entry->whileOpen = [&slider] {
        delete slider;
        slider = nullptr;
    };
    slider->openInlineEdit();
    EXPECT_EQ(slider, nullptr);
    EXPECT_TRUE(committed.empty());
    EXPECT_EQ(frame().focusWindow(), nullptr);
}

} // namespace
