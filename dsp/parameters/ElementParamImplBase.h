#pragma once

#include "dsp/parameters/ParamChangeContext.h"
#include "dsp/parameters/ParamInfo.h"

#include "params/value_range.h"

#include "kvbase/util/String.h"

namespace DSP {

class Element;

// What stands behind an element parameter handle: the parameter's name,
// range, default and registration record, and access to its value on either
// side (0 the processing side, the element's own variable; any other value
// the control side's copy). The element dispatcher implements it over its
// dispatch table.
//
// Threads: GetValue and SetValue follow the side rule of the dispatch table
// (side 0 inside the processing lock, other sides on the control thread);
// BeginEdit and EndEdit run on the control thread; the rest never changes
// after construction and may be read anywhere.
template <typename T>
class ElementParamImplBase {
public:
    virtual ~ElementParamImplBase() = default;

    virtual T GetValue(unsigned side) const = 0;
    virtual void SetValue(unsigned side, const T& value, ParamChangeContext tag) = 0;
    virtual value_range<T> GetRange() const = 0;
    virtual T GetDefault() const = 0;
    virtual const ParamInfo* GetRegistrationInfo() const = 0;
    // Open and close the host's automation gesture on the parameter.
    virtual void BeginEdit() = 0;
    virtual void EndEdit() = 0;
    virtual Element* GetElement() const = 0;
    virtual String GetName() const = 0;
};

} // namespace DSP
