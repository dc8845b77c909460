#include "Canvas/UI/TestAutomation.h"

#include <gtest/gtest.h>

namespace {

// Without a server every hook is the "off" case: nothing turns automation
// on, and the instrumented texts pass through unchanged.
TEST(TestAutomationHooks, OffTheyChangeNothing) {
    TestAutomation::enable("PLG:De 6 Redariz");
    EXPECT_FALSE(TestAutomation::isEnabled());
    TestAutomation::setCanvas(nullptr);
    TestAutomation::setMainPluginWindow(nullptr);
    TestAutomation::tick();
    TestAutomation::reportKeyEvent(0, 65, true);
    TestAutomation::reportMouseEvent(0, UI::Point{3, 4}, 1, true, nullptr);
    TestAutomation::reportDialogShown("Caption", "Text");
    TestAutomation::passNamedValue("Show", "Title", "Name");
    EXPECT_FALSE(TestAutomation::isEnabled());

    for (const String& text : {String("InLineEdit"), String(""), String(), String("100 %1")}) {
        const String passed = TestAutomation::passText("DLOG Dismissed", text, 0);
        EXPECT_EQ(passed, text);
        EXPECT_EQ(passed.isNull(), text.isNull());
    }
}

} // namespace
