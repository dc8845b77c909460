/*
 * Checks the event type by itself, without a dispatcher: which combinations of action, label and
 * value count as valid, which variant alternative a value lands in, and how the time stamp is
 * stored among the custom dimensions. Nested events are held through shared pointers, so validity
 * has to be decided through the whole chain, including one that leads back to itself.
 */
#include "analytics/Event.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

namespace {

using Analytics::Event;

// An empty action makes the inner event invalid, which is how the table below gets its invalid
// nested case.
std::shared_ptr<Event> nested(const char* action) {
    return std::make_shared<Event>("Inner", action, Event::HitType_Event, Event::Value(3));
}

struct ValidityCase {
    const char* name;
    Event event;
    bool valid;
};

TEST(Event, ValidityFollowsActionLabelAndNesting) {
    // The event must exist before its own pointer can be put into it, so it starts with a plain
    // number and is then overwritten with one whose value points back to it.
    auto cyclic = std::make_shared<Event>("Outer", "Loop", Event::HitType_Event, Event::Value(1));
    *cyclic = Event("Outer", "Loop", Event::HitType_Event, Event::Value(cyclic));

    // A label goes with a number but not with text, while text alone is fine; an empty category
    // does no harm, an empty action does.
    const ValidityCase cases[] = {
        {"plain", Event("Cat", "Act", 0, Event::Value(1)), true},
        {"empty action", Event("Cat", "", 0, Event::Value(1)), false},
        {"empty category", Event("", "Act", 0, Event::Value(1)), true},
        {"label with number", Event("Cat", "Act", 0, Event::Value(1u), String("Label")), true},
        {"label with text", Event("Cat", "Act", 0, Event::Value(String("Text")), String("Label")), false},
        {"text without label", Event("Cat", "Act", 0, Event::Value(String("Text"))), true},
        {"valid nested", Event("Cat", "Act", 0, Event::Value(nested("Inner action"))), true},
        {"invalid nested", Event("Cat", "Act", 0, Event::Value(nested(""))), false},
        {"missing nested", Event("Cat", "Act", 0, Event::Value(std::shared_ptr<Event>())), false},
        {"cycle", Event("Cat", "Act", 0, Event::Value(cyclic)), false},
        {"default", Event(), false},
    };
    // EXPECT rather than ASSERT, since an early return would skip the reset that breaks the cycle.
    for (const ValidityCase& c : cases)
        EXPECT_EQ(c.event.isValid(), c.valid) << c.name;

    // Break the cycle so that the test does not leak it.
    *cyclic = Event();
}

TEST(Event, ValueKeepsItsAlternative) {
    // The indexes pin the order of the alternatives: 1 for unsigned, 2 for float, 4 for bool.
    // Naming bool outright keeps the value from being taken as a number.
    EXPECT_EQ(Event("C", "A", 0, Event::Value(std::in_place_type<bool>, true)).value().index(), 4u);
    EXPECT_EQ(Event("C", "A", 0, Event::Value(2u)).value().index(), 1u);
    EXPECT_EQ(Event("C", "A", 0, Event::Value(2.5f)).value().index(), 2u);
}

TEST(Event, TimeStampIsDimensionTenInUtc) {
    Event event("Cat", "Act", Event::HitType_Event, Event::Value(1));
    // Stops here if the stamp is missing, as at(10) would throw.
    ASSERT_EQ(event.customDimensions().count(10), 1u);
    const std::string stamp = event.customDimensions().at(10).toStdString();
    // Only the shape is checked, for instance "2024-05-01T13:45:00+0000", because the time itself
    // changes with each run.
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\+0000)"))) << stamp;

    event.setCustomDimension(10, String("replaced"));
    event.setCustomDimension(2, String("two"));
    // Setting number 10 again replaces the stamp instead of adding an entry, so two dimensions
    // remain.
    EXPECT_EQ(event.customDimensions().size(), 2u);
    EXPECT_EQ(event.customDimensions().at(10), String("replaced"));
}

} // namespace
