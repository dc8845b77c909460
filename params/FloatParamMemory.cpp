/*
 * Builds an in-memory level that carries its own units text.
 */
#include "params/FloatParamMemory.h"

#include "params/ParamMemoryStorage.h"

#include <utility>

namespace Controller {

FloatParamMemory::FloatParamMemory(float initialDefault, value_range<float> initialRange, String unitsText)
    : FloatParam(std::make_unique<ParamMemoryStorage<float>>(initialDefault))
    , units(std::move(unitsText)) {
    // Nothing here clamps the initial value: a default of 2 with range 0 to 1 starts at 2.
    range = initialRange;
    defaultValue = initialDefault;
    hasDefault = true;
    rangeChanged->emit(range);
    defaultChanged->emit(defaultValue);
}

String FloatParamMemory::getUnits() const {
    return units;
}

} // namespace Controller
