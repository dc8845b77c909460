#pragma once

#include "params/PropertyHolder.h"
#include "params/PropertySlotRef.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"
#include "kvbase/util/noncopyable.h"

#include <boost/any.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Util {

// The registry that turns property values into text and back, keyed by type
// name ("UInt", "Color", "Rect", ...). Layout files, the style sheet and the
// design tools all store a property as (name, type name, text) and go
// through here. A registered type T always travels as a boost::any holding
// exactly T; a value of any other type has no text.
//
// Texts are the same whatever the user's locale: floats are written with "."
// and as many digits as it takes to read back the same float, and read with
// either "." or "," as the decimal separator.
//
// The canvas owns one, registers the standard types at once, and window
// classes add their enumerations when the first of them is built.
// User-interface thread only. Nothing here throws or logs: failures are an
// absent text, an empty value, false or an invalid slot reference.
class PropertySerialization : noncopyable {
public:
    // One property as a layout stores it. Sorts by name, then type, then text.
    struct SerializedProperty {
        String name;
        String typeName;
        String text;

        bool operator<(const SerializedProperty& other) const;
    };

    // How a reader takes the numbers of the standard number and geometry
    // types ("Int", "UInt", "Checked UInt", "Point", "Checked Point", "Size",
    // "Rect", "Checked Rect", "UInt Range"): as written, or pulled into the
    // toolkit's coordinate range (params/UI/CoordinateRange.h), as the
    // readers of layout files and the style sheet take them. Colours and
    // every other type keep their values either way.
    enum class Numbers { AsWritten, InCoordinateRange };

    PropertySerialization();
    ~PropertySerialization();

    // Registers a type by its typed converters. False, changing nothing,
    // when the name is taken or a converter is empty.
    template <typename T>
    bool registerType(const String& typeName, std::function<String(const T&)> toText,
                      std::function<checked_value<T>(const String&)> fromText) {
        if (!toText || !fromText)
            return false;
        return addConverters(
            typeName,
            [toText = std::move(toText)](const boost::any& value) -> checked_value<String> {
                const T* held = boost::any_cast<T>(&value);
                if (!held)
                    return {};
                return toText(*held);
            },
            [fromText = std::move(fromText)](const String& text) -> boost::any {
                checked_value<T> parsed = fromText(text);
                if (!parsed.valid)
                    return {};
                return boost::any(std::move(parsed.value));
            });
    }

    // Registers an enumeration E whose value i is written as names[i]; an
    // index outside the list has no text. Reading compares the ASCII
    // lower-cased text with the lower-cased names and takes the first equal
    // one; there is no trimming. False, changing nothing, when the name is
    // taken. The names are kept for the design tools (enumValueNames).
    template <typename E>
    bool registerEnum(const String& typeName, std::vector<String> names) {
        static_assert(std::is_enum_v<E> || std::is_integral_v<E>, "an enumeration is held as an index");
        if (isRegistered(typeName))
            return false;
        auto given = std::make_shared<const std::vector<String>>(names);
        auto lowered = std::make_shared<const std::vector<std::string>>(lowerCased(names));
        addConverters(
            typeName,
            [given](const boost::any& value) -> checked_value<String> {
                const E* held = boost::any_cast<E>(&value);
                if (!held)
                    return {};
                const auto index = static_cast<std::int64_t>(*held);
                if (index < 0 || static_cast<std::uint64_t>(index) >= given->size())
                    return {};
                return (*given)[static_cast<std::size_t>(index)];
            },
            [lowered](const String& text) -> boost::any {
                const checked_value<std::size_t> index = matchName(*lowered, text);
                if (!index.valid)
                    return {};
                return boost::any(static_cast<E>(index.value));
            });
        m_enumNames[typeName] = std::move(names);
        return true;
    }

    // The standard types of every canvas: "Int", "UInt", "Point", "Size",
    // "Rect", "Checked Rect", "String", "KeyPath", "Image", "Float",
    // "Checked UInt", "Checked Point", "Checked Float", "Bool", "Float Range",
    // "UInt Range", "Color", "Checked Color", "CommandID", in that order. A
    // name that is already taken keeps its converters.
    void registerStandardTypes();

    bool isRegistered(const String& typeName) const;
    // The names of an enumeration as registered, in value order; empty for
    // any other type name.
    std::vector<String> enumValueNames(const String& typeName) const;

    // Absent when the type is unknown or the value does not hold it.
    checked_value<String> serializeValue(const String& typeName, const boost::any& value) const;
    // Empty when the type is unknown or the text does not parse.
    boost::any deserializeValue(const String& typeName, const String& text,
                                Numbers numbers = Numbers::AsWritten) const;

    // Parses the text and stores it in the holder's property `name`, which
    // must be declared under exactly this type name; marks the property
    // persistent. Does not fire the change signal: the result carries it,
    // with the property's order, for the caller to fire once a whole set of
    // properties is in. Invalid when anything fails; the property is then
    // unchanged.
    PropertySlotRef deserializeProperty(PropertyHolder& holder, const String& name, const String& typeName,
                                        const String& text, Numbers numbers = Numbers::AsWritten) const;

    // Formats the property's stored value under its own type name. On
    // success fills the three outputs and answers the property's persist
    // flag; otherwise false and the outputs are untouched.
    bool serializeProperty(const PropertyHolder::Entry& entry, String& name, String& typeName,
                           String& text) const;

    // The persistent properties whose values format, in declaration order.
    std::vector<SerializedProperty> serializeProperties(const PropertyHolder& holder) const;

private:
    using Formatter = std::function<checked_value<String>(const boost::any&)>;
    using Parser = std::function<boost::any(const String&)>;

    bool addConverters(const String& typeName, Formatter formatter, Parser parser);
    template <typename T>
    void registerCheckedType(const String& typeName, String (*toText)(const T&),
                             checked_value<T> (*fromText)(const String&));

    static std::vector<std::string> lowerCased(const std::vector<String>& names);
    static checked_value<std::size_t> matchName(const std::vector<std::string>& loweredNames,
                                                const String& text);

    std::map<String, Formatter> m_formatters;
    std::unordered_map<String, Parser> m_parsers;
    std::map<String, std::vector<String>> m_enumNames;
};

} // namespace Util
