#pragma once

#include "params/BoolParam.h"

namespace Controller {

// A switch whose value lives in memory, starting at its default.
//
// Control thread only.
class BoolParamMemory : public BoolParam {
public:
    explicit BoolParamMemory(bool defaultValue);
};

} // namespace Controller
