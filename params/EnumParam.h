#pragma once

#include "params/DefaultParam.h"

namespace Controller {

// A choice among the unsigned values of its range, each with a name.
//
// Control thread only.
class EnumParam : public DefaultParam<unsigned int> {
public:
    explicit EnumParam(std::unique_ptr<ParamStorage<unsigned int>> ownedStorage);

    // Here the index in decimal ("12"); subclasses with a list of names give
    // the name.
    virtual String getValueName(unsigned int index) const;
};

} // namespace Controller
