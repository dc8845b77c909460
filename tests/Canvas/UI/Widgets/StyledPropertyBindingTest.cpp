/*
 * Declares properties on a window with UI::bindStyledProperty and UI::watchStyledProperty and
 * checks where the start value comes from and when the handlers run. A binding takes the style
 * sheet's value, or else the fallback, stores it in a field and follows later changes; a watch has
 * no field and hands changes to a handler or setter. The sheet and the names of enumerations
 * belong to the canvas, so windows made in one test share them, and a sheet is loaded before the
 * binding that is to see it.
 */
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include "params/StyleSheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum class Shade { Light, Dark };

// A window with the kind of fields and handlers widgets bind: each handler
// call records the field as the handler saw it.
class Probe : public UI::Window {
public:
    Probe(UI::Frame& frame, const String& name)
        : UI::Window(frame, nullptr, name, 3) {}

    // No test uses -1 as a fallback, so a binding that fails to write the field shows.
    int offset = -1;
    Shade shade = Shade::Light;
    std::vector<int> relayouts;
    std::vector<int> setterValues;

    // Keeps the field as it is at the call, which lets the tests tell a store before the handler
    // from one after it.
    void relayout() { relayouts.push_back(offset); }
    void setWidthValue(int value) { setterValues.push_back(value); }
};

class StyledPropertyBindingTest : public WidgetTest::WidgetFixture {
protected:
    // The argument is the inside of the JSON array: the class entries without the brackets.
    void styleSheet(const char* classes) {
        const std::string text = std::string("{\"Classes\": [") + classes + "]}";
        ASSERT_TRUE(canvas->styleSheet()->load(String(text), canvas->propertySerialization()));
    }
    Probe* probe() { return new Probe(frame(), "Probe"); }
};

TEST_F(StyledPropertyBindingTest,
       TheFieldTakesTheSheetsValueOrTheFallbackAtOnceAndTheHandlerWaitsForAChange) {
    struct Case {
        const char* sheet;
        int expected;
    };
    // An entry counts when both name and type match: another name, or UInt in place of Int, leaves
    // the fallback 4.
    const Case cases[] = {
        {R"({"ClassName": "Window", "Properties": [
              {"PropertyName": "Something Else", "PropertyType": "Int", "Value": 7}]})",
         4},
        {R"({"ClassName": "Window", "Properties": [
              {"PropertyName": "Label X Offset", "PropertyType": "UInt", "Value": 7}]})",
         4},
        {R"({"ClassName": "Window", "Properties": [
              {"PropertyName": "Label X Offset", "PropertyType": "Int", "Value": 7}]})",
         7},
    };
    // Each sheet adds to the last; a later entry replaces an earlier one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        styleSheet(c.sheet);
        Probe* window = probe();
        ASSERT_NE(
            UI::bindStyledProperty(*window, "Label X Offset", "Int", window->offset, 4, &Probe::relayout),
            nullptr);
        EXPECT_EQ(window->offset, c.expected);
        EXPECT_EQ(window->getProperty<int>("Label X Offset").value, c.expected);
        EXPECT_EQ(window->findProperty("Label X Offset")->second.typeName.value, String("Int"));
        EXPECT_TRUE(window->relayouts.empty());
        delete window;
    }
}

TEST_F(StyledPropertyBindingTest, EveryChangeStoresTheValueBeforeTheHandlerRuns) {
    Probe* window = probe();
    UI::bindStyledProperty(*window, "Label X Offset", "Int", window->offset, 0, &Probe::relayout);
    ASSERT_TRUE(UI::setOwnProperty<int>(*window, "Label X Offset", 12));
    ASSERT_TRUE(UI::setOwnProperty<int>(*window, "Label X Offset", -3));
    EXPECT_EQ(window->offset, -3);
    // Run before the store, the handler would have recorded the older values, 0 and 12.
    EXPECT_EQ(window->relayouts, (std::vector<int>{12, -3}));
}

