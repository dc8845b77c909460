/*
 * Turns property values into layout text and back, through a table of formatters and a table of
 * parsers keyed by registry type name. The small functions at the top convert one type each, and
 * registerStandardTypes ties them to their names, so it has to run before those names can be
 * converted. Writing formats the stored value of each persistent property in declaration order.
 * Reading parses the text, optionally clamps the result, checks it against the declared property
 * and stores it, but leaves the change signal unfired and hands it to the caller.
 */
#include "params/PropertySerialization.h"

#include "params/UI/ColorString.h"
#include "params/UI/CoordinateRange.h"
#include "params/UI/Point.h"
#include "params/UI/Rect.h"
#include "params/UI/Size.h"
#include "params/value_range.h"

#include <bit>
#include <charconv>
#include <limits>

namespace Util {

namespace {

// Works on bytes and touches only A to Z, so the result does not depend on the locale, and letters
// outside ASCII match only in the same case.
std::string asciiLower(const String& text) {
    std::string bytes = text.toStdString();
    for (char& c : bytes) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return bytes;
}

// Exact byte equality: String's own == stops at the first NUL byte.
bool sameBytes(const String& a, const char* b) {
    return a.toStdString() == b;
}

// Number lists are "a, b" and "a, b, c, d"; reading splits at every comma and
// lets the number parsers skip the blanks, so "1,2" reads like "1, 2".
bool splitExactly(const String& text, std::size_t count, std::vector<String>& parts) {
    // Callers index parts only after this check has passed, so "1, 2, 3" is turned down where two
    // numbers are wanted.
    text.split(',', parts);
    return parts.size() == count;
}

// --- Text types: the text itself, a null text staying null.

String textToText(const String& value) {
    return value;
}

// The explicit true marks the result present even for a null text, so this parser never fails.
checked_value<String> textFromText(const String& text) {
    return checked_value<String>(text, true);
}

// --- Integers

String intToText(const int& value) {
    return String::number(value);
}

checked_value<int> intFromText(const String& text) {
    return text.toInt(10);
}

String uintToText(const unsigned int& value) {
    return String::number(value);
}

checked_value<unsigned int> uintFromText(const String& text) {
    return text.toUInt(10);
}

// --- Floats. Always "." and the shortest digits that read back to the same
// float, whatever the user's decimal separator: a locale separator would put
// commas inside "Float Range" and make layouts written under a comma locale
// unreadable. The reader takes "." or ",".

bool readsBackTo(const String& text, float value) {
    // Compares bit patterns rather than values, because -0 equals 0 and would otherwise pass with
    // its sign lost.
    const checked_value<float> back = text.toFloat();
    if (!back.valid)
        return false;
    // Only a NaN differs from itself. NaNs have many bit patterns, so it is enough that some NaN
    // comes back.
    if (value != value)
        return back.value != back.value;
    return std::bit_cast<std::uint32_t>(back.value) == std::bit_cast<std::uint32_t>(value);
}

String floatToText(const float& value) {
    // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of
    // room here. It writes no terminating NUL, hence the strings are built from its end pointer.
    char buffer[64];
    const std::to_chars_result shortest = std::to_chars(buffer, buffer + sizeof(buffer), value);
    String text(std::string(buffer, shortest.ptr));
    if (readsBackTo(text, value))
        return text;
    // The reader goes through double; should the shortest float digits ever
    // round differently on that path, the float's exact double value cannot.
    const std::to_chars_result exact =
        std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value));
    // For 0.1f this longer form would be 0.10000000149011612, where the shortest float form is
    // just 0.1.
    return String(std::string(buffer, exact.ptr));
}

checked_value<float> floatFromText(const String& text) {
    return text.toFloat();
}

// --- Bool: either word in any letter case, nothing around it.

String boolToText(const bool& value) {
    return String(value ? "true" : "false");
}

