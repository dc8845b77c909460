/*
 * Tests a SimpleSliderGroup, which ties a slider, its labels and a readout to one float parameter.
 * User input reaches the parameter through the group, which maps slider positions to values and
 * back, rounds or clamps, and wraps the writes in a gesture; a change made on the parameter comes
 * back as a new thumb position and readout. The tests read that path from the parameter's log (b,
 * =value, e), the undo texts and the slider's state. Most groups are 100 pixels wide with slider
 * positions 0 to 85, so a range of 0 to 85 makes value and position the same number.
 */
#include "ContextMenuSupport.h"
#include "RecordingParams.h"
#include "ScriptedEntryPlatform.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/popups/Menu.h"
#include "Canvas/UI/Widgets/values/SimpleSliderGroup.h"
#include "Canvas/UI/Widgets/values/Slider.h"

#include "params/SliderScale.h"
#include "params/StyleSheet.h"

#include "platform/InProcessClipboard.h"

#include "kvbase/util/Clipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Scale = UI::SliderScaleType;
using WidgetTest::RecordingFloatParam;
using Range = value_range<float>;

constexpr std::uint32_t kArrowRight = 0x27;
constexpr std::uint32_t kArrowLeft = 0x25;
constexpr std::uint32_t kHomeKey = 0x24;
constexpr std::uint32_t kEndKey = 0x23;
constexpr std::int32_t kRightPress = 3;

// A level whose floor stands for minus infinity.
class MinusInfinityParam : public RecordingFloatParam {
public:
    using RecordingFloatParam::RecordingFloatParam;
    // The one difference from RecordingFloatParam; with it the group shows "-Inf" at the minimum
    // and takes that text as input.
    bool getFlag() const override { return true; }
};

// Used on the parameter's log, where b opens a gesture and e closes it.
int count(const std::string& text, char c) {
    return static_cast<int>(std::count(text.begin(), text.end(), c));
}

class SimpleSliderGroupTest : public WidgetTest::WidgetFixture {
protected:
    // The scripted platform takes over the focus state before it replaces the fixture's own. The
    // panel becomes the parent of every group made here, and so of the labels too, which are
    // placed beside the group and not inside it.
    SimpleSliderGroupTest() {
        entry->focused = platform->focused;
        platform = entry;
        UI::Native::PlatformSupport::install(platform);
        Util::Clipboard::setBackend(std::make_shared<Platform::InProcessClipboard>());
        panel = new UI::Window(frame(), nullptr, "Panel");
        panel->setGeometry(0, 0, 200, 100);
    }
    // Clipboard backend and decimal separator are both static state. The separator is restored
    // here and not in the test that changes it, so that a test left early by a failed ASSERT still
    // puts the point back.
    ~SimpleSliderGroupTest() override {
        Util::Clipboard::setBackend(nullptr);
        String::setDecimalSeparatorForTesting(".");
    }

    // Undo texts are collected, but the group announces none until a test sets its UndoPrefix. The
    // parameter's log is not cleared here, so tests that need a fresh one clear it themselves.
    UI::SimpleSliderGroup* makeGroup(Controller::FloatParam& p, int orientation = 0, bool noSlider = false) {
        auto* group = new UI::SimpleSliderGroup(frame(), panel, "Gain", "Gain", orientation, &p, noSlider);
        group->move(20, 40);
        group->undoPointSignal.connect([this](const String& text) { undo.push_back(text); },
                                       observer.trackableInternals());
        return group;
    }
    // The frame point of a slider position (the thumb's right edge there).
    static UI::Point pointFor(UI::SimpleSliderGroup& group, unsigned int position) {
        // Position 50, for example, is x = 64 inside the slider.
        return at(*group.slider(), UI::Point{static_cast<int>(position) + 14, 10});
    }
    // A press away from the thumb first moves the thumb to from, so that position is written
    // before the move to the second one. The flags go with the press and the move but not with the
    // release.
    void drag(UI::SimpleSliderGroup& group, unsigned int from, unsigned int to, std::uint32_t flags = 0) {
        mouse(UITest::kLeftDown, pointFor(group, from), UITest::kLeftButton | flags);
        moveTo(pointFor(group, to), UITest::kLeftButton | flags);
        releaseAt(pointFor(group, to));
    }
    void wheel(UI::Window& window, std::int32_t delta, std::uint32_t flags = 0) {
        frame().handleMouseEvent(UITest::kWheel, centre(window), flags, delta);
    }
    void installMenu() { menu = WidgetTest::installContextMenu(frame()); }
    void choose(unsigned int item) { WidgetTest::chooseMenuItem(frame(), *menu, item); }

