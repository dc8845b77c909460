/*
 * Builds a switch from one argument, which seeds both the memory storage and the default that
 * resetToDefault applies.
 */
#include "params/BoolParamMemory.h"

#include "params/ParamMemoryStorage.h"

namespace Controller {

BoolParamMemory::BoolParamMemory(bool initialDefault)
    : BoolParam(std::make_unique<ParamMemoryStorage<bool>>(initialDefault)) {
    range = {false, true};
    defaultValue = initialDefault;
    hasDefault = true;
    rangeChanged->emit(range);
    defaultChanged->emit(defaultValue);
}

} // namespace Controller
