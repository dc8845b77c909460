/*
 * These tests check how window properties get their values and what the window does when they
 * change. Values arrive from a JSON style sheet, from setters, by property name, or from a boolean
 * parameter bound by its key path. The tests compare the property with the state derived from it,
 * such as the drawn alpha, the colour cache, the cursor shown or the enabled flag. Style sheets
 * are loaded before the windows they style are made.
 */
#include "CanvasFixture.h"

#include "Canvas/UI/Cursor.h"
#include "Canvas/UI/Window.h"

#include "params/BoolParamMemory.h"
#include "params/KeyValueCoding.h"
#include "params/PropertySerialization.h"
#include "params/StyleSheet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <map>

using UITest::RecordingWindow;

namespace {

// A window class of its own style class, as widgets add theirs.
class StyledWindow : public RecordingWindow {
public:
    // The base class is complete before the style class is added, so the window first takes the
    // styles of its base classes and is then restyled.
    StyledWindow(UI::Frame& frame, const String& className, std::vector<std::string>& log)
        : RecordingWindow(frame, nullptr, "Styled", log) {
        addStyleClass(className);
    }
};

// Parameters reachable by key, like the DSP set the canvas stores under
// "dsp".
class ParamTable : public Controller::KeyValueCoding {
public:
    // A missing key gives an empty value and not an error, which is how a path to nowhere shows
    // itself.
    boost::any valueForKey(const String& key) override {
        const auto it = values.find(key);
        return it == values.end() ? boost::any() : it->second;
    }
    std::map<String, boost::any> values;
};

class WindowPropertiesTest : public UITest::CanvasFixture {
protected:
    // Takes one or more results of entry(), joined by commas. A failed assertion ends only this
    // helper, and the test itself goes on.
    void loadStyles(const std::string& classes) {
        const String json = String("{\"Classes\":[") + String(classes) + "]}";
        ASSERT_TRUE(canvas->styleSheet()->load(json, canvas->propertySerialization()));
    }
    // The value is written as a JSON string whatever its type, and the type name decides how it is
    // read. Nothing is escaped, so the arguments must not contain quotes or backslashes.
    static std::string entry(const std::string& className, const std::string& property,
                             const std::string& type, const std::string& value) {
        return "{\"ClassName\":\"" + className + "\",\"Properties\":[{\"PropertyName\":\"" + property +
               "\",\"PropertyType\":\"" + type + "\",\"Value\":\"" + value + "\"}]}";
    }
    // Sets a property by its name and passes the value in a boost::any, which keeps the exact type
    // given. Callers therefore pass a String or a checked_value and not a plain literal or
    // rectangle.
    static void set(UI::Window& window, const String& name, const boost::any& value) {
        Util::PropertyHolder::Entry* found = window.findProperty(name);
        ASSERT_NE(found, nullptr);
        ASSERT_TRUE(Util::PropertyHolder::setPropertyValue(found->second, value));
    }
};

TEST_F(WindowPropertiesTest, AStyleColourBecomesThePropertyButTheCacheWaitsForAChange) {
    loadStyles(entry("Window", "Color", "Color", "112233"));
    auto* window = make("W", nullptr, UI::Rect(0, 9, 0, 9));
    EXPECT_EQ(window->color(), 0xFF112233u);
    // The style has reached the property, but the cache still holds the frame's default colour,
    // because no change handler has run for it.
    EXPECT_EQ(window->colorCache(), frame().defaultColors()[2]);

    log.clear();
    window->setColor(0xFF445566u);
    // Setting the same colour again is no change, so the handler is counted once.
    window->setColor(0xFF445566u);
    EXPECT_EQ(window->colorCache(), 0xFF445566u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "W colorChanged"), 1);
    delete window;
}

