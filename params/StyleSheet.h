#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"
#include "kvbase/util/noncopyable.h"

#include <boost/any.hpp>

#include <cstddef>
#include <map>
#include <utility>

namespace Util {

class PropertySerialization;

// Typed default values of window properties by style class: for windows of
// class C, property P has value V. Read once per canvas from the style-sheet
// JSON, each value converted by the property registry, so a style value is
// exactly what a layout would hold for that property type. Property holders
// apply a class's values when the class is added to them; widgets also ask
// for values they draw with.
//
// The file is an object whose "Classes" array holds objects with a
// "ClassName" text and a "Properties" array of objects with "PropertyName",
// "PropertyType" (a registry type name) and "Value" (a text, a number or a
// boolean, taken as its text). Values of the number and geometry types are
// pulled into the toolkit's coordinate range as they are read
// (PropertySerialization::Numbers::InCoordinateRange).
//
// User-interface thread only. The canvas fills it once and shares it with
// every holder; after that it is only read.
class StyleSheet : noncopyable {
public:
    struct Entry {
        boost::any value;
        // The "PropertyType" the value was read with.
        String typeName;
    };

    StyleSheet();
    ~StyleSheet();

    // Adds the style sheet's entries, converting each value with the
    // registry. A later entry for the same class and property replaces the
    // earlier one. Stops with false at the first thing it cannot use (text
    // that is no JSON, a missing member, a name that is no text, a value that
    // is an array or an object or does not parse as its type), keeping every
    // entry read before; true when everything was read. Never throws.
    bool load(const String& text, const PropertySerialization& registry);

    // The value for exactly this class and property; there is no inheritance
    // between classes.
    checked_value<boost::any> lookup(const String& className, const String& propertyName) const;

    // Present when the entry exists and holds exactly T.
    template <typename T>
    checked_value<T> get(const String& className, const String& propertyName) const {
        const auto it = m_entries.find(Key(className, propertyName));
        if (it == m_entries.end())
            return {};
        const T* held = boost::any_cast<T>(&it->second.value);
        if (!held)
            return {};
        return *held;
    }

    bool isEmpty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }

private:
    using Key = std::pair<String, String>;
    // Class name first, then property name, each byte-wise.
    struct KeyLess {
        bool operator()(const Key& a, const Key& b) const {
            if (a.first < b.first)
                return true;
            if (b.first < a.first)
                return false;
            return a.second < b.second;
        }
    };

    std::map<Key, Entry, KeyLess> m_entries;
};

} // namespace Util
