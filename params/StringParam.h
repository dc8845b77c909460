#pragma once

#include "params/DefaultParam.h"

namespace Controller {

// A text parameter: no range and no validators, so setValue stores any
// text. Its default starts as the null String.
//
// Control thread only.
class StringParam : public DefaultParam<String, Param<String>> {
public:
    explicit StringParam(std::unique_ptr<ParamStorage<String>> ownedStorage);
};

} // namespace Controller
