#pragma once

#include "dsp/parameters/ElementParamImplBase.h"

#include <memory>
#include <utility>

namespace DSP {

// A handle on one element parameter, T = float, bool or unsigned int. It
// shares ownership of the parameter's implementation and forwards to it. An
// unbound handle (default-constructed, or a copy of one) answers fixed
// fallbacks instead of failing: 0 for values and the default, the empty
// range {1, 0}, a shared default registration record, a null name; SetValue
// does nothing. So code may hold handles before registration has run.
//
// Threads: copies may be made and dropped on any thread (shared_ptr counts).
// Values follow the implementation's side rule: processing code reads side 0
// inside the processing lock, control code uses side 1.
template <typename T>
class ElementParam {
public:
    ElementParam() = default;
    explicit ElementParam(std::shared_ptr<ElementParamImplBase<T>> implementation)
        : impl(std::move(implementation)) {}
    virtual ~ElementParam() = default;

    ElementParam(const ElementParam&) = default;
    ElementParam& operator=(const ElementParam&) = default;

    bool IsBound() const { return impl != nullptr; }

    T GetValue(unsigned side) const { return impl ? impl->GetValue(side) : T(); }

    void SetValue(unsigned side, const T& value, ParamChangeContext tag) const {
        if (impl)
            impl->SetValue(side, value, tag);
    }

    value_range<T> GetRange() const { return impl ? impl->GetRange() : value_range<T>{T(1), T(0)}; }

    T GetDefault() const { return impl ? impl->GetDefault() : T(); }

    // Never null. The fallback record exists once per T for the life of the
    // program, so unbound handles of one type all answer the same address.
    const ParamInfo* GetRegistrationInfo() const {
        if (impl)
            return impl->GetRegistrationInfo();
        static const ParamInfo fallback;
        return &fallback;
    }

    String GetName() const { return impl ? impl->GetName() : String(); }

    Element* GetElement() const { return impl ? impl->GetElement() : nullptr; }

    bool Matches(const Element* element, const String& name) const {
        return GetElement() == element && GetName() == name;
    }

    bool operator==(const ElementParam& other) const { return Matches(other.GetElement(), other.GetName()); }
    bool operator!=(const ElementParam& other) const { return !(*this == other); }

    const std::shared_ptr<ElementParamImplBase<T>>& GetImpl() const { return impl; }

protected:
    std::shared_ptr<ElementParamImplBase<T>> impl;
};

} // namespace DSP