checked_value<bool> boolFromText(const String& text) {
    const std::string lowered = asciiLower(text);
    if (lowered == "true")
        return true;
    if (lowered == "false")
        return false;
    return {};
}

// --- Geometry

String pointToText(const UI::Point& point) {
    return String("%1, %2").arg(point.x).arg(point.y);
}

checked_value<UI::Point> pointFromText(const String& text) {
    std::vector<String> parts;
    if (!splitExactly(text, 2, parts))
        return {};
    const checked_value<int> x = parts[0].toInt(10);
    const checked_value<int> y = parts[1].toInt(10);
    if (!x.valid || !y.valid)
        return {};
    return UI::Point{x.value, y.value};
}

String sizeToText(const UI::Size& size) {
    return String("%1, %2").arg(size.width).arg(size.height);
}

checked_value<UI::Size> sizeFromText(const String& text) {
    std::vector<String> parts;
    if (!splitExactly(text, 2, parts))
        return {};
    const checked_value<int> width = parts[0].toInt(10);
    const checked_value<int> height = parts[1].toInt(10);
    if (!width.valid || !height.valid)
        return {};
    return UI::Size{width.value, height.value};
}

// Writes extents rather than the far edges. The distance between two int edges can exceed the
// range of int, so it is passed on as long long.
String rectToText(const UI::Rect& rect) {
    return String("%1, %2, %3, %4")
        .arg(rect.left)
        .arg(rect.top)
        .arg(static_cast<long long>(rect.width()))
        .arg(static_cast<long long>(rect.height()));
}

// Left, top, width, height; a width or height of 0 is an empty extent. An
// edge that would fall outside int32 fails rather than wrap.
checked_value<UI::Rect> rectFromText(const String& text) {
    std::vector<String> parts;
    if (!splitExactly(text, 4, parts))
        return {};
    const checked_value<int> left = parts[0].toInt(10);
    const checked_value<int> top = parts[1].toInt(10);
    const checked_value<int> width = parts[2].toInt(10);
    const checked_value<int> height = parts[3].toInt(10);
    if (!left.valid || !top.valid || !width.valid || !height.valid)
        return {};
    // Right and bottom are the last coordinates inside: left 10 with width 5 gives right 14, and
    // width 0 gives right 9, one before left. The sum is made in 64 bits so that it can be checked
    // before it is narrowed: left 2147483647 with width 2 gives 2147483648 and fails.
    const std::int64_t right = std::int64_t(left.value) + width.value - 1;
    const std::int64_t bottom = std::int64_t(top.value) + height.value - 1;
    constexpr std::int64_t lowest = std::numeric_limits<int>::min();
    constexpr std::int64_t highest = std::numeric_limits<int>::max();
    if (right < lowest || right > highest || bottom < lowest || bottom > highest)
        return {};
    // The constructor takes left, right, top, bottom, which is not the order of the text.
    return UI::Rect(left.value, static_cast<int>(right), top.value, static_cast<int>(bottom));
}

// --- Ranges: the smaller number becomes the minimum, whatever the order.

String floatRangeToText(const value_range<float>& range) {
    return String("%1, %2").arg(floatToText(range.min)).arg(floatToText(range.max));
}

checked_value<value_range<float>> floatRangeFromText(const String& text) {
    std::vector<String> parts;
    if (!splitExactly(text, 2, parts))
        return {};
    const checked_value<float> a = parts[0].toFloat();
    const checked_value<float> b = parts[1].toFloat();
    if (!a.valid || !b.valid)
        return {};
    // "3, 1" takes the second branch and becomes minimum 1, maximum 3. Equal numbers take it too,
    // with the same result either way.
    return a.value < b.value ? value_range<float>{a.value, b.value} : value_range<float>{b.value, a.value};
}

String uintRangeToText(const value_range<unsigned int>& range) {
    return String("%1, %2").arg(range.min).arg(range.max);
}

