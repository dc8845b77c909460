/*
 * Checks a registry that pairs type names with converters between text and boost::any values, and
 * the path such text takes into a property holder and out again. Reading a property stores its
 * value and marks it persistent, but hands the change signal back to the caller as a slot instead
 * of firing it. Callers collect the slots, sort them into declaration order and let them fire
 * together, so listeners run only after the whole batch is stored. A guard defers one signal in
 * the same way. A log that records emissions by tag shows which signals fired, how often and in
 * what order.
 */
#include "params/PropertySerialization.h"
#include "params/OrderedPropertyValue.h"
#include "params/PropertyChangeGuard.h"
#include "params/PropertyHolder.h"

#include "kvbase/util/Trackable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <tuple>
#include <vector>

namespace {

using Util::PropertyHolder;
using Util::PropertySerialization;
using Util::PropertySlotRef;

// The numbers are positions in kCursorNames, counted from zero: 17 is "Hand Grab Open" and 21 is
// "Custom".
enum class Shape : int { Arrow, Hourglass, Hand, HandGrabOpen = 17, Custom = 21 };
// First has the same number as Shape::Arrow, so a test can tell a check of the C++ type from a
// check of the number alone.
enum class OtherEnum : int { First, Second };

// The index of a name is the value it stands for, so inserting or reordering entries would break
// the numbers in Shape. There are 22 entries, which makes 21 the last value with a name.
const std::vector<String> kCursorNames = {"Arrow",
                                          "Hourglass",
                                          "Hand",
                                          "Arrow All",
                                          "Arrow NE-SW",
                                          "Arrow N-S",
                                          "Arrow NW-SE",
                                          "Arrow W-E",
                                          "Blank",
                                          "I-Beam",
                                          "H-Beam",
                                          "Cross",
                                          "Zoom In",
                                          "Zoom Out",
                                          "Custom I-Beam",
                                          "Custom H-Beam",
                                          "Custom Cross",
                                          "Hand Grab Open",
                                          "Hand Grab Closed",
                                          "Lasso",
                                          "Magic Wand",
                                          "Custom"};

// The connected slot captures this, so a log has to stay at its address once it is watching.
struct ChangeLog : Trackable {
    void watch(Signal<>& signal, int tag) {
        signal.connect([this, tag] { fired.push_back(tag); }, trackableInternals());
    }
    // One entry per emission, in the order they happen, so comparing the whole vector checks count
    // and order at once.
    std::vector<int> fired;
};

TEST(PropertySerialization, ATypeNameIsRegisteredOnce) {
    PropertySerialization registry;
    EXPECT_TRUE(registry.registerType<unsigned int>(
        "UInt", [](const unsigned int& v) { return String::number(v); },
        [](const String& text) { return text.toUInt(10); }));
    // These converters give answers the first pair would not, "second" and 99, so the checks below
    // show whose converters are in use.
    EXPECT_FALSE(registry.registerType<unsigned int>(
        "UInt", [](const unsigned int&) { return String("second"); },
        [](const String&) { return checked_value<unsigned int>(99u); }));
    // Enumerations and other types share one set of names, so "UInt" is taken for both.
    EXPECT_FALSE(registry.registerEnum<Shape>("UInt", kCursorNames));

    EXPECT_EQ(registry.serializeValue("UInt", boost::any(7u)).value, String("7"));
    // A cast by value throws on an empty any or on another type, so this pins the C++ type as well
    // as the number.
    EXPECT_EQ(boost::any_cast<unsigned int>(registry.deserializeValue("UInt", "12")), 12u);
    // The refused enumeration must not leave its names behind under the name it failed to get.
    EXPECT_TRUE(registry.enumValueNames("UInt").empty());
}

TEST(PropertySerialization, AnEmptyConverterIsRefused) {
    PropertySerialization registry;
    // The empty braces give a converter with nothing to call. Each direction is left out once,
    // because a type that could only be read or only be written is refused too.
    EXPECT_FALSE(registry.registerType<int>("Int", {}, [](const String& t) { return t.toInt(10); }));
    EXPECT_FALSE(registry.registerType<int>("Int", [](const int& v) { return String::number(v); }, {}));
    EXPECT_FALSE(registry.isRegistered("Int"));
}

TEST(PropertySerialization, UnknownTypesAndForeignValuesGiveNothing) {
    PropertySerialization registry;
    registry.registerStandardTypes();
    EXPECT_FALSE(registry.serializeValue("Colour", boost::any(0u)).valid);
    EXPECT_TRUE(registry.deserializeValue("Colour", "FFFFFF").empty());
    // Exact type identity: an int is not a "UInt", a double is not a "Float".
    EXPECT_FALSE(registry.serializeValue("UInt", boost::any(5)).valid);
    EXPECT_FALSE(registry.serializeValue("Float", boost::any(0.5)).valid);
    // An any that holds nothing is refused in the same way as one holding the wrong type.
    EXPECT_FALSE(registry.serializeValue("String", boost::any()).valid);
}

TEST(PropertySerialization, EnumerationsReadTheirNamesInAnyLetterCase) {
    PropertySerialization registry;
    ASSERT_TRUE(registry.registerEnum<Shape>("Cursor", kCursorNames));
    // The refusal must also leave the names of the first enumeration in place, which the next
    // check confirms.
    EXPECT_FALSE(registry.registerEnum<OtherEnum>("Cursor", {"First", "Second"}));
    EXPECT_EQ(registry.enumValueNames("Cursor"), kCursorNames);

    EXPECT_EQ(registry.serializeValue("Cursor", boost::any(Shape::HandGrabOpen)).value,
              String("Hand Grab Open"));
    EXPECT_EQ(boost::any_cast<Shape>(registry.deserializeValue("Cursor", "hAND gRAB oPEN")),
              Shape::HandGrabOpen);
    // "Custom" also begins the names at 14 to 16, so getting 21 shows that the whole name is
    // compared.
    EXPECT_EQ(boost::any_cast<Shape>(registry.deserializeValue("Cursor", "CUSTOM")), Shape::Custom);

    // No trimming, no partial names, no numbers.
    EXPECT_TRUE(registry.deserializeValue("Cursor", " Hand").empty());
    EXPECT_TRUE(registry.deserializeValue("Cursor", "Han").empty());
    // 2 is the number behind "Hand", but text is matched against names alone.
    EXPECT_TRUE(registry.deserializeValue("Cursor", "2").empty());
    // A value with no name, and a value of another enumeration, have no text.
    EXPECT_FALSE(registry.serializeValue("Cursor", boost::any(static_cast<Shape>(22))).valid);
    // 22 is one past the last name and -1 lies before the first, so the lookup has to be bounded
    // at both ends.
    EXPECT_FALSE(registry.serializeValue("Cursor", boost::any(static_cast<Shape>(-1))).valid);
    // Its number is 0, which would come out as "Arrow" if only the number were looked at.
    EXPECT_FALSE(registry.serializeValue("Cursor", boost::any(OtherEnum::First)).valid);
    EXPECT_FALSE(registry.serializeValue("Cursor", boost::any(2)).valid);
}

TEST(PropertySerialization, TheFirstOfEqualNamesWins) {
    PropertySerialization registry;
    ASSERT_TRUE(registry.registerEnum<int>("Style", {"Plain", "plain", "PLAIN"}));
    // The three names are equal once case is ignored, so the answer is 0 even though entry 2
    // matches letter for letter. Value 2 still writes its own name, so it does not survive a round
    // trip.
    EXPECT_EQ(boost::any_cast<int>(registry.deserializeValue("Style", "PLAIN")), 0);
    EXPECT_EQ(registry.serializeValue("Style", boost::any(2)).value, String("PLAIN"));
}

class PropertyDeserialization : public ::testing::Test {
protected:
    // The order of the addProperty calls is the declaration order the tests rely on: Height,
    // Color, ToolTip, Mismatched. Changing it changes the slot orders and the order of the written
    // list.
    PropertyDeserialization() {
        registry.registerStandardTypes();
        holder.addProperty<unsigned int>("Height", "UInt", 10u);
        holder.addProperty<unsigned int>("Color", "Color", 0xFF000000u);
        holder.addProperty<String>("ToolTip", "String", "");
        // Declared under a type name whose values are another C++ type.
        holder.addProperty<int>("Mismatched", "UInt", 0);
    }