TEST_F(StyledPropertyBindingTest, HandlerAtStartRunsTheHandlerOnceAtOnceWithTheStartValue) {
    Probe* window = probe();
    UI::bindStyledProperty(*window, "Label X Offset", "Int", window->offset, 5, &Probe::relayout,
                           UI::HandlerAtStart::Yes);
    // Without HandlerAtStart::Yes the list would be empty; 5 instead of -1 shows that the field
    // was filled first.
    EXPECT_EQ(window->relayouts, (std::vector<int>{5}));

    int seen = -1;
    int calls = 0;
    UI::watchStyledProperty<int>(
        *window, "Other", "Int", 9, [&] { ++calls; }, UI::HandlerAtStart::Yes);
    UI::watchStyledProperty<int>(*window, "Width", "Int", 8, [&](int value) { seen = value; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, -1) << "without HandlerAtStart the setter waits for a change";
}

TEST_F(StyledPropertyBindingTest, ASetterTakesEachNewValue) {
    Probe* window = probe();
    UI::watchStyledProperty<int>(*window, "Width", "Int", 8, &Probe::setWidthValue, UI::HandlerAtStart::Yes);
    UI::setOwnProperty<int>(*window, "Width", 30);
    EXPECT_EQ(window->setterValues, (std::vector<int>{8, 30}));
}

TEST_F(StyledPropertyBindingTest, ANameTakenByAnotherTypeKeepsItsDeclarationAndTheFieldReadsTheFallback) {
    Probe* window = probe();
    UI::addStyledProperty<String>(*window, "Label X Offset", "String", String("left"));
    EXPECT_EQ(UI::bindStyledProperty(*window, "Label X Offset", "Int", window->offset, 6, &Probe::relayout),
              nullptr);
    EXPECT_EQ(window->offset, 6);
    EXPECT_EQ(window->getProperty<String>("Label X Offset").value, String("left"));
    UI::setOwnProperty<String>(*window, "Label X Offset", String("right"));
    // The binding returned null yet still follows the name: the change to "right" runs the handler
    // once, with the fallback 6 in the field.
    EXPECT_EQ(window->relayouts, (std::vector<int>{6}));
}

TEST_F(StyledPropertyBindingTest, AnEnumerationsNamesAreLearnedByTheFirstDeclarationOnly) {
    Probe* first = probe();
    UI::bindStyledProperty(*first, "Shade", {"Shade", {"Light", "Dark"}}, first->shade, Shade::Dark);
    EXPECT_EQ(first->shade, Shade::Dark);
    EXPECT_EQ(canvas->propertySerialization().enumValueNames("Shade"),
              (std::vector<String>{"Light", "Dark"}));

    Probe* second = probe();
    UI::bindStyledProperty(*second, "Shade", {"Shade", {"Pale", "Deep", "Black"}}, second->shade,
                           Shade::Light);
    EXPECT_EQ(canvas->propertySerialization().enumValueNames("Shade"),
              (std::vector<String>{"Light", "Dark"}));
    // The names offered second are dropped, but the second window's field is bound all the same.
    UI::setOwnProperty<Shade>(*second, "Shade", Shade::Dark);
    EXPECT_EQ(second->shade, Shade::Dark);
}

TEST_F(StyledPropertyBindingTest, TheBindingEndsWithTheWindowThoughItsSignalLivesOn) {
    Probe* window = probe();
    // Counted in a local variable, since the window's own lists are gone after the delete.
    int calls = 0;
    UI::bindStyledProperty(*window, "Label X Offset", "Int", window->offset, 0, [&] { ++calls; });
    // Held as an emission in progress would hold it.
    const auto signal = window->propertyChangedSignal("Label X Offset").internals();
    // This emit shows that the held signal is the one the handler listens to; without it the
    // unchanged count at the end would prove nothing.
    signal->emit();
    ASSERT_EQ(calls, 1);
    delete window;
    // A slot still connected would write into the deleted window's field.
    signal->emit();
    EXPECT_EQ(calls, 1);
}

} // namespace
