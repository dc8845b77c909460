#pragma once

#include "params/DefaultParam.h"

namespace Controller {

// A switch: a bool parameter whose range is always {false, true}.
//
// Control thread only.
class BoolParam : public DefaultParam<bool> {
public:
    explicit BoolParam(std::unique_ptr<ParamStorage<bool>> ownedStorage);
};

} // namespace Controller