    PropertySerialization registry;
    PropertyHolder holder;
};

TEST_F(PropertyDeserialization, StoresMarksPersistentAndLeavesTheSignalToTheCaller) {
    ChangeLog log;
    log.watch(holder.propertyChangedSignal("Color"), 2);

    // The digits after the point are the alpha, which goes into the top byte: 336699 and 80 are
    // stored as 0x80336699.
    const PropertySlotRef slot = registry.deserializeProperty(holder, "Color", "Color", "#336699.80");
    ASSERT_TRUE(slot.isValid());
    EXPECT_EQ(slot.order, 2);
    // The slot points at the holder's own signal, so firing it reaches whoever is connected there.
    EXPECT_EQ(slot.signal, &holder.propertyChangedSignal("Color"));
    EXPECT_TRUE(log.fired.empty());
    EXPECT_EQ(holder.getProperty<unsigned int>("Color"), checked_value<unsigned int>(0x80336699u));
    EXPECT_TRUE(holder.findProperty("Color")->second.persist);
}

struct RefusedProperty {
    const char* name;
    const char* typeName;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing case in
// readable form.
void PrintTo(const RefusedProperty& c, std::ostream* os) {
    *os << c.name << " as " << c.typeName << " from \"" << c.text << '"';
}

class PropertyDeserializationRefused : public PropertyDeserialization,
                                       public ::testing::WithParamInterface<RefusedProperty> {};

TEST_P(PropertyDeserializationRefused, LeavesThePropertyAsItWas) {
    const PropertySlotRef slot =
        registry.deserializeProperty(holder, GetParam().name, GetParam().typeName, GetParam().text);
    EXPECT_FALSE(slot.isValid());
    EXPECT_EQ(slot.signal, nullptr);
    // The values and the persist flags are both checked, so a refusal that came only after storing
    // or marking would show up here.
    EXPECT_EQ(holder.getProperty<unsigned int>("Height"), checked_value<unsigned int>(10u));
    EXPECT_EQ(holder.getProperty<int>("Mismatched"), checked_value<int>(0));
    for (const PropertyHolder::Entry* entry : holder.entries())
        EXPECT_FALSE(entry->second.persist) << entry->first.c_str();
}

// In the last case the type name agrees with the declaration and "20" parses, but the result is an
// unsigned int while the property holds an int, so storing it is what fails.
INSTANTIATE_TEST_SUITE_P(Cases, PropertyDeserializationRefused,
                         ::testing::Values(RefusedProperty{"Height", "Int", "20"},   // declared "UInt"
                                           RefusedProperty{"Height", "uint", "20"},  // names are exact
                                           RefusedProperty{"Height", "UInt", "-20"}, // does not parse
                                           RefusedProperty{"Height", "Bogus", "20"}, // no such type
                                           RefusedProperty{"Width", "UInt", "20"},   // no such property
                                           RefusedProperty{"Mismatched", "UInt", "20"}));

TEST_F(PropertyDeserialization, OnlyPropertiesFromALayoutAreWrittenBack) {
    ASSERT_TRUE(registry.deserializeProperty(holder, "ToolTip", "String", "Output gain").isValid());
    ASSERT_TRUE(registry.deserializeProperty(holder, "Height", "UInt", " 24 ").isValid());

    // ToolTip was read first, yet Height is expected first: the list follows declaration order,
    // not reading order. Color and Mismatched were never read from text, so they are left out.
    const std::vector<PropertySerialization::SerializedProperty> written =
        registry.serializeProperties(holder);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].name, String("Height"));
    EXPECT_EQ(written[0].typeName, String("UInt"));
    EXPECT_EQ(written[0].text, String("24"));
    EXPECT_EQ(written[1].name, String("ToolTip"));
    EXPECT_EQ(written[1].text, String("Output gain"));

