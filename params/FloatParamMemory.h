#pragma once

#include "params/FloatParam.h"

namespace Controller {

// A level whose value lives in memory, starting at its default, with its
// own units text.
//
// Control thread only.
class FloatParamMemory : public FloatParam {
public:
    FloatParamMemory(float defaultValue, value_range<float> range, String units);

    String getUnits() const override;

protected:
    String units;
};

} // namespace Controller