checked_value<value_range<unsigned int>> uintRangeFromText(const String& text) {
    std::vector<String> parts;
    if (!splitExactly(text, 2, parts))
        return {};
    const checked_value<unsigned int> a = parts[0].toUInt(10);
    const checked_value<unsigned int> b = parts[1].toUInt(10);
    if (!a.valid || !b.valid)
        return {};
    return a.value < b.value ? value_range<unsigned int>{a.value, b.value}
                             : value_range<unsigned int>{b.value, a.value};
}

// --- Colour: 0xAARRGGBB

String colorToText(const unsigned int& color) {
    return UI::colorToString(color, false);
}

checked_value<unsigned int> colorFromText(const String& text) {
    return UI::parseColorString(text);
}

// --- The coordinate range, for the readers that ask for it. Each clamp
// takes the plain value and its "Checked" form.

int clampInt(int value) {
    return UI::clampCoordinate(value);
}

unsigned int clampUInt(unsigned int value) {
    return static_cast<unsigned int>(UI::clampExtent(value));
}

value_range<unsigned int> clampUIntRange(value_range<unsigned int> range) {
    return value_range<unsigned int>{clampUInt(range.min), clampUInt(range.max)};
}

// Like the two integer wrappers, this gives the clamp the exact form T(T) that clampHeld needs for
// its template argument.
UI::Rect clampRectValue(UI::Rect rect) {
    return UI::clampRect(rect);
}

// Changes the value in place. The pointer form of any_cast gives null instead of throwing on
// another type, so a value that holds neither T nor checked_value<T> is left alone, and an absent
// checked value stays absent.
template <typename T, T (*clamp)(T)>
void clampHeld(boost::any& value) {
    if (T* held = boost::any_cast<T>(&value))
        *held = clamp(*held);
    else if (checked_value<T>* checked = boost::any_cast<checked_value<T>>(&value); checked && checked->valid)
        checked->value = clamp(checked->value);
}

// One row of the table below: a registry type name and the clampHeld instance for the C++ type
// held under that name.
struct CoordinateClamp {
    const char* typeName;
    void (*clamp)(boost::any& value);
};

// "Color" and "Checked Color" hold unsigned ints too, and are not numbers
// of a range: the type name, not the held type, decides.
constexpr CoordinateClamp kCoordinateClamps[] = {
    {"Int", clampHeld<int, clampInt>},
    {"UInt", clampHeld<unsigned int, clampUInt>},
    {"Checked UInt", clampHeld<unsigned int, clampUInt>},
    {"Point", clampHeld<UI::Point, UI::clampPoint>},
    {"Checked Point", clampHeld<UI::Point, UI::clampPoint>},
    {"Size", clampHeld<UI::Size, UI::clampSize>},
    {"Rect", clampHeld<UI::Rect, clampRectValue>},
    {"Checked Rect", clampHeld<UI::Rect, clampRectValue>},
    {"UInt Range", clampHeld<value_range<unsigned int>, clampUIntRange>},
};

// A type name without a row, such as "Float" or "Color", leaves the value as it was parsed.
void pullIntoCoordinateRange(const String& typeName, boost::any& value) {
    for (const CoordinateClamp& row : kCoordinateClamps) {
        if (sameBytes(typeName, row.typeName)) {
            row.clamp(value);
            return;
        }
    }
}

} // namespace

// The "Checked" types: "invalid" for an absent value, else the plain text.
// Reading never fails; a text that does not parse is an absent value.
template <typename T>
void PropertySerialization::registerCheckedType(const String& typeName, String (*toText)(const T&),
                                                checked_value<T> (*fromText)(const String&)) {
    // The two levels mean different things: the outer checked_value says whether the text could be
    // read, the inner one whether a value is present. Under "Checked UInt" both "invalid" and
    // "abc" give a present outer value around an absent inner one. The lambdas copy the function
    // pointers, so they stay usable after this call returns.
    registerType<checked_value<T>>(
        typeName,
        [toText](const checked_value<T>& value) -> String {
            return value.valid ? toText(value.value) : String("invalid");
        },
        [fromText](const String& text) -> checked_value<checked_value<T>> {
            if (sameBytes(text, "invalid"))
                return checked_value<checked_value<T>>(checked_value<T>(), true);
            return checked_value<checked_value<T>>(fromText(text), true);
        });
}