    // A property that is not persistent still formats, but says it is not
    // to be written.
    String name, typeName, text;
    EXPECT_FALSE(registry.serializeProperty(*holder.findProperty("Color"), name, typeName, text));
    // The value is 0xFF000000, and a full alpha is written without a suffix.
    EXPECT_EQ(text, String("000000"));
}

TEST_F(PropertyDeserialization, WritesTheStoredValueEvenWhenItWasNotApplied) {
    // With this flag off, reading keeps the new value without making it current, so getProperty
    // still gives 10 while the written text is 30. Writing the current value instead would lose
    // what the layout said.
    holder.findProperty("Height")->second.applyOnSet = false;
    ASSERT_TRUE(registry.deserializeProperty(holder, "Height", "UInt", "30").isValid());
    EXPECT_EQ(holder.getProperty<unsigned int>("Height"), checked_value<unsigned int>(10u));
    const auto written = registry.serializeProperties(holder);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].text, String("30"));
}

TEST_F(PropertyDeserialization, CollectedSignalsFireOnceInDeclarationOrder) {
    ChangeLog log;
    log.watch(holder.propertyChangedSignal("Height"), 1);
    log.watch(holder.propertyChangedSignal("Color"), 2);
    log.watch(holder.propertyChangedSignal("ToolTip"), 3);

    // Each element fires its signal when it is destroyed. Growing the vector and sorting it move
    // elements about, and those moves must not fire anything, which the check for an empty log
    // before clear() covers.
    std::vector<Util::OrderedPropertyValue> pending;
    // Read in the order 3, 1, 2 of declaration, so the final 1, 2, 3 can only come from the sort.
    for (const auto& [name, type, text] :
         {std::tuple<const char*, const char*, const char*>{"ToolTip", "String", "x"},
          {"Height", "UInt", "4"},
          {"Color", "Color", "FFFFFF"}}) {
        const PropertySlotRef slot = registry.deserializeProperty(holder, name, type, text);
        ASSERT_TRUE(slot.isValid());
        pending.emplace_back(slot);
    }
    std::sort(pending.begin(), pending.end());
    EXPECT_TRUE(log.fired.empty());
    pending.clear();
    EXPECT_EQ(log.fired, (std::vector<int>{1, 2, 3}));
}

TEST(PropertyChangeGuard, FiresOnceAndNotAfterAMove) {
    Signal<> signal;
    ChangeLog log;
    log.watch(signal, 1);
    {
        // The inner scope makes both destructors run before the log is checked. The moved-from
        // guard, the second release and the two destructors must all add nothing to the one
        // emission.
        Util::PropertyChangeGuard guard(signal);
        Util::PropertyChangeGuard moved(std::move(guard));
        moved.release();
        moved.release();
    }
    EXPECT_EQ(log.fired, std::vector<int>{1});
}

TEST(PropertyChangeGuard, OutlivingTheHolderStillReachesLiveSlots) {
    ChangeLog log;
    Util::PropertyChangeGuard guard;
    {
        PropertyHolder holder;
        holder.addProperty<int>("A", "Int", 0);
        log.watch(holder.propertyChangedSignal("A"), 1);
        // Assigning from a temporary moves the signal into the outer guard. If the temporary fired
        // as it went away, the log would end up with two entries.
        guard = Util::PropertyChangeGuard(holder.propertyChangedSignal("A"));
    }
    // The holder is already destroyed here, while the log is still alive and must be reached.
    guard.release();
    EXPECT_EQ(log.fired, std::vector<int>{1});
}

} // namespace