    std::shared_ptr<WidgetTest::ScriptedEntryPlatform> entry =
        std::make_shared<WidgetTest::ScriptedEntryPlatform>();
    UI::Window* panel = nullptr;
    UI::Menu* menu = nullptr;
    std::vector<String> undo;
};

TEST_F(SimpleSliderGroupTest, BuildsItsChildrenAroundTheSlider) {
    RecordingFloatParam param(0.0f, Range{-10.0f, 10.0f}, "");
    UI::SimpleSliderGroup* group = makeGroup(param);
    ASSERT_NE(group->slider(), nullptr);
    EXPECT_EQ(group->slider()->getName(), String("Gain Slider"));
    EXPECT_EQ(group->width(), 100);
    EXPECT_EQ(group->height(), 21);
    EXPECT_EQ(group->slider()->maximum(), 85u);
    EXPECT_EQ(group->label()->parent(), panel) << "labels are siblings of the group";
    EXPECT_EQ(group->label()->text(), String("Gain"));
    EXPECT_EQ(group->unitLabel()->getName(), String("Gain Unit Label"));
    // Halfway along 0 to 85 is 42.5, which rounds up to 43.
    EXPECT_EQ(group->slider()->position(), 43u) << "0 in -10 ... 10 sits mid-track";
    EXPECT_EQ(group->slider()->readoutText(), String("0.0"));

    // A line break in the property splits it over two labels. The second is made when it is needed
    // and destroyed when the text has one line again, so a pointer to it must not be kept across a
    // change of the property.
    UI::setOwnProperty<String>(*group, "Label", String("Left\nRight"));
    EXPECT_EQ(group->label()->text(), String("Left"));
    ASSERT_NE(group->secondLabel(), nullptr);
    EXPECT_EQ(group->secondLabel()->getName(), String("Gain Second Label"));
    EXPECT_EQ(group->secondLabel()->text(), String("Right"));
    EXPECT_FALSE(group->secondLabel()->isEnabled());
    UI::setOwnProperty<String>(*group, "Label", String("One"));
    EXPECT_EQ(group->secondLabel(), nullptr);
    // Looked up by name in the parent, which shows that the label is gone and not merely forgotten
    // by the group.
    EXPECT_EQ(panel->childNamed("Gain Second Label"), nullptr);
}

// With one decimal, -0.04 rounds to zero and loses its sign, while -0.004 with two decimals keeps
// it. Ratio scales show values between 0 and 1 as a reciprocal in parentheses, 1 / 0.5 = 2.0, but
// leave zero and negative values as they are. Automatic decimals override the given number: one
// for 12, two for 0.5 and none for 0.
TEST_F(SimpleSliderGroupTest, ReadoutTexts) {
    struct Case {
        Scale scale;
        unsigned int decimals;
        bool autoDecimals;
        value_range<float> range;
        float value;
        const char* expected;
    } const cases[] = {
        {Scale::Linear, 1, false, {-1, 1}, -0.04f, "0.0"},
        {Scale::Linear, 2, false, {-1, 1}, -0.004f, "-0.00"},
        {Scale::RatioLinear, 1, false, {0.25f, 4}, 0.5f, "(2.0)"},
        {Scale::RatioLog, 1, false, {0.25f, 4}, 4.0f, "4.0"},
        {Scale::RatioLinear, 1, false, {-1, 4}, 0.0f, "0.0"},
        {Scale::RatioLinear, 1, false, {-1, 4}, -0.5f, "-0.5"},
        {Scale::Linear, 1, true, {-24, 24}, 12.0f, "12.0"},
        {Scale::Linear, 1, true, {-24, 24}, 0.5f, "0.50"},
        {Scale::Linear, 1, true, {-24, 24}, 0.0f, "0"},
        {Scale::Log, 0, false, {1, 1000}, 999.6f, "1000"},
    };
    // Pashto's separator is one character of two bytes.
    for (const std::string separator : {".", ",", "\u066B"}) {
        // The separator is global and is set before the group exists, so each readout of this pass
        // is formatted with it.
        String::setDecimalSeparatorForTesting(String(separator));
        for (const Case& c : cases) {
            std::string expected = c.expected;
            // The expected texts are written with a point and adapted here; those without one,
            // such as "1000", stay unchanged.
            if (const std::size_t point = expected.find('.'); point != std::string::npos)
                expected.replace(point, 1, separator);
            SCOPED_TRACE(expected);
            // Starting at the minimum, so that setting the value changes it.
            RecordingFloatParam param(c.range.min, c.range, "");
            UI::SimpleSliderGroup* group = makeGroup(param);
            // The properties come before the value, so that the readout made by the value change
            // already follows them.
            UI::setOwnProperty<Scale>(*group, "Scale Type", c.scale);
            UI::setOwnProperty<unsigned int>(*group, "Num Readout Decimals", c.decimals);
            UI::setOwnProperty<bool>(*group, "Auto-adjust Readout Decimals", c.autoDecimals);
            param.setValue(c.value);
            EXPECT_EQ(group->slider()->readoutText(), String(expected.c_str()));
            delete group;
        }
    }
}

