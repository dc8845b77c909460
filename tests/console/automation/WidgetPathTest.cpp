/*
 * Checks how a path such as "Outer|Button" is resolved to a widget. The fixture builds one small
 * tree of windows, and the tests run WidgetPath::find on its canvas. They compare the widget found
 * and its hierarchy text, which runs the other way from the path: the widget first, its outermost
 * window last.
 */
#include "console/automation/WidgetPath.h"

#include "Canvas/UI/CanvasFixture.h"
#include "Canvas/UI/Frame.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Two top-level windows of the main frame:
//   Outer > Panel > Button, Outer > Panel > Box > Label
//   Other > Button
class WidgetPathTest : public UITest::CanvasFixture {
protected:
    WidgetPathTest() {
        // A parent is made before its children, because make takes the parent's pointer. Two
        // widgets share the name Button, so a bare "Button" is ambiguous; the first case below
        // expects the one under Outer.
        outer = make("Outer", nullptr, UI::Rect(0, 99, 0, 99));
        panel = make("Panel", outer, UI::Rect(0, 49, 0, 49));
        button = make("Button", panel, UI::Rect(0, 9, 0, 9));
        box = make("Box", panel, UI::Rect(10, 19, 0, 9));
        label = make("Label", box, UI::Rect(0, 4, 0, 4));
        other = make("Other", nullptr, UI::Rect(100, 149, 0, 49));
        otherButton = make("Button", other, UI::Rect(0, 9, 0, 9));
    }

public:
    // Public because the case table forms pointers such as &WidgetPathTest::button inside classes
    // derived from this one, which the language refuses for protected members.
    UI::Window* outer;
    UI::Window* panel;
    UI::Window* button;
    UI::Window* box;
    UI::Window* label;
    UI::Window* other;
    UI::Window* otherButton;
};

TEST_F(WidgetPathTest, NamesFromAnOuterWindowDownFindTheFirstWidgetInTreeOrder) {
    const std::string frameName = frame().descriptiveName().toStdString();
    struct Case {
        const char* path;
        UI::Window* WidgetPathTest::*widget;
        const char* hierarchy;
    };
    const Case cases[] = {
        {"Button", &WidgetPathTest::button, "Button|Panel|Outer"},
        {"Outer|Button", &WidgetPathTest::button, "Button|Panel|Outer"},
        {"Other|Button", &WidgetPathTest::otherButton, "Button|Other"},
        {"Outer|Label", &WidgetPathTest::label, "Label|Box|Panel|Outer"},
        {"Panel|Box|Label", &WidgetPathTest::label, "Label|Box|Panel|Outer"},
        {"Outer", &WidgetPathTest::outer, "Outer"},
        {"Panel|Button", &WidgetPathTest::button, "Button|Panel|Outer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const TestAutomation::WidgetPath found = TestAutomation::WidgetPath::find(*canvas, c.path);
        EXPECT_EQ(found.widget, this->*c.widget);
        EXPECT_EQ(found.frame, &frame());
        EXPECT_EQ(found.hierarchy().toStdString(), std::string(c.hierarchy) + "[" + frameName + "]");
    }
}

TEST_F(WidgetPathTest, APathNoWindowCompletesFindsNothing) {
    // The names exist in most of these paths but not in that relation: "Button|Outer" is upside
    // down, Label lies under Outer and not Other, and Button is a sibling of Box.
    for (const char* path :
         {"NoSuch", "", "Button|Outer", "Outer|Panel|Button|Extra", "Other|Label", "Box|Button"}) {
        SCOPED_TRACE(path);
        const TestAutomation::WidgetPath found = TestAutomation::WidgetPath::find(*canvas, path);
        EXPECT_EQ(found.widget, nullptr);
        EXPECT_EQ(found.hierarchy(), "");
    }
}

} // namespace
