#pragma once

#include "params/DefaultParam.h"

namespace Controller {

// A level: a float within its range, with a units text and a flag that the
// framework passes through to the host unchanged.
//
// Control thread only.
class FloatParam : public DefaultParam<float> {
public:
    explicit FloatParam(std::unique_ptr<ParamStorage<float>> ownedStorage);

    // Here the empty text "".
    virtual String getUnits() const;
    // Here false.
    virtual bool getFlag() const;
};

} // namespace Controller
