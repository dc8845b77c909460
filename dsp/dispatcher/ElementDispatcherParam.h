#pragma once

#include "dsp/parameters/ElementParamImplBase.h"
#include "dsp/parameters/ParamInfo.h"

#include "params/noncopyable2.h"

#include <memory>

namespace DSP {

class DispatchTable;
class ElementHost;

// The element dispatcher's implementation of one registered float, bool or
// unsigned parameter: name, range, default and a private copy of the
// registration record, with the value read and written through the
// dispatcher's dispatch table at the parameter's index. Immutable after
// construction; made when the element commits its registrations and shared
// by the element-side handle.
//
// Threads: GetValue and SetValue follow the dispatch table (side 0 inside
// the processing lock, other sides on the control thread). BeginEdit and
// EndEdit report the host's automation gesture, control thread only.
template <typename T>
class ElementDispatcherParam : public ElementParamImplBase<T>, noncopyable2 {
public:
    ElementDispatcherParam(String name, Element* element, ElementHost* host, DispatchTable& table,
                           unsigned index, value_range<T> range, T defaultValue,
                           const ParamInfo& registrationInfo);
    ~ElementDispatcherParam() override;

    // The registered default when the table's record is of another type.
    T GetValue(unsigned side) const override;
    void SetValue(unsigned side, const T& value, ParamChangeContext tag) override;
    value_range<T> GetRange() const override { return m_range; }
    T GetDefault() const override { return m_defaultValue; }
    const ParamInfo* GetRegistrationInfo() const override { return m_registrationInfo.get(); }
    void BeginEdit() override;
    void EndEdit() override;
    Element* GetElement() const override { return m_element; }
    String GetName() const override { return m_name; }

    unsigned GetIndex() const noexcept { return m_index; }

private:
    String m_name;
    Element* m_element;
    ElementHost* m_host;
    DispatchTable& m_table;
    unsigned m_index;
    value_range<T> m_range;
    T m_defaultValue;
    std::unique_ptr<ParamInfo> m_registrationInfo;
};

extern template class ElementDispatcherParam<float>;
extern template class ElementDispatcherParam<bool>;
extern template class ElementDispatcherParam<unsigned int>;

} // namespace DSP
