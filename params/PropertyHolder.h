#pragma once

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"
#include "kvbase/util/noncopyable.h"

#include <boost/any.hpp>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Util {

class StyleSheet;

// The named, typed, observable properties of a window. A property's type is
// fixed when it is declared: its registry type name ("UInt", "Color", ...)
// and the exact C++ type of its initial value. Every later value must hold
// exactly that type (no conversions, not even int to unsigned); anything
// else is refused quietly. Layouts (through PropertySerialization), style
// classes (through the StyleSheet) and the design tools write properties;
// windows read them and watch their change signals.
//
// User-interface thread only; nothing here locks. Property records never
// move once declared, so a Property& or a signal reference stays good for
// the holder's lifetime.
class PropertyHolder : noncopyable {
public:
    struct Property : noncopyable {
        // The registry type name the value is written and read under.
        checked_value<String> typeName;
        // What the window uses.
        boost::any value;
        // The value last set; what a layout writer writes.
        boost::any storedValue;
        // While set, a successful store also replaces `value` and announces
        // the change.
        bool applyOnSet = true;
        // Set once the value came from a layout (or by setPersist); only such
        // properties are written back to layouts.
        bool persist = false;
        // Compared by the design tools with the type of each value a key path
        // reaches; absent unless someone sets it.
        checked_value<String> valueTypeFilter;
        // Declaration order: the holder's property count right after this
        // one was added (1 for the first).
        std::uint32_t order = 0;

        Signal<>& changedSignal() { return changed; }

    private:
        friend class PropertyHolder;
        Signal<> changed;
    };

    using Entry = std::pair<const String, Property>;

    // What storePropertyValue did.
    enum StoreResult : int {
        StoreRefused = 0, // the value's type is not the property's
        StoreKept = 1,    // stored, but not applied (applyOnSet clear)
        StoreApplied = 2, // stored and, when its type allows, applied
    };

    PropertyHolder();
    ~PropertyHolder();

    // Declares a property whose value and stored value both hold `initial`.
    // The type is given explicitly (addProperty<unsigned int>(...)) so that a
    // literal never fixes a property to the wrong type. Null when the name is
    // already declared; the first declaration stays as it was.
    template <typename T>
    Property* addProperty(const String& name, const String& typeName,
                          const std::type_identity_t<T>& initial) {
        return declare(name, typeName, boost::any(initial));
    }

    // The effective value when the property exists and holds exactly T.
    template <typename T>
    checked_value<T> getProperty(const String& name) const {
        const Entry* entry = findProperty(name);
        if (!entry)
            return {};
        const T* held = boost::any_cast<T>(&entry->second.value);
        if (!held)
            return {};
        return *held;
    }

    // Stores v when its type is the stored value's type; see StoreResult.
    static StoreResult storePropertyValue(Property& property, const boost::any& v);
    // storePropertyValue, then fires `changed` when the value was applied.
    static bool setPropertyValue(Property& property, const boost::any& v);

    // The property's change signal; for an undeclared name a signal that is
    // never fired, so connecting to it is harmless.
    Signal<>& propertyChangedSignal(const String& name);

    Entry* findProperty(const String& name);
    const Entry* findProperty(const String& name) const;

    // False for an undeclared name.
    bool setPersist(const String& name, bool persist);

    // The property's filter; for an undeclared name a null text marked
    // present, which matches no type.
    checked_value<String> valueTypeFilter(const String& name) const;

    // Takes the style sheet only when none is set yet.
    void setStyleSheet(std::shared_ptr<StyleSheet> styleSheet);
    const std::shared_ptr<StyleSheet>& styleSheet() const { return m_styleSheet; }

    // Applies the style sheet's values for the class to the properties
    // declared so far, once per class name; see StyleSheet.
    void addStyleClass(const String& className);
    const std::vector<String>& styleClasses() const { return m_styleClasses; }

    // The properties in declaration order.
    const std::vector<Entry*>& entries() const { return m_declarationOrder; }

private:
    Property* declare(const String& name, const String& typeName, boost::any initial);

    std::unordered_map<String, Property> m_properties;
    // The same records, in declaration order: style classes and the layout
    // writer walk them in an order that does not depend on hashing.
    std::vector<Entry*> m_declarationOrder;
    Signal<> m_fallbackSignal;
    std::shared_ptr<StyleSheet> m_styleSheet;
    std::vector<String> m_styleClasses;
};

} // namespace Util