TEST_F(WindowPropertiesTest, TheAlphaPropertyDrawsOnlyTheWindowItself) {
    loadStyles(entry("Window", "Alpha", "UInt", "200"));
    auto* parent = make("P", nullptr, UI::Rect(0, 99, 0, 99));
    auto* child = make("C", parent, UI::Rect(0, 9, 0, 9));
    // The style value is the property's, but the window is drawn at full
    // alpha until the property next changes.
    EXPECT_EQ(parent->getProperty<unsigned int>("Alpha").value, 200u);
    EXPECT_EQ(parent->drawAlpha(), 255);

    parent->setAlphaProperty(128);
    // Only the parent's own drawing becomes translucent. The alpha passed down stays at 255, so
    // the child is drawn in full.
    EXPECT_EQ(parent->drawAlpha(), 128);
    EXPECT_EQ(parent->inheritedAlpha(), 255);
    EXPECT_EQ(child->drawAlpha(), 255);
    delete parent;
}

TEST_F(WindowPropertiesTest, StyleLookupsSearchTheMostDerivedClassFirstAndSkipMistypedEntries) {
    loadStyles(entry("Window", "Alpha", "UInt", "200") + "," + entry("CanvasText", "Alpha", "UInt", "100") +
               "," + entry("Mistyped", "Alpha", "Bool", "true") + "," +
               entry("window", "ToolTip", "String", "lower"));
    auto* plain = make("Plain", nullptr, UI::Rect(0, 9, 0, 9));
    auto* text = new StyledWindow(frame(), "CanvasText", log);
    auto* mistyped = new StyledWindow(frame(), "Mistyped", log);

    EXPECT_EQ(plain->styleUnsigned("Alpha"), checked_value<std::uint32_t>(200));
    EXPECT_EQ(text->styleUnsigned("Alpha"), checked_value<std::uint32_t>(100));
    // The "Mistyped" entry is a Bool and cannot answer a request for an unsigned value, so the
    // search goes on to "Window" and finds 200.
    EXPECT_EQ(mistyped->styleUnsigned("Alpha"), checked_value<std::uint32_t>(200));
    // Class names compare byte for byte.
    EXPECT_FALSE(plain->styleString("ToolTip").valid);
    EXPECT_EQ(plain->getProperty<String>("ToolTip").value, "");

    // A class added after the properties exist restyles them, and their
    // change handlers run.
    EXPECT_EQ(text->getProperty<unsigned int>("Alpha").value, 100u);
    // The alpha was 200 from "Window" and became 100 when "CanvasText" was added. That counts as a
    // change, so the drawn alpha follows, unlike a style value present from the beginning.
    EXPECT_EQ(text->drawAlpha(), 100);
    delete plain;
    delete text;
    delete mistyped;
}

TEST_F(WindowPropertiesTest, ATextSetByNameNoLongerFollowsItsStyle) {
    loadStyles(entry("Later", "ToolTip", "String", "styled"));
    auto* window = make("W", nullptr, UI::Rect(0, 9, 0, 9));
    EXPECT_TRUE(window->setStringByName("ToolTip", "mine"));
    EXPECT_FALSE(window->setStringByName("No Such Property", "x"));
    // "Alpha" exists but holds a number, so setting it as a string is refused just like an unknown
    // name.
    EXPECT_FALSE(window->setStringByName("Alpha", "x"));
    // This class has a style for "ToolTip", which would replace the text if it had not been set
    // explicitly.
    window->addStyleClass("Later");
    EXPECT_EQ(window->toolTipText(), "mine");
    delete window;
}

TEST_F(WindowPropertiesTest, HelpKeyAndFocusRectFollowTheirProperties) {
    auto* parent = make("P", nullptr, UI::Rect(20, 99, 30, 99));
    auto* window = make("W", parent, UI::Rect(5, 14, 5, 14));
    EXPECT_FALSE(window->helpLayoutKey().valid);
    set(*window, "HelpLayoutKey", String("Help_Gain"));
    EXPECT_EQ(window->helpLayoutKey(), checked_value<String>(String("Help_Gain")));

    // The rectangle is in frame coordinates: the parent's origin (20, 30) plus the window's 5 to
    // 14 gives 25 to 34 and 35 to 44.
    EXPECT_EQ(window->focusRect(), UI::Rect(25, 34, 35, 44));
    set(*window, "Focus Rect Override", checked_value<UI::Rect>(UI::Rect(-2, 11, -2, 11)));
    // The override is relative to the window's own origin at (25, 35), so -2 to 11 becomes 23 to
    // 36 across and 33 to 46 down.
    EXPECT_EQ(window->focusRect(), UI::Rect(23, 36, 33, 46));
    delete parent;
}

