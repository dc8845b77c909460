/*
 * Gives typed access to one slot of the dispatch table, which holds the value as a variant; the
 * object itself stores only fixed facts about the parameter. Table, element and host are not
 * owned, and the table must outlive this object.
 */
#include "dsp/dispatcher/ElementDispatcherParam.h"

#include "dsp/commands/DispatchTable.h"
#include "dsp/host/ElementHost.h"

#include <boost/variant/get.hpp>

#include <utility>

namespace DSP {

template <typename T>
ElementDispatcherParam<T>::ElementDispatcherParam(String name, Element* element, ElementHost* host,
                                                  DispatchTable& table, unsigned index, value_range<T> range,
                                                  T defaultValue, const ParamInfo& registrationInfo)
    : m_name(std::move(name))
    , m_element(element)
    , m_host(host)
    , m_table(table)
    , m_index(index)
    , m_range(range)
    , m_defaultValue(defaultValue)
    , m_registrationInfo(std::make_unique<ParamInfo>(registrationInfo)) {}

template <typename T>
ElementDispatcherParam<T>::~ElementDispatcherParam() = default;

template <typename T>
T ElementDispatcherParam<T>::GetValue(unsigned side) const {
    const ParamValue value = m_table.getValue(m_index, side);
    if (const T* typed = boost::get<T>(&value))
        return *typed;
    return m_defaultValue;
}

// The value is passed on as given; m_range is not applied here.
template <typename T>
void ElementDispatcherParam<T>::SetValue(unsigned side, const T& value, ParamChangeContext tag) {
    m_table.setValue(m_index, side, ParamValue(value), tag);
}

// Without a host there is nobody to tell, so the gesture calls do nothing.
template <typename T>
void ElementDispatcherParam<T>::BeginEdit() {
    if (m_host)
        m_host->BeginParamGesture(m_element, m_name);
}

template <typename T>
void ElementDispatcherParam<T>::EndEdit() {
    if (m_host)
        m_host->EndParamGesture(m_element, m_name);
}

// The member bodies are visible only here, so a further value type needs its own line or it will
// not link.
template class ElementDispatcherParam<float>;
template class ElementDispatcherParam<bool>;
template class ElementDispatcherParam<unsigned int>;

} // namespace DSP