// Orders by name, then type name, then text. A later field counts only when neither of the earlier
// ones is less than the other, and only the < of String is used.
bool PropertySerialization::SerializedProperty::operator<(const SerializedProperty& other) const {
    if (name < other.name)
        return true;
    if (other.name < name)
        return false;
    if (typeName < other.typeName)
        return true;
    if (other.typeName < typeName)
        return false;
    return text < other.text;
}

PropertySerialization::PropertySerialization() = default;
PropertySerialization::~PropertySerialization() = default;

// Several names share one C++ type: "String", "KeyPath", "Image" and "CommandID" all hold a
// String, "UInt" and "Color" an unsigned int. The held type therefore cannot tell them apart, and
// the name has to travel with the value.
void PropertySerialization::registerStandardTypes() {
    registerType<int>("Int", intToText, intFromText);
    registerType<unsigned int>("UInt", uintToText, uintFromText);
    registerType<UI::Point>("Point", pointToText, pointFromText);
    registerType<UI::Size>("Size", sizeToText, sizeFromText);
    registerType<UI::Rect>("Rect", rectToText, rectFromText);
    registerCheckedType<UI::Rect>("Checked Rect", rectToText, rectFromText);
    registerType<String>("String", textToText, textFromText);
    registerType<String>("KeyPath", textToText, textFromText);
    registerType<String>("Image", textToText, textFromText);
    registerType<float>("Float", floatToText, floatFromText);
    registerCheckedType<unsigned int>("Checked UInt", uintToText, uintFromText);
    registerCheckedType<UI::Point>("Checked Point", pointToText, pointFromText);
    registerCheckedType<float>("Checked Float", floatToText, floatFromText);
    registerType<bool>("Bool", boolToText, boolFromText);
    registerType<value_range<float>>("Float Range", floatRangeToText, floatRangeFromText);
    registerType<value_range<unsigned int>>("UInt Range", uintRangeToText, uintRangeFromText);
    registerType<unsigned int>("Color", colorToText, colorFromText);
    registerCheckedType<unsigned int>("Checked Color", colorToText, colorFromText);
    registerType<String>("CommandID", textToText, textFromText);
}

// The first registration of a name stands, and a repeat changes nothing and returns false. Both
// tables are filled together, so a name added here can be both written and read.
bool PropertySerialization::addConverters(const String& typeName, Formatter formatter, Parser parser) {
    if (isRegistered(typeName))
        return false;
    m_formatters.emplace(typeName, std::move(formatter));
    m_parsers.emplace(typeName, std::move(parser));
    return true;
}

bool PropertySerialization::isRegistered(const String& typeName) const {
    // A name found in either table counts as taken, so a second registration cannot pair its
    // converter with one from the first.
    return m_formatters.count(typeName) != 0 || m_parsers.count(typeName) != 0;
}

std::vector<String> PropertySerialization::enumValueNames(const String& typeName) const {
    const auto it = m_enumNames.find(typeName);
    // Returns a copy, empty for a type name that has no list.
    return it == m_enumNames.end() ? std::vector<String>() : it->second;
}

// Lowers a whole list ahead of time, so that matchName has only the searched text to lower.
std::vector<std::string> PropertySerialization::lowerCased(const std::vector<String>& names) {
    std::vector<std::string> lowered;
    lowered.reserve(names.size());
    for (const String& name : names)
        lowered.push_back(asciiLower(name));
    return lowered;
}

