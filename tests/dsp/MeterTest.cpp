/*
 * Checks how MeterSet publishes the meter entries of elements through key-value lookup.
 * AddElementMeters files an element's entries as a collection under the element's name, and a key
 * path such as "Monitor.Level" goes through that collection to a single value. The fake host and
 * plain element supply just enough to attach something.
 */
#include "ElementTestSupport.h"

#include "dsp/set/MeterSet.h"

#include <gtest/gtest.h>

using DSP::Meter::MeterSet;
using DSPTest::FakeElementHost;
using DSPTest::PlainTestElement;

namespace {

class MeteredElement : public PlainTestElement {
public:
    MeteredElement(DSP::ElementHost* host, float level)
        : PlainTestElement(host, 48000.0f, 1, 1, "Monitor") {
        meterEntries["Level"] = level;
    }
};

// The pointer form of any_cast gives null for an empty value or another stored type instead of
// throwing. The match is on the exact type, so a pointer stored as a derived class would also give
// null.
Controller::KeyValueCoding* asContainer(const boost::any& value) {
    Controller::KeyValueCoding* const* container = boost::any_cast<Controller::KeyValueCoding*>(&value);
    return container ? *container : nullptr;
}

} // namespace

TEST(MeterSet, EmptySetHasNoKeys) {
    MeterSet meters;
    EXPECT_TRUE(meters.allKeys().empty());
    EXPECT_TRUE(meters.valueForKey("Monitor").empty());
}

TEST(MeterSet, AttachedElementWithoutMetersGivesAnEmptyCollection) {
    FakeElementHost host;
    PlainTestElement element(&host, 48000.0f, 1, 1, "Monitor");
    MeterSet meters;
    meters.AddElementMeters(element);
    EXPECT_EQ(meters.allKeys(), std::set<String>{"Monitor"});
    Controller::KeyValueCoding* collection = asContainer(meters.valueForKey("Monitor"));
    ASSERT_NE(collection, nullptr);
    EXPECT_TRUE(collection->allKeys().empty());

    // Asking for a name it does not hold adds it, empty.
    EXPECT_TRUE(collection->valueForKey("Peak").empty());
    EXPECT_EQ(collection->allKeys(), std::set<String>{"Peak"});
}

TEST(MeterSet, KeyPathReachesACopyOfTheEntry) {
    FakeElementHost host;
    MeteredElement element(&host, 0.25f);
    MeterSet meters;
    meters.AddElementMeters(element);
    const boost::any level = meters.valueForKeyPath("Monitor.Level");
    // Checking the type first makes a mismatch a test failure here; the cast by value below would
    // throw.
    ASSERT_NE(boost::any_cast<float>(&level), nullptr);
    EXPECT_EQ(boost::any_cast<float>(level), 0.25f);

    // A snapshot: later changes of the element reach it only when attached
    // again, which replaces the collection.
    MeteredElement replacement(&host, 0.5f);
    meters.AddElementMeters(replacement);
    EXPECT_EQ(boost::any_cast<float>(meters.valueForKeyPath("Monitor.Level")), 0.5f);
    EXPECT_EQ(meters.allKeys().size(), 1u);
}