// An invalid shape means that the text must not convert at all.
struct CursorText {
    const char* text;
    checked_value<int> shape;
};

class CursorTextTest : public WindowPropertiesTest, public ::testing::WithParamInterface<CursorText> {};

TEST_P(CursorTextTest, CursorNamesConvertWithoutRegardToCaseButExactly) {
    auto* window = make("W", nullptr, UI::Rect(0, 9, 0, 9)); // registers the enumeration
    const boost::any value = canvas->propertySerialization().deserializeValue("Cursor", GetParam().text);
    // The pointer form of any_cast gives null for an empty value or another type instead of
    // throwing, so a failed conversion can be compared directly.
    const UI::Cursor::CursorShape* shape = boost::any_cast<UI::Cursor::CursorShape>(&value);
    EXPECT_EQ(shape != nullptr, GetParam().shape.valid);
    if (shape) {
        EXPECT_EQ(*shape, GetParam().shape.value);
    }
    delete window;
}

// Case is ignored, but a trailing space or an empty text is refused.
INSTANTIATE_TEST_SUITE_P(Names, CursorTextTest,
                         ::testing::Values(CursorText{"arrow", 0}, CursorText{"ARROW", 0},
                                           CursorText{"Arrow", 0}, CursorText{"Arrow ", {}},
                                           CursorText{"magic wand", 20}, CursorText{"Custom", 21},
                                           CursorText{"", {}}));

TEST_F(WindowPropertiesTest, ShapesOutsideTheTableHaveNoTextAndMakeTheArrow) {
    auto* window = make("W", nullptr, UI::Rect(0, 9, 0, 9));
    const Util::PropertySerialization& types = canvas->propertySerialization();
    EXPECT_EQ(types.serializeValue("Cursor", UI::Cursor::HandGrabClosed),
              checked_value<String>("Hand Grab Closed"));
    // 22 is one past Custom, the last shape with a name at 21, and -1 lies before the first.
    EXPECT_FALSE(types.serializeValue("Cursor", static_cast<UI::Cursor::CursorShape>(22)).valid);
    EXPECT_FALSE(types.serializeValue("Cursor", static_cast<UI::Cursor::CursorShape>(-1)).valid);
    EXPECT_EQ(UI::Cursor(static_cast<UI::Cursor::CursorShape>(22)).shape(), UI::Cursor::Arrow);
    EXPECT_EQ(types.enumValueNames("Cursor"), UI::Cursor::shapeNames());
    delete window;
}

TEST_F(WindowPropertiesTest, CustomCursorsAreEqualOnlyWithTheSameName) {
    UI::Cursor a(UI::Cursor::Custom);
    UI::Cursor b(UI::Cursor::Custom);
    a.setName("pen");
    b.setName("pen");
    EXPECT_EQ(a, b);
    b.setName("brush");
    EXPECT_NE(a, b);
    UI::Cursor hand1(UI::Cursor::Hand);
    UI::Cursor hand2(UI::Cursor::Hand);
    hand2.setName("ignored");
    // The name counts only for custom cursors; two hands are equal even if one has a name.
    EXPECT_EQ(hand1, hand2);
}

