#pragma once

#include "dsp/parameters/ElementParam.h"
#include "dsp/parameters/ElementParamEnumImplBase.h"

#include <memory>
#include <utility>

namespace DSP {

// The handle of an enumerated parameter: an unsigned handle whose values have
// display names. Both pointers come from the same shared implementation and
// are null together. Same thread rules as ElementParam.
class ElementParamEnum : public ElementParam<unsigned int> {
public:
    ElementParamEnum() = default;
    explicit ElementParamEnum(const std::shared_ptr<ElementParamEnumImplBase>& implementation)
        : ElementParam<unsigned int>(implementation)
        , enumImpl(implementation) {}

    // A null String for an unbound handle and for values without a name.
    String GetValueName(unsigned int value) const {
        return enumImpl ? enumImpl->GetValueName(value) : String();
    }

    const std::shared_ptr<ElementParamEnumImplBase>& GetEnumImpl() const { return enumImpl; }

private:
    std::shared_ptr<ElementParamEnumImplBase> enumImpl;
};

} // namespace DSP
