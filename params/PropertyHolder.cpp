#include "params/PropertyHolder.h"

#include "params/StyleSheet.h"

#include <algorithm>

namespace Util {

PropertyHolder::PropertyHolder() = default;
PropertyHolder::~PropertyHolder() = default;

PropertyHolder::Property* PropertyHolder::declare(const String& name, const String& typeName,
                                                  boost::any initial) {
    const auto [it, inserted] = m_properties.try_emplace(name);
    if (!inserted)
        return nullptr;
    Property& property = it->second;
    property.typeName = typeName;
    property.storedValue = initial;
    property.value = std::move(initial);
    property.order = static_cast<std::uint32_t>(m_properties.size());
    m_declarationOrder.push_back(&*it);
    return &property;
}

PropertyHolder::StoreResult PropertyHolder::storePropertyValue(Property& property, const boost::any& v) {
    // An empty value has the type void, so it only replaces an empty value.
    if (v.type() != property.storedValue.type())
        return StoreRefused;
    property.storedValue = v;
    if (!property.applyOnSet)
        return StoreKept;
    if (v.type() == property.value.type())
        property.value = v;
    return StoreApplied;
}

bool PropertyHolder::setPropertyValue(Property& property, const boost::any& v) {
    if (storePropertyValue(property, v) != StoreApplied)
        return false;
    property.changed.emit();
    return true;
}

Signal<>& PropertyHolder::propertyChangedSignal(const String& name) {
    Entry* entry = findProperty(name);
    return entry ? entry->second.changed : m_fallbackSignal;
}

PropertyHolder::Entry* PropertyHolder::findProperty(const String& name) {
    const auto it = m_properties.find(name);
    return it == m_properties.end() ? nullptr : &*it;
}

const PropertyHolder::Entry* PropertyHolder::findProperty(const String& name) const {
    const auto it = m_properties.find(name);
    return it == m_properties.end() ? nullptr : &*it;
}

bool PropertyHolder::setPersist(const String& name, bool persist) {
    Entry* entry = findProperty(name);
    if (!entry)
        return false;
    entry->second.persist = persist;
    return true;
}

checked_value<String> PropertyHolder::valueTypeFilter(const String& name) const {
    const Entry* entry = findProperty(name);
    if (!entry)
        return checked_value<String>(String(), true);
    return entry->second.valueTypeFilter;
}

void PropertyHolder::setStyleSheet(std::shared_ptr<StyleSheet> styleSheet) {
    if (!m_styleSheet)
        m_styleSheet = std::move(styleSheet);
}

void PropertyHolder::addStyleClass(const String& className) {
    if (std::find(m_styleClasses.begin(), m_styleClasses.end(), className) != m_styleClasses.end())
        return;
    if (m_styleSheet) {
        // Only the properties present now: a change handler that declares
        // more while the class is applied neither gets styled by it nor
        // disturbs the walk. Holding the sheet keeps it alive through the
        // handlers too.
        const std::shared_ptr<StyleSheet> sheet = m_styleSheet;
        const std::size_t count = m_declarationOrder.size();
        for (std::size_t i = 0; i < count; ++i) {
            Entry& entry = *m_declarationOrder[i];
            const checked_value<boost::any> styled = sheet->lookup(className, entry.first);
            if (!styled.valid)
                continue;
            // A value of another type ends the class here, by design: the
            // remaining properties keep what they have.
            if (styled.value.type() != entry.second.value.type())
                break;
            setPropertyValue(entry.second, styled.value);
        }
    }
    m_styleClasses.push_back(className);
}

} // namespace Util