// The names must already be lowered, as lowerCased does; a capital letter left in one would never
// match. With "left" and "right", the text "RIGHT" gives index 1. Of names that become equal once
// lowered the first wins, and no match gives an absent index.
checked_value<std::size_t> PropertySerialization::matchName(const std::vector<std::string>& loweredNames,
                                                            const String& text) {
    const std::string lowered = asciiLower(text);
    for (std::size_t i = 0; i < loweredNames.size(); ++i) {
        if (loweredNames[i] == lowered)
            return i;
    }
    return {};
}

checked_value<String> PropertySerialization::serializeValue(const String& typeName,
                                                            const boost::any& value) const {
    const auto it = m_formatters.find(typeName);
    // An unknown type name gives an absent text, which makes serializeProperty skip the property.
    if (it == m_formatters.end())
        return {};
    return it->second(value);
}

// An empty result stands for failure, an unknown type name included, and deserializeProperty
// relies on that.
boost::any PropertySerialization::deserializeValue(const String& typeName, const String& text,
                                                   Numbers numbers) const {
    const auto it = m_parsers.find(typeName);
    if (it == m_parsers.end())
        return {};
    boost::any value = it->second(text);
    // Clamping works on the parsed value, so a number outside the coordinate range is pulled in
    // rather than refused. An empty value has nothing to clamp.
    if (numbers == Numbers::InCoordinateRange && !value.empty())
        pullIntoCoordinateRange(typeName, value);
    return value;
}

PropertySlotRef PropertySerialization::deserializeProperty(PropertyHolder& holder, const String& name,
                                                           const String& typeName, const String& text,
                                                           Numbers numbers) const {
    // Parsed before the holder is looked at, so a text that does not parse changes nothing there.
    const boost::any value = deserializeValue(typeName, text, numbers);
    if (value.empty())
        return {};
    PropertyHolder::Entry* entry = holder.findProperty(name);
    if (!entry)
        return {};
    PropertyHolder::Property& property = entry->second;
    // The names must agree as well as the held types: a text typed "Image" is not taken by a
    // property declared "String", although both hold a String. Comparing as std::string covers the
    // bytes after a NUL too.
    if (!property.typeName.valid || property.typeName.value.toStdString() != typeName.toStdString())
        return {};
    // Only a refusal ends here. A value that was stored but not applied, because applyOnSet is
    // clear, still counts as read.
    if (PropertyHolder::storePropertyValue(property, value) == PropertyHolder::StoreRefused)
        return {};
    // Set only after the store succeeded, so a refused value does not cause the property to be
    // written back.
    property.persist = true;
    // The signal belongs to the holder's own record, so the reference is good only while the
    // holder lives. Nothing has been emitted yet, even when the value was applied.
    return PropertySlotRef{&property.changedSignal(), static_cast<std::int64_t>(property.order)};
}

// Returns whether the property belongs in a layout, not whether formatting worked: a property that
// is not persistent still has its three texts filled in. They stay untouched when the type name is
// absent or the value gives no text.
bool PropertySerialization::serializeProperty(const PropertyHolder::Entry& entry, String& name,
                                              String& typeName, String& text) const {
    const PropertyHolder::Property& property = entry.second;
    if (!property.typeName.valid)
        return false;
    // The stored value is written, not the effective one, so a value set while applyOnSet was
    // clear is kept in the layout.
    const checked_value<String> formatted = serializeValue(property.typeName.value, property.storedValue);
    if (!formatted.valid)
        return false;
    name = entry.first;
    typeName = property.typeName.value;
    text = formatted.value;
    return property.persist;
}

std::vector<PropertySerialization::SerializedProperty>
PropertySerialization::serializeProperties(const PropertyHolder& holder) const {
    std::vector<SerializedProperty> result;
    // Follows declaration order, so the same holder gives the same sequence each time, whatever
    // the hashing of names.
    for (const PropertyHolder::Entry* entry : holder.entries()) {
        SerializedProperty serialized;
        if (serializeProperty(*entry, serialized.name, serialized.typeName, serialized.text))
            result.push_back(std::move(serialized));
    }
    return result;
}

} // namespace Util
