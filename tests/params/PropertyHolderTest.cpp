/*
 * Checks a table of named, typed properties that each carry a current value, a stored value and a
 * change signal. A set first has to match the declared type; it then updates the stored value and,
 * if the property applies on set, the current value too, followed by the signal. The tests read
 * results both through the typed getter and straight from the record, because the two values can
 * differ.
 */
#include "params/PropertyHolder.h"
#include "params/StyleSheet.h"

#include "kvbase/util/Trackable.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Util::PropertyHolder;

// Counts the emissions of the signals it is connected to.
struct ChangeCounter : Trackable {
    // The slot captures this counter and is tied to its trackable internals, so the connection
    // ends with the counter.
    void watch(Signal<>& signal) {
        signal.connect([this] { ++count; }, trackableInternals());
    }
    int count = 0;
};

// The type given at declaration is the only one that reads back. The explicit template argument
// matters: it turns the literal "Gain" into a String before it is stored.
TEST(PropertyHolder, DeclaredPropertiesReadBackTheirExactType) {
    PropertyHolder holder;
    ASSERT_NE(holder.addProperty<unsigned int>("Width", "UInt", 40u), nullptr);
    ASSERT_NE(holder.addProperty<String>("ToolTip", "String", "Gain"), nullptr);
    ASSERT_NE(holder.addProperty<float>("Alpha", "Float", 0.5f), nullptr);

    EXPECT_EQ(holder.getProperty<unsigned int>("Width"), checked_value<unsigned int>(40u));
    EXPECT_EQ(holder.getProperty<String>("ToolTip").value, String("Gain"));
    EXPECT_EQ(holder.getProperty<float>("Alpha"), checked_value<float>(0.5f));

    // No conversions: the same number asked as another type is absent.
    EXPECT_FALSE(holder.getProperty<int>("Width").valid);
    EXPECT_FALSE(holder.getProperty<double>("Alpha").valid);
    EXPECT_FALSE(holder.getProperty<unsigned int>("Height").valid);
    // Names are case-sensitive.
    EXPECT_FALSE(holder.getProperty<unsigned int>("width").valid);
}

