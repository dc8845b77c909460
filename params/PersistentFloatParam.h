#pragma once

#include "params/FloatParam.h"
#include "params/FloatParamMemory.h"
#include "params/PersistentParam.h"

namespace Controller {

// A level that outlives the controllers it stands for (PersistentParam).
// Range, units and flag come from the target too; the own range and default
// only feed the signals. The fallback holds the old target's default (not
// its value), range and units.
//
// Control thread only.
class PersistentFloatParam : public PersistentParam<PersistentFloatParam, FloatParam, FloatParamMemory> {
public:
    explicit PersistentFloatParam(FloatParam* controller);

    value_range<float> getRange() const override;
    String getUnits() const override;
    bool getFlag() const override;

private:
    friend class PersistentParam<PersistentFloatParam, FloatParam, FloatParamMemory>;
    static constexpr bool kFollowsRange = true;
    void fallBack();
};

} // namespace Controller
