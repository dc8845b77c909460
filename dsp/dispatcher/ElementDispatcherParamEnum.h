#pragma once

#include "dsp/dispatcher/ElementDispatcherParam.h"
#include "dsp/parameters/ElementParamEnumImplBase.h"

#include "params/noncopyable2.h"

#include <vector>

namespace DSP {

// The element dispatcher's implementation of an enumerated parameter: the
// unsigned implementation plus one display name per value of the range.
// Immutable after construction; same thread rules as ElementDispatcherParam.
class ElementDispatcherParamEnum : public ElementParamEnumImplBase, noncopyable2 {
public:
    // valueNames holds one zero-terminated UTF-8 text per value from
    // range.min to range.max, in value order, or is null (no names).
    ElementDispatcherParamEnum(String name, Element* element, ElementHost* host, DispatchTable& table,
                               unsigned index, value_range<unsigned int> range, unsigned int defaultValue,
                               const char* const* valueNames, const ParamInfo& registrationInfo);

    unsigned int GetValue(unsigned side) const override { return impl.GetValue(side); }
    void SetValue(unsigned side, const unsigned int& value, ParamChangeContext tag) override {
        impl.SetValue(side, value, tag);
    }
    value_range<unsigned int> GetRange() const override { return impl.GetRange(); }
    unsigned int GetDefault() const override { return impl.GetDefault(); }
    const ParamInfo* GetRegistrationInfo() const override { return impl.GetRegistrationInfo(); }
    void BeginEdit() override { impl.BeginEdit(); }
    void EndEdit() override { impl.EndEdit(); }
    Element* GetElement() const override { return impl.GetElement(); }
    String GetName() const override { return impl.GetName(); }

    String GetValueName(unsigned int index) const override;

    unsigned GetIndex() const noexcept { return impl.GetIndex(); }

private:
    ElementDispatcherParam<unsigned int> impl;
    std::vector<String> valueNames;
};

} // namespace DSP
