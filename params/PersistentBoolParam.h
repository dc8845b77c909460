#pragma once

#include "params/BoolParam.h"
#include "params/BoolParamMemory.h"
#include "params/PersistentParam.h"

namespace Controller {

// A switch that outlives the controllers it stands for (PersistentParam).
// Its range is its own, taken from the first controller (the range clamp
// reads it). The fallback starts from the old target's default, true without
// one, and takes the old target's value every time the switch falls back.
//
// Control thread only.
class PersistentBoolParam : public PersistentParam<PersistentBoolParam, BoolParam, BoolParamMemory> {
public:
    explicit PersistentBoolParam(BoolParam* controller);

private:
    friend class PersistentParam<PersistentBoolParam, BoolParam, BoolParamMemory>;
    static constexpr bool kFollowsRange = false;
    void fallBack();
    void attached();
};

} // namespace Controller