TEST_F(WindowPropertiesTest, TheCursorPropertyShowsItsShapeWhileThePointerIsOverTheWindow) {
    // With the client area at (100, 100), the window covers 110 to 129 on the screen in both
    // directions. The pointer at 150 is outside and at 115 inside.
    platform->clientOrigins[host->nativeWindow()] = UI::Point{100, 100};
    auto* window = make("W", nullptr, UI::Rect(10, 29, 10, 29));

    platform->pointer = UI::Point{100 + 50, 100 + 50}; // outside
    set(*window, "Cursor", UI::Cursor::Hand);
    // The property is stored even though the pointer is elsewhere, but the platform is not asked
    // to show anything.
    EXPECT_TRUE(window->cursorSet());
    EXPECT_TRUE(platform->cursorsShown.empty());

    platform->pointer = UI::Point{100 + 15, 100 + 15}; // inside
    set(*window, "Cursor", UI::Cursor::Cross);
    ASSERT_EQ(platform->cursorsShown.size(), 1u);
    EXPECT_EQ(platform->cursorsShown.back().shape(), UI::Cursor::Cross);
    EXPECT_EQ(window->currentCursor().shape(), UI::Cursor::Cross);
    delete window;
}

class EnableBindingTest : public WindowPropertiesTest {
protected:
    EnableBindingTest() {
        // The cast matters: boost::any remembers the exact type, so the pointer must be stored as
        // the BoolParam* that a reader asks for. "Level" holds a plain float to serve as a path
        // that leads to no switch.
        params.values["Bypass"] = static_cast<Controller::BoolParam*>(&bypass);
        params.values["Mute"] = static_cast<Controller::BoolParam*>(&mute);
        params.values["Level"] = 3.0f;
        canvas->setValueForKey("params", static_cast<Controller::KeyValueCoding*>(&params));
        window = make("W", nullptr, UI::Rect(0, 9, 0, 9));
    }
    // The window goes first, while the parameters it may be bound to are still alive; they are
    // members and are destroyed after this body.
    ~EnableBindingTest() override { delete window; }

    Controller::BoolParamMemory bypass{true};
    Controller::BoolParamMemory mute{true};
    ParamTable params;
    RecordingWindow* window = nullptr;
};

TEST_F(EnableBindingTest, TheWindowFollowsTheBoundParameterAndItsInversion) {
    bypass.setValue(false);
    set(*window, "Enable/Disable Controller", String("params.Bypass"));
    EXPECT_FALSE(window->isEnabled());
    bypass.setValue(true);
    EXPECT_TRUE(window->isEnabled());
    set(*window, "Invert Enable/Disable Controller", true);
    EXPECT_FALSE(window->isEnabled());
    bypass.setValue(false);
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(EnableBindingTest, NamingAnotherParameterEndsTheEarlierBinding) {
    set(*window, "Enable/Disable Controller", String("params.Bypass"));
    set(*window, "Enable/Disable Controller", String("params.Mute"));
    // The window now follows "Mute", which is still true, so the old parameter has no effect.
    bypass.setValue(false);
    EXPECT_TRUE(window->isEnabled());
    mute.setValue(false);
    EXPECT_FALSE(window->isEnabled());

    // A path that leads to no switch unbinds as well and leaves the state.
    set(*window, "Enable/Disable Controller", String("params.Level"));
    // If the binding to "Mute" were still there, this would enable the window again.
    mute.setValue(true);
    EXPECT_FALSE(window->isEnabled());
    set(*window, "Enable/Disable Controller", String("params.Missing.Deeper"));
    EXPECT_FALSE(window->isEnabled());
}

TEST_F(EnableBindingTest, AParameterThatDiesFirstLeavesNoBindingBehind) {
    auto* temporary = new Controller::BoolParamMemory(false);
    params.values["Temporary"] = static_cast<Controller::BoolParam*>(temporary);
    set(*window, "Enable/Disable Controller", String("params.Temporary"));
    EXPECT_FALSE(window->isEnabled());
    // The parameter dies while the window is still bound to it. Its key is then erased, so that no
    // lookup can find the dead pointer.
    delete temporary;
    params.values.erase("Temporary");
    set(*window, "Invert Enable/Disable Controller", true);
    // Inverting a parameter that was last false would enable the window. It stays disabled, which
    // shows that nothing is bound any more.
    EXPECT_FALSE(window->isEnabled());
}

} // namespace
