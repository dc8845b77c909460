#pragma once

#include "dsp/parameters/ElementParamImplBase.h"

namespace DSP {

// The implementation behind an enumerated parameter: an unsigned parameter
// whose values have display names. Same thread rules as its base.
class ElementParamEnumImplBase : public ElementParamImplBase<unsigned int> {
public:
    // The name of a value of the range; a null String when the value lies
    // outside the range or has no name.
    virtual String GetValueName(unsigned int index) const = 0;
};

} // namespace DSP
