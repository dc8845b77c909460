#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/CheckBox.h"
#include "Canvas/UI/Widgets/OnOffButton.h"
#include "Canvas/UI/Widgets/RadioButton.h"
#include "Canvas/UI/Widgets/SimplePushButton.h"
#include "Canvas/UI/Widgets/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class WidgetAccessibilityTest : public WidgetTest::WidgetFixture {};

// What each widget tells assistive technology about itself: its type text
// and its value text.
TEST_F(WidgetAccessibilityTest, TypeAndValueTexts) {
    struct Case {
        std::function<UI::Window*()> make;
        const char* type;
        const char* value;
        bool ignored;
    };
    const Case cases[] = {
        {[&] { return new UI::Text(frame(), nullptr, "Status Label", "Connected"); }, "Text", "Connected",
         false},
        {[&] { return new UI::SimplePushButton(frame(), nullptr, "Apply PushButton", "Apply", ""); },
         "PushButton", "Apply", false},
        {[&] {
             auto* box = new UI::CheckBox(frame(), nullptr, "Mute", "Mute");
             box->setChecked(true);
             return box;
         },
         "CheckBox", "1", false},
        {[&] { return new UI::CheckBox(frame(), nullptr, "Solo", "Solo"); }, "CheckBox", "0", false},
        {[&] { return new UI::RadioButton(frame(), nullptr, "Mode", "Stereo"); }, "RadioButton", "", false},
        {[&] { return new UI::OnOffButton(frame(), nullptr, "Bypass Button"); }, "Button", "Bypass Button",
         false},
    };
    for (const Case& c : cases) {
        UI::Window* window = c.make();
        EXPECT_EQ(window->accessibleTypeName(), String(c.type)) << c.type;
        EXPECT_EQ(window->accessibleValue(), String(c.value)) << c.type;
        EXPECT_EQ(window->accessibilityIgnored(), c.ignored) << c.type;
        delete window;
    }
}

} // namespace