// A repeated name gives null and leaves type, value and order as they were, even if the new type
// differs. Orders count from 1, and entries() lists the records in that order.
TEST(PropertyHolder, DeclaringANameTwiceKeepsTheFirstDeclaration) {
    PropertyHolder holder;
    holder.addProperty<int>("A", "Int", 1);
    holder.addProperty<int>("B", "Int", 2);
    EXPECT_EQ(holder.addProperty<unsigned int>("A", "UInt", 7u), nullptr);

    const PropertyHolder::Entry* a = holder.findProperty("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->second.typeName.value, String("Int"));
    EXPECT_EQ(a->second.order, 1u);
    EXPECT_EQ(holder.getProperty<int>("A"), checked_value<int>(1));
    EXPECT_EQ(holder.findProperty("B")->second.order, 2u);

    ASSERT_EQ(holder.entries().size(), 2u);
    EXPECT_EQ(holder.entries()[0]->first, String("A"));
    EXPECT_EQ(holder.entries()[1]->first, String("B"));
}

// The signal is fetched by name here, while the set goes through the record; both must reach the
// same property.
TEST(PropertyHolder, ApplyingASetChangesBothValuesAndAnnouncesOnce) {
    PropertyHolder holder;
    PropertyHolder::Property* property = holder.addProperty<unsigned int>("Height", "UInt", 10u);
    ChangeCounter counter;
    counter.watch(holder.propertyChangedSignal("Height"));

    EXPECT_TRUE(PropertyHolder::setPropertyValue(*property, boost::any(20u)));
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(boost::any_cast<unsigned int>(property->value), 20u);
    EXPECT_EQ(boost::any_cast<unsigned int>(property->storedValue), 20u);
}

TEST(PropertyHolder, AValueOfAnotherTypeIsRefusedAndNotAnnounced) {
    PropertyHolder holder;
    PropertyHolder::Property* property = holder.addProperty<int>("Offset", "Int", -3);
    ChangeCounter counter;
    counter.watch(property->changedSignal());

    // The unsigned 5 would fit an int, but types are compared and not converted, so it is refused
    // like the float, the empty any and the string.
    const boost::any refused[] = {boost::any(5u), boost::any(5.0f), boost::any(), boost::any(String("5"))};
    for (const boost::any& value : refused) {
        EXPECT_EQ(PropertyHolder::storePropertyValue(*property, value), PropertyHolder::StoreRefused);
        EXPECT_FALSE(PropertyHolder::setPropertyValue(*property, value));
    }
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(holder.getProperty<int>("Offset"), checked_value<int>(-3));
    EXPECT_EQ(boost::any_cast<int>(property->storedValue), -3);
}

// Without applyOnSet the new value waits in storedValue, and the current value and the signal are
// left alone.
TEST(PropertyHolder, WithoutApplyOnSetOnlyTheStoredValueChanges) {
    PropertyHolder holder;
    PropertyHolder::Property* property = holder.addProperty<bool>("Enabled", "Bool", true);
    property->applyOnSet = false;
    ChangeCounter counter;
    counter.watch(property->changedSignal());

    EXPECT_EQ(PropertyHolder::storePropertyValue(*property, boost::any(false)), PropertyHolder::StoreKept);
    // False here means "not applied", not "refused". Only the result of storePropertyValue,
    // StoreKept or StoreRefused, tells the two apart.
    EXPECT_FALSE(PropertyHolder::setPropertyValue(*property, boost::any(false)));
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(holder.getProperty<bool>("Enabled"), checked_value<bool>(true));
    EXPECT_FALSE(boost::any_cast<bool>(property->storedValue));
}

// Asking for an unknown name still yields a signal that can be connected to, but it is separate
// from those of the declared properties and does not fire with them.
TEST(PropertyHolder, AnUndeclaredNameGivesASilentSignal) {
    PropertyHolder holder;
    PropertyHolder::Property* property = holder.addProperty<int>("Real", "Int", 0);
    ChangeCounter counter;
    counter.watch(holder.propertyChangedSignal("Missing"));
    PropertyHolder::setPropertyValue(*property, boost::any(1));
    EXPECT_EQ(counter.count, 0);
    EXPECT_NE(&holder.propertyChangedSignal("Missing"), &property->changedSignal());
}

// The result of setPersist says whether the name is declared, not what the flag is now, so
// clearing the flag returns true as well.
TEST(PropertyHolder, PersistAndTypeFilterAnswerForUndeclaredNames) {
    PropertyHolder holder;
    holder.addProperty<String>("Enable/Disable Controller", "KeyPath", "");

    EXPECT_FALSE(holder.setPersist("Missing", true));
    EXPECT_TRUE(holder.setPersist("Enable/Disable Controller", true));
    EXPECT_TRUE(holder.findProperty("Enable/Disable Controller")->second.persist);
    EXPECT_TRUE(holder.setPersist("Enable/Disable Controller", false));
    EXPECT_FALSE(holder.findProperty("Enable/Disable Controller")->second.persist);

    // The filter answers the opposite way to what one might expect: a declared property without a
    // filter gives an invalid result, an undeclared name a valid one holding a null string.
    EXPECT_FALSE(holder.valueTypeFilter("Enable/Disable Controller").valid);
    const checked_value<String> missing = holder.valueTypeFilter("Missing");
    EXPECT_TRUE(missing.valid);
    EXPECT_TRUE(missing.value.isNull());
}

// The second call is ignored without an error; the comparison is by pointer, so it tells two
// equally empty sheets apart.
TEST(PropertyHolder, TakesOnlyTheFirstStyleSheet) {
    PropertyHolder holder;
    auto first = std::make_shared<Util::StyleSheet>();
    auto second = std::make_shared<Util::StyleSheet>();
    holder.setStyleSheet(first);
    holder.setStyleSheet(second);
    EXPECT_EQ(holder.styleSheet(), first);
}

// The signal being emitted lives in the first record, so the 200 declarations made by its own
// handler must not move that record. The check compares its address before and after.
TEST(PropertyHolder, DeclaringFromAChangeHandlerKeepsEarlierRecordsInPlace) {
    PropertyHolder holder;
    PropertyHolder::Property* first = holder.addProperty<int>("First", "Int", 0);
    Signal<>& firstSignal = first->changedSignal();
    // Serves only as the owner of the connection; its count is not used.
    ChangeCounter owner;
    int declared = 0;
    // Enough declarations to make the map rehash under the first record.
    firstSignal.connect(
        [&] {
            for (int i = 0; i < 200; ++i)
                holder.addProperty<int>(String("Later %1").arg(declared++), "Int", i);
        },
        owner.trackableInternals());
    EXPECT_TRUE(PropertyHolder::setPropertyValue(*first, boost::any(1)));
    EXPECT_EQ(holder.findProperty("First")->second.order, 1u);
    EXPECT_EQ(&holder.findProperty("First")->second, first);
    EXPECT_EQ(holder.getProperty<int>("Later 199"), checked_value<int>(199));
}

} // namespace