TEST_F(SimpleSliderGroupTest, MinusInfinityFloorSitsAtPositionZero) {
    MinusInfinityParam param(-96.0f, Range{-96.0f, 0.0f}, "dB");
    UI::SimpleSliderGroup* group = makeGroup(param);
    EXPECT_EQ(group->slider()->readoutText(), String("-Inf"));
    EXPECT_EQ(group->slider()->position(), 0u);
    // Compared exactly: position 0 must give the floor itself and not a value that the curve
    // rounds close to it.
    EXPECT_EQ(group->positionToValue(0), -96.0f);

    // A decreasing key at the floor does nothing; an increasing one moves to
    // the value of position 1, without a gesture of its own.
    group->slider()->takeFocus();
    key(kArrowLeft);
    EXPECT_EQ(param.getValue(), -96.0f);
    param.log.clear();
    key(kArrowRight);
    keyUp(kArrowRight);
    EXPECT_EQ(param.getValue(), group->positionToValue(1));
    EXPECT_GT(param.getValue(), -96.0f);
    // One b for the whole hold: stepping off the floor happens inside the key's gesture.
    EXPECT_EQ(count(param.log, 'b'), 1);
    // Above the floor the readout is an ordinary number with one decimal.
    EXPECT_EQ(group->slider()->readoutText(), String("%1").arg(param.getValue(), 1));

    group->setMinimumEndValue(-96.0f, String(""));
    param.setValue(-96.0f);
    EXPECT_EQ(group->slider()->readoutText(), String("-96.0")) << "an empty end text shows the number";
}

TEST_F(SimpleSliderGroupTest, ReadoutDecimalsAbove25FreezeTheText) {
    RecordingFloatParam param(0.0f, Range{0.0f, 10.0f}, "");
    UI::SimpleSliderGroup* group = makeGroup(param);
    param.setValue(2.0f);
    // The parameter still takes 3.0 afterwards; the readout alone stays at the last text made
    // before the change.
    group->setReadoutDecimals(26);
    param.setValue(3.0f);
    EXPECT_EQ(group->slider()->readoutText(), String("2.0"));
}

TEST_F(SimpleSliderGroupTest, UndoTextUsesPrefixValueAndUnits) {
    RecordingFloatParam param(0.0f, Range{-96.0f, 0.0f}, "dB");
    UI::SimpleSliderGroup* group = makeGroup(param);
    // The undo text is formatted apart from the readout on the slider, so hiding that readout does
    // not empty it.
    group->setReadoutVisible(false);
    group->onValueTextEntered("-3");
    EXPECT_TRUE(undo.empty()) << "no UndoPrefix, nothing announced";
    UI::setOwnProperty<String>(*group, "UndoPrefix", String("Gain"));
    UI::setOwnProperty<String>(*group, "UndoUnits", String(" dB"));
    // The value is already -3 from the first entry, so a typed entry is announced even when it
    // changes nothing.
    group->onValueTextEntered("-3");
    EXPECT_EQ(undo, std::vector<String>{"Gain: -3.0 dB"});
}

TEST_F(SimpleSliderGroupTest, OnlyUserEditsEmitValueEdited) {
    RecordingFloatParam param(0.0f, Range{0.0f, 10.0f}, "");
    UI::SimpleSliderGroup* group = makeGroup(param);
    int edited = 0;
    group->valueEdited.connect([&] { ++edited; }, observer.trackableInternals());
    param.setValue(4.0f);
    EXPECT_EQ(group->slider()->readoutText(), String("4.0"));
    // Equal to the current value, so it is no edit. NaN is turned away as well and must not reach
    // the parameter.
    group->applyValue(4.0f);
    group->applyValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(edited, 0);
    EXPECT_EQ(param.getValue(), 4.0f);
    // The first real change made through the group, and so the first signal; the parameter's own
    // setValue(4) sent none.
    group->applyValue(5.0f);
    EXPECT_EQ(edited, 1);
}

