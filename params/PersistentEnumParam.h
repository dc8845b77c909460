#pragma once

#include "params/EnumParam.h"
#include "params/EnumParamMemory.h"
#include "params/PersistentParam.h"

namespace Controller {

// A choice that outlives the controllers it stands for (PersistentParam).
// Range and names come from the target too; the own range and default only
// feed the signals. The fallback copies the old target's default, range,
// names and value when it is made.
//
// Control thread only.
class PersistentEnumParam : public PersistentParam<PersistentEnumParam, EnumParam, EnumParamMemory> {
public:
    explicit PersistentEnumParam(EnumParam* controller);

    value_range<unsigned int> getRange() const override;
    String getValueName(unsigned int index) const override;

private:
    friend class PersistentParam<PersistentEnumParam, EnumParam, EnumParamMemory>;
    static constexpr bool kFollowsRange = true;
    void fallBack();
    void makeFallback();
};

} // namespace Controller
