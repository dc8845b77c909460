/*
 * Checks the answers a slider gives to automation queries by name. A recorder collects the reply
 * entries in the order they are written, so a test compares keys, numbers and order in one match.
 * A plain slider shows the default answers, and a derived one that overrides the two value hooks
 * shows that the queries go through those hooks. The argument parsing is tested through the x
 * coordinate the derived slider returns.
 */
#include "WidgetFixture.h"

#include "Canvas/UI/ReplyDictionary.h"
#include "Canvas/UI/Widgets/values/Slider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;
using AutomationEntry = std::pair<std::string, double>;

// Every entry of an automation reply, in order, with its number (bools as
// 0 and 1, texts as NaN).
class AutomationReplyRecorder : public TestAutomation::ReplyDictionary {
public:
    void setBool(bool value, const String& key) override { add(key, value ? 1.0 : 0.0); }
    // A double holds every 32-bit integer exactly, so coordinates lose nothing in the shared list.
    void setInt(std::int32_t value, const String& key) override { add(key, value); }
    void setDouble(double value, const String& key) override { add(key, value); }
    // NaN compares unequal to every number, so a text written where a number is expected can't
    // match by accident.
    void setString(const String&, const String& key) override { add(key, std::nan("")); }

    std::vector<AutomationEntry> entries;

private:
    void add(const String& key, double value) { entries.emplace_back(key.toStdString(), value); }
};

// A slider whose values have places on the track, as a derived slider
// would give them: x = value * 100, y = 7; it reports the value 0.75.
class MappedSlider : public UI::Slider {
public:
    using UI::Slider::Slider;
    // The cast to int is undefined for NaN and infinity, so the query has to replace such values
    // before it calls this. The y of 7 differs from the plain slider's 0 and so proves that this
    // override gave the answer.
    UI::Point pointForValue(double value) override { return UI::Point{int(value * 100.0), 7}; }
    double automationValue() override { return 0.75; }
};

class SliderAutomationTest : public WidgetTest::WidgetFixture {
protected:
    // Sends one query and returns what was written to the reply. A wrong answered flag doesn't
    // stop the test, so the caller still compares the entries.
    AutomationReplyRecorder ask(UI::Slider& slider, const char* query, const std::vector<String>& arguments,
                                bool answered = true) {
        AutomationReplyRecorder reply;
        EXPECT_EQ(slider.answerAutomationQuery(query, arguments, reply), answered) << query;
        return reply;
    }
};

TEST_F(SliderAutomationTest, APlainSliderAnswersTheOriginAndZero) {
    auto* slider = new UI::Slider(frame(), nullptr, "Level", 0);
    slider->setGeometry(10, 10, 100, 15);
    slider->setPosition(40);
    EXPECT_THAT(ask(*slider, "GetMouseCoordFromValue", {"fValue=0.5"}).entries,
                ElementsAre(AutomationEntry{"x", 0}, AutomationEntry{"y", 0}));
    // The position was set to 40, yet the answer is 0: the thumb position is not what the plain
    // slider reports as its value.
    EXPECT_THAT(ask(*slider, "GetValue", {}).entries, ElementsAre(AutomationEntry{"fValue", 0.0}));
    EXPECT_THAT(ask(*slider, "GetScreenPos", {}).entries,
                ElementsAre(AutomationEntry{"x", 10}, AutomationEntry{"y", 10}))
        << "the window's own queries stay";
    EXPECT_TRUE(ask(*slider, "getvalue", {}, false).entries.empty()) << "names match exactly";
}

TEST_F(SliderAutomationTest, TheValueComesFromTheFValueArgument) {
    struct Case {
        std::vector<String> arguments;
        int x;
    };
    const Case cases[] = {
        {{"fValue=0.25"}, 25},
        {{"widget=Level", "fValue=1.5"}, 150},
        {{}, 0},
        {{"fValue=loud"}, 0},
        {{"fvalue=0.5"}, 0},
        // No finite number: the derived slider is never asked to place it.
        {{"fValue=nan"}, 0},
        {{"fValue=inf"}, 0},
        {{"fValue=-1e400"}, 0},
    };
    auto* slider = new MappedSlider(frame(), nullptr, "Level", 0);
    for (const Case& c : cases) {
        // Calling back() on an empty vector is undefined, hence the separate text for the case
        // without arguments.
        SCOPED_TRACE(c.arguments.empty() ? std::string("none") : c.arguments.back().toStdString());
        EXPECT_THAT(ask(*slider, "GetMouseCoordFromValue", c.arguments).entries,
                    ElementsAre(AutomationEntry{"x", c.x}, AutomationEntry{"y", 7}));
    }
    // GetValue ignores an fValue argument and takes its answer from automationValue().
    EXPECT_THAT(ask(*slider, "GetValue", {"fValue=0.1"}).entries,
                ElementsAre(AutomationEntry{"fValue", 0.75}));
}

} // namespace