TEST_F(SimpleSliderGroupTest, DisablingDimsLabelsAndGroup) {
    RecordingFloatParam param(0.0f, Range{0.0f, 10.0f}, "");
    UI::SimpleSliderGroup* group = makeGroup(param);
    group->setEnabled(false);
    // The labels are siblings of the group, so the group's own alpha does not reach them and they
    // are dimmed separately, to 90 against the group's 120.
    EXPECT_EQ(group->label()->ownAlpha(), 90);
    EXPECT_EQ(group->unitLabel()->ownAlpha(), 90);
    EXPECT_EQ(group->ownAlpha(), 120);
    EXPECT_FALSE(group->slider()->isEnabled());
    group->setEnabled(true);
    EXPECT_EQ(group->label()->ownAlpha(), 255);
    EXPECT_EQ(group->ownAlpha(), 255);
}

// With one readout decimal the last digit counts 0.1, and ten of those make a notch of 1.0.
// Control divides the step by ten, Shift multiplies it by ten, and both together cancel out. Each
// notch is a complete gesture of its own.
TEST_F(SimpleSliderGroupTest, WheelStepsTenUnitsOfTheLastDecimal) {
    struct Case {
        std::uint32_t flags;
        float expected;
    } const cases[] = {{0, 1.0f}, {kControl, 0.1f}, {kShift, 10.0f}, {kControl | kShift, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        RecordingFloatParam param(0.0f, Range{-100.0f, 100.0f}, "");
        UI::SimpleSliderGroup* group = makeGroup(param);
        wheel(*group, 120, c.flags);
        EXPECT_FLOAT_EQ(param.getValue(), c.expected);
        EXPECT_EQ(param.log.front(), 'b');
        EXPECT_EQ(count(param.log, 'b'), 1);
        EXPECT_EQ(count(param.log, 'e'), 1);
        delete group;
    }

    // Downwards from 1 the steps count in the reciprocal: 1, then 1/2, then 1/3. An equal step in
    // the value itself would reach zero at the first notch, outside the range.
    RecordingFloatParam ratio(1.0f, Range{0.1f, 10.0f}, "");
    UI::SimpleSliderGroup* group = makeGroup(ratio);
    UI::setOwnProperty<Scale>(*group, "Scale Type", Scale::RatioLinear);
    wheel(*group, -120);
    EXPECT_FLOAT_EQ(ratio.getValue(), 0.5f);
    wheel(*group, -120);
    EXPECT_NEAR(ratio.getValue(), 1.0f / 3.0f, 1e-6);
    ratio.setValue(0.5f);
    // An upward notch adds 1.0 to the value itself, so 0.5 becomes 1.5, where an arrow key goes
    // from 0.5 to 1.0.
    wheel(*group, 120);
    EXPECT_FLOAT_EQ(ratio.getValue(), 1.5f) << "above 1 the step is linear";

    group->wheelDisabled = true;
    wheel(*group, 120);
    EXPECT_FLOAT_EQ(ratio.getValue(), 1.5f);
}

// One press and two repeats make three steps of 1.0, written inside one gesture. The gesture stays
// open until the key is released, and that release sends the one undo text with the final value.
TEST_F(SimpleSliderGroupTest, KeyHoldIsOneGestureAndOneUndoText) {
    RecordingFloatParam param(0.0f, Range{-100.0f, 100.0f}, "");
    UI::SimpleSliderGroup* group = makeGroup(param);
    UI::setOwnProperty<String>(*group, "UndoPrefix", String("Gain"));
    group->slider()->takeFocus();
    key(kArrowRight);
    key(kArrowRight, 0, true);
    key(kArrowRight, 0, true);
    EXPECT_TRUE(group->keyGestureOpen());
    keyUp(kArrowRight);
    EXPECT_EQ(param.log, "b=1.000000=2.000000=3.000000e") << "the gesture opens before the first value";
    EXPECT_EQ(undo, std::vector<String>{"Gain: 3.0"});

    struct Case {
        std::uint32_t key;
        std::uint32_t modifiers;
        float from;
        float expected;
    } const steps[] = {
        {kArrowRight, kControl, 0.0f, 0.1f},
        {kArrowRight, kShift, 0.0f, 10.0f},
        {0x21, 0, 0.0f, 10.0f},
        {kHomeKey, 0, 5.0f, -100.0f},
        {kEndKey, 0, 5.0f, 100.0f},
        {kArrowRight, 0, 99.5f, 100.0f},
    };
    // Control and Shift scale the arrow step by a tenth and by ten, Home and End go to the ends of
    // the range, and a step that would pass the end stops there: 99.5 + 1 gives 100.
    for (const Case& c : steps) {
        SCOPED_TRACE(c.expected);
        param.setValue(c.from);
        key(c.key, c.modifiers);
        keyUp(c.key);
        EXPECT_FLOAT_EQ(param.getValue(), c.expected);
    }

    // A fixed delta replaces the step worked out from the decimals, and the modifiers no longer
    // scale it.
    UI::setOwnProperty<checked_value<float>>(*group, "Fixed Key Adjust Delta", checked_value<float>(0.25f));
    for (const std::uint32_t modifiers : {0u, kControl, kShift}) {
        param.setValue(0.0f);
        key(kArrowRight, modifiers);
        keyUp(kArrowRight);
        EXPECT_FLOAT_EQ(param.getValue(), 0.25f);
    }
}

// Below 1 a step of 1 is taken in the reciprocal, so 0.5, shown as (2.0), goes up to 1.0 and back
// down to 0.5. The third argument marks the second step as a repeat, which keeps both in one hold
// until onKeyReleased().
TEST_F(SimpleSliderGroupTest, RatioKeysStepOnAMirroredScale) {
    RecordingFloatParam param(0.5f, Range{0.1f, 10.0f}, "");
    UI::SimpleSliderGroup* group = makeGroup(param);
    UI::setOwnProperty<Scale>(*group, "Scale Type", Scale::RatioLinear);
    group->onKeyStep(true, 1u, false);
    EXPECT_FLOAT_EQ(param.getValue(), 1.0f);
    group->onKeyStep(false, 1u, true);
    EXPECT_FLOAT_EQ(param.getValue(), 0.5f);
    group->onKeyReleased();
}

// The positions are given out of order, yet the steps follow their size, 10, 30, 60. A further
// step at the last one stays there and does not wrap round to the first.
TEST_F(SimpleSliderGroupTest, KeysWalkTheSnapPositions) {
    RecordingFloatParam param(0.0f, Range{0.0f, 85.0f}, "");
    UI::SimpleSliderGroup* group = makeGroup(param);
    group->slider()->setSnapPositions({60, 10, 30});
    param.setValue(10.0f);
    group->onKeyStep(true, 1u, false);
    EXPECT_FLOAT_EQ(param.getValue(), 30.0f);
    group->onKeyStep(true, 1u, true);
    group->onKeyStep(true, 1u, true);
    EXPECT_FLOAT_EQ(param.getValue(), 60.0f) << "stops at the last";
    group->onKeyReleased();
}

TEST_F(SimpleSliderGroupTest, DragIsOneGestureAndAnnouncesOnlyAChange) {
    RecordingFloatParam param(0.0f, Range{0.0f, 85.0f}, "");
    UI::SimpleSliderGroup* group = makeGroup(param);
    UI::setOwnProperty<String>(*group, "UndoPrefix", String("Gain"));
    // A press off the thumb (at 0) jumps to the pointer, then drags.
    drag(*group, 50, 70);
    // The press alone writes 50, after the gesture has opened and before the pointer moves.
    EXPECT_EQ(param.log.substr(0, 4), "b=50");
    EXPECT_EQ(count(param.log, 'b'), 1);
    EXPECT_EQ(param.log.back(), 'e');
    EXPECT_FLOAT_EQ(param.getValue(), 70.0f);
    EXPECT_EQ(undo, std::vector<String>{"Gain: 70.0"});

    // Out and back to where it started: one gesture, nothing announced.
    undo.clear();
    // Cleared so that the counts below cover this second drag and not the first.
    param.log.clear();
    // Pressed on the thumb at 70, so nothing jumps. The value goes to 75 and back, and whether to
    // announce is decided on release by comparing with the value at the start.
    mouse(UITest::kLeftDown, pointFor(*group, 70), UITest::kLeftButton);
    moveTo(pointFor(*group, 75));
    moveTo(pointFor(*group, 70));
    releaseAt(pointFor(*group, 70));
    EXPECT_EQ(count(param.log, 'b'), 1);
    EXPECT_EQ(count(param.log, 'e'), 1);
    EXPECT_TRUE(undo.empty());

    // A double click resets and always announces.
    param.setValue(0.0f);
    undo.clear();
    // The parameter already holds its default 0, so the reset changes nothing and is announced all
    // the same.
    group->slider()->leftDoubleClick(UI::Point{70, 5}, 0);
    EXPECT_EQ(undo, std::vector<String>{"Gain: 0.0"});
}

// Goes through each scale type in both directions, with SliderScale as the reference: a thumb
// position must give the value of indexToValue(), and a value set on the parameter must put the
// thumb where valueToIndex() says.
TEST_F(SimpleSliderGroupTest, DragsMapThroughEveryScaleType) {
    const Scale scales[] = {Scale::Linear,     Scale::Log,      Scale::RatioLinear, Scale::RatioLog,
                            Scale::SquareRoot, Scale::CubeRoot, Scale::QuarticRoot, Scale::MirroredLog};
    for (const Scale scale : scales) {
        SCOPED_TRACE(static_cast<int>(scale));
        // The mirrored curve runs through 0 between two equal ends.
        const value_range<float> range =
            scale == Scale::MirroredLog ? value_range<float>{-4.0f, 4.0f} : value_range<float>{0.25f, 4.0f};
        RecordingFloatParam param(1.0f, range, "");
        UI::SimpleSliderGroup* group = makeGroup(param);
        UI::setOwnProperty<Scale>(*group, "Scale Type", scale);
        for (const unsigned int position : {5u, 40u, 80u}) {
            // What a drag step does: the thumb moves and the group maps it.
            group->slider()->setPosition(position);
            // The group keeps its values inside the parameter's range, so the curve's result is
            // clamped the same way before comparing.
            const float expected = std::clamp(
                SliderScale::indexToValue(scale, position, 50.0f, value_range<unsigned int>{0u, 85u}, range),
                range.min, range.max);
            EXPECT_FLOAT_EQ(param.getValue(), expected);
            // From the parameter side the thumb lands where the curve puts it.
            param.setValue(expected == range.min ? range.max : range.min);
            param.setValue(expected);
            EXPECT_EQ(
                group->slider()->position(),
                SliderScale::valueToIndex(scale, expected, 50.0f, value_range<unsigned int>{0u, 85u}, range));
        }
        delete group;
    }
}

// Both ranges give 0.5 per position. Position 5 is 2.5, which rounds to 3 and puts the thumb on 6;
// position 80 of the negative range is -2.5, which rounds to -3 and puts it on 79. Halves thus
// round away from zero, and the thumb follows the stored value, not the pointer.
TEST_F(SimpleSliderGroupTest, SnapToIntegerMovesTheThumbOntoTheSnappedValue) {
    struct Case {
        value_range<float> range;
        unsigned int position;
        float expected;
        unsigned int thumb;
    } const cases[] = {{{0.0f, 42.5f}, 5, 3.0f, 6}, {{-42.5f, 0.0f}, 80, -3.0f, 79}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        RecordingFloatParam param(c.range.min, c.range, "");
        UI::SimpleSliderGroup* group = makeGroup(param);
        UI::setOwnProperty<bool>(*group, "Snap To Integer", true);
        group->slider()->setPosition(c.position);
        EXPECT_FLOAT_EQ(param.getValue(), c.expected);
        EXPECT_EQ(group->slider()->position(), c.thumb);
        delete group;
    }
}

TEST_F(SimpleSliderGroupTest, ShiftClickSwapsWithTheValueBeforeTheLastPress) {
    RecordingFloatParam param(0.0f, Range{0.0f, 85.0f}, "");
    UI::SimpleSliderGroup* group = makeGroup(param);
    UI::setOwnProperty<String>(*group, "UndoPrefix", String("Gain"));
    // Lets a Shift press through to the group. The slider would otherwise take it as a press off
    // the thumb and jump to the pointer.
    group->slider()->setPassesShiftPresses(true);
    param.setValue(3.0f);
    // The press remembers 3 as the previous value and the drag leaves 7. Each Shift press then
    // exchanges the two.
    drag(*group, 3, 7);
    undo.clear();
    mouse(UITest::kLeftDown, centre(*group), UITest::kLeftButton | kShift);
    EXPECT_FLOAT_EQ(param.getValue(), 3.0f);
    mouse(UITest::kLeftDown, centre(*group), UITest::kLeftButton | kShift);
    EXPECT_FLOAT_EQ(param.getValue(), 7.0f);
    EXPECT_EQ(undo, (std::vector<String>{"Gain: 3.0", "Gain: 7.0"}));
}

// On ratio scales "(4)" and "-4" both mean 1/4, and "0" ends at the minimum through the clamp. On
// a range without positive values, a plain "6" is read as -6, so the minus sign may be left out;
// where the range reaches 6 it stays 6. Text that is no number, "nan" included, leaves the value
// alone.
TEST_F(SimpleSliderGroupTest, TypedValues) {
    struct Case {
        Scale scale;
        value_range<float> range;
        const char* text;
        float expected;
    } const cases[] = {
        {Scale::RatioLinear, {0.1f, 10.0f}, "(4)", 0.25f}, {Scale::RatioLog, {0.1f, 10.0f}, "-4", 0.25f},
        {Scale::RatioLinear, {0.5f, 10.0f}, "0", 0.5f},    {Scale::RatioLinear, {0.1f, 10.0f}, "abc", 2.0f},
        {Scale::Linear, {-96.0f, 0.0f}, "6", -6.0f},       {Scale::Linear, {-96.0f, 6.0f}, "6", 6.0f},
        {Scale::Linear, {-96.0f, 6.0f}, " 2.5 ", 2.5f},    {Scale::Linear, {-96.0f, 6.0f}, "nan", 2.0f},
        {Scale::Linear, {-96.0f, 6.0f}, "99", 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingFloatParam param(2.0f, c.range, "");
        UI::SimpleSliderGroup* group = makeGroup(param);
        UI::setOwnProperty<Scale>(*group, "Scale Type", c.scale);
        group->onValueTextEntered(c.text);
        EXPECT_FLOAT_EQ(param.getValue(), c.expected);
        delete group;
    }

    // Code takes the typed path too.
    RecordingFloatParam ratio(1.0f, Range{0.1f, 10.0f}, "");
    UI::SimpleSliderGroup* group = makeGroup(ratio);
    UI::setOwnProperty<Scale>(*group, "Scale Type", Scale::RatioLinear);
    // Read as a typed -4 would be on a ratio scale: 1/4.
    group->setValue(-4.0f);
    EXPECT_FLOAT_EQ(ratio.getValue(), 0.25f);

    MinusInfinityParam floor(0.0f, Range{-96.0f, 0.0f}, "");
    UI::SimpleSliderGroup* gain = makeGroup(floor);
    // Neither the blanks nor the case matter; the text stands for the parameter's minimum.
    gain->onValueTextEntered(" -INF ");
    EXPECT_EQ(floor.getValue(), -96.0f);
    // Typed entry also remembers the value it replaced.
    EXPECT_FLOAT_EQ(gain->previousValue(), 0.0f);
}

TEST_F(SimpleSliderGroupTest, ContextMenuCopiesPastesAndEdits) {
    RecordingFloatParam param(0.5f, Range{0.0f, 20.0f}, "");
    UI::SimpleSliderGroup* group = makeGroup(param);
    // Without a shared menu the press is passed on, so the caller sees false and may handle it
    // itself.
    EXPECT_FALSE(mouse(kRightPress, centre(*group))) << "no shared menu: not handled";
    installMenu();

    // The entries are put together at each right press from the clipboard's content, so the index
    // of Edit depends on whether Paste is there: 1 without it, 2 with it.
    ASSERT_TRUE(mouse(kRightPress, centre(*group)));
    ASSERT_EQ(menu->itemCount(), 2u) << "Copy and Edit: nothing to paste yet";
    choose(0);
    std::vector<std::uint8_t> bytes;
    Util::Clipboard::getData(0, group->clipboardFormat(), bytes, 10000);
    // The payload is the float 0.5, 0x3F000000, with its lowest byte first.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x3F}));
    EXPECT_EQ(Util::Clipboard::getText(0, 1000), String("0.50000"));

    // Text alone, without a payload in the group's own format, is enough for Paste.
    Util::Clipboard::setData(0, {}, {}, String("12.5"));
    param.log.clear();
    mouse(kRightPress, centre(*group));
    ASSERT_EQ(menu->itemCount(), 3u);
    choose(1);
    EXPECT_EQ(param.log, "b=12.500000e");
    // Paste remembers the value it replaces, as a drag does.
    EXPECT_FLOAT_EQ(group->previousValue(), 0.5f);

    Util::Clipboard::setData(0, {}, {}, String("99"));
    mouse(kRightPress, centre(*group));
    choose(1);
    EXPECT_FLOAT_EQ(param.getValue(), 20.0f) << "the parameter clamps a pasted value";

    // The reply is queued before Edit is chosen, because the entry takes it as soon as it opens.
    entry->replies = {"7"};
    mouse(kRightPress, centre(*group));
    choose(2);
    EXPECT_FLOAT_EQ(param.getValue(), 7.0f);
    ASSERT_EQ(entry->opened.size(), 1u);
    // The entry starts with the readout's text, here the 20 left by the clamped paste.
    EXPECT_EQ(entry->opened[0].text, String("20.0"));

    group->copyPasteEnabled = false;
    group->editEnabled = false;
    // With both features off the press still counts as handled, but no menu is shown.
    EXPECT_TRUE(mouse(kRightPress, centre(*group)));
    EXPECT_FALSE(menu->isVisible());

    // While another window holds the capture nothing opens.
    group->editEnabled = true;
    // The panel takes the capture, and the handler is then called directly, since a mouse event
    // through the frame would go to the capturing window.
    frame().setMouseCapture(panel);
    EXPECT_TRUE(group->rightButtonDown(UI::Point{50, 10}, 0));
    EXPECT_FALSE(menu->isVisible());
    frame().releaseMouseCapture();
}

// Built with noSlider, the group has a null slider(). Each call below reaches code that would use
// it, so the test passes by not crashing as much as by its checks.
TEST_F(SimpleSliderGroupTest, WithoutASliderEverySliderStepIsSkipped) {
    RecordingFloatParam param(-50.0f, Range{-96.0f, 0.0f}, "");
    UI::SimpleSliderGroup* group = makeGroup(param, 0, true);
    installMenu();
    EXPECT_EQ(group->slider(), nullptr);
    EXPECT_NE(group->width(), 100) << "keeps its size";
    // With no track to map onto, the position is 0; a negative number converted to unsigned would
    // come out huge.
    EXPECT_EQ(group->valueToPosition(-50.0f), 0u) << "a negative minimum is 0, not a wrapped unsigned";
    group->hide();
    group->show();
    group->setEnabled(false);
    group->setEnabled(true);
    UI::setOwnProperty<unsigned int>(*group, "Alpha", 100u);
    // Not handled even though a shared menu is installed.
    EXPECT_FALSE(group->rightButtonDown(UI::Point{0, 0}, 0));
    group->onKeyStep(true, 1u, false);
    group->onKeyReleased();
    group->onSliderFineDragged(3, 2);
    // Typed entry needs no slider and is the one call here that writes a value.
    group->onValueTextEntered("-6");
    group->setGeometry(0, 0, 100, 21);
    EXPECT_EQ(param.getValue(), -6.0f);
    // Exactly one gesture: the key step, the release and the fine drag before it wrote nothing.
    EXPECT_EQ(param.log, "b=-6.000000e");
}

TEST_F(SimpleSliderGroupTest, LabelOffsetsTheSheetGivesPlaceTheLabelsFromTheStart) {
    RecordingFloatParam param(-6.0f, Range{-96.0f, 0.0f}, "");
    UI::SimpleSliderGroup* plain = makeGroup(param);
    // Copied before the plain group is deleted, as the reference for where the labels go without
    // offsets.
    const UI::Rect plainLabel = plain->label()->rect();
    const UI::Rect plainUnit = plain->unitLabel()->rect();
    delete plain;

    // Loaded before the second group is made, so that the offsets are already there when it first
    // places its labels. They are set for the class "Window" and still reach the group.
    ASSERT_TRUE(canvas->styleSheet()->load(String(R"({"Classes": [{"ClassName": "Window", "Properties": [
                     {"PropertyName": "Label X Offset", "PropertyType": "Int", "Value": 9},
                     {"PropertyName": "Unit Label Y Offset", "PropertyType": "Int", "Value": -2}]}]})"),
                                           canvas->propertySerialization()));
    UI::SimpleSliderGroup* styled = makeGroup(param);
    EXPECT_EQ(styled->label()->rect().left, plainLabel.left + 9);
    EXPECT_EQ(styled->unitLabel()->rect().top, plainUnit.top - 2);
    // Setting the offsets to zero is a change, not the value already held.
    styled->setLabelOffset(0, 0);
    // Zero must be stored over the sheet's 9. If it were taken for an unchanged default, the label
    // would stay shifted.
    EXPECT_EQ(styled->getProperty<int>("Label X Offset").value, 0);
    EXPECT_EQ(styled->label()->rect().left, plainLabel.left);
}

} // namespace
