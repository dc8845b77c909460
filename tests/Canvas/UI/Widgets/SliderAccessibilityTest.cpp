/*
 * Checks what a slider and a slider group tell an accessibility client, and what they accept from
 * it. The first test builds a control, reads its name, value, range, role and action, and deletes
 * it before the next one is built. The second goes the other way: it passes text in, then looks at
 * the resulting position or parameter value and counts the change signals. The groups work on one
 * recording parameter held by the fixture, so a value set through a group can be read back there.
 */
#include "RecordingParams.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/values/SimpleSliderGroup.h"
#include "Canvas/UI/Widgets/values/Slider.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class SliderAccessibilityTest : public WidgetTest::WidgetFixture {
protected:
    SliderAccessibilityTest() {
        panel = new UI::Window(frame(), nullptr, "Panel");
        panel->setGeometry(0, 0, 200, 100);
    }

    UI::Window* panel = nullptr;
    // 0.26 has two decimals on purpose for the reading test: the group reports its value rounded
    // to one, as 0.3, while the range ends keep six.
    WidgetTest::RecordingFloatParam param{0.26f, value_range<float>{-96.0f, 12.0f}, "dB"};
};

TEST_F(SliderAccessibilityTest, WhatAClientReads) {
    struct Case {
        const char* what;
        // The factory runs inside the loop, so the controls under test exist one at a time.
        std::function<UI::Window*()> make;
        const char* name;
        const char* value;
        const char* minimum;
        const char* maximum;
        const char* type;
    };
    const Case cases[] = {
        {"slider",
         [&] {
             auto* slider = new UI::Slider(frame(), panel, "Volume slider", 0);
             // The range is the width less 15 pixels for the thumb: 215 - 15 = 200, the maximum
             // expected below.
             slider->setGeometry(0, 0, 215, 20);
             slider->setPosition(12);
             return slider;
         },
         "Volume", "12", "0", "200", "Slider"},
        {"group without a label",
         [&] {
             // With an empty label the name comes from the window name without its type word: "Mix
             // SliderGroup" gives "Mix". The next case has the same window name, but its label
             // wins.
             auto* group = new UI::SimpleSliderGroup(frame(), panel, "Mix SliderGroup", "", 0, &param);
             return group;
         },
         "Mix", "0.3", "-96.000000", "12.000000", "SliderGroup"},
        {"group with a label",
         [&] { return new UI::SimpleSliderGroup(frame(), panel, "Mix SliderGroup", "Dry/Wet", 0, &param); },
         "Dry/Wet", "0.3", "-96.000000", "12.000000", "SliderGroup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UI::Window* window = c.make();
        EXPECT_FALSE(window->accessibilityIgnored()) << "a control is a leaf";
        EXPECT_EQ(window->accessibleName(), String(c.name));
        // The fallback differs from the expected texts, so a control that reports no value at all
        // fails here.
        EXPECT_EQ(window->accessibleCurrentValue().value_or(String("none")), String(c.value));
        EXPECT_EQ(window->accessibleRangeMinimum(), String(c.minimum));
        EXPECT_EQ(window->accessibleRangeMaximum(), String(c.maximum));
        EXPECT_EQ(window->accessibleTypeName(), String(c.type));
        EXPECT_EQ(window->accessibleRole(), UI::Accessible::RoleSlider);
        EXPECT_EQ(window->accessibleKeyboardShortcut().value_or(String()), String("Enter"));
        EXPECT_EQ(window->accessibleDefaultAction().value_or(String()), String("Edit"));
        delete window;
    }
}

TEST_F(SliderAccessibilityTest, ClientsSetValuesFromText) {
    auto* slider = new UI::Slider(frame(), panel, "Volume Slider", 0);
    slider->setGeometry(0, 0, 100, 20);
    int fired = 0;
    slider->connectAccessibleValueChanged([&] { ++fired; }, observer.trackableInternals());
    // Refused text must not fire the signal either; the count of 1 after the next call covers
    // both.
    EXPECT_FALSE(slider->setAccessibleValueFromText("abc"));
    EXPECT_TRUE(slider->setAccessibleValueFromText("12"));
    EXPECT_EQ(slider->position(), 12u);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(slider->setAccessibleValueFromText("12"));
    EXPECT_EQ(fired, 2) << "the position signal fires once per set, changed or not";

    auto* group = new UI::SimpleSliderGroup(frame(), panel, "Gain", "Gain", 0, &param);
    int changes = 0;
    group->connectAccessibleValueChanged([&] { ++changes; }, observer.trackableInternals());
    EXPECT_FALSE(group->setAccessibleValueFromText("loud"));
    // "nan" can parse as a floating-point number, yet it has no place between -96 and 12, so it is
    // refused like a word.
    EXPECT_FALSE(group->setAccessibleValueFromText("nan"));
    EXPECT_TRUE(group->setAccessibleValueFromText("-6"));
    EXPECT_FLOAT_EQ(param.getValue(), -6.0f);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(group->slider()->accessibleFocusTarget(), group)
        << "the focused slider is reported as its group";
}

} // namespace
