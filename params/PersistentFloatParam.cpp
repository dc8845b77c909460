/*
 * Builds the persistent level over PersistentParam, announcing starting values before it attaches
 * and the fallback's default and range when it falls back.
 */
#include "params/PersistentFloatParam.h"

namespace Controller {

PersistentFloatParam::PersistentFloatParam(FloatParam* controller) {
    range = {1.0f, 0.0f};
    rangeChanged->emit(range);
    defaultValue = 0.0f;
    hasDefault = true;
    defaultChanged->emit(defaultValue);
    attach(controller);
}

void PersistentFloatParam::fallBack() {
    // Made once and then reused: a later fall back returns to the default, range and units taken
    // the first time.
    if (!fallback) {
        fallback = target ? std::make_unique<FloatParamMemory>(target->getDefault(), target->getRange(),
                                                               target->getUnits())
                          : std::make_unique<FloatParamMemory>(0.0f, value_range<float>{0.0f, 1.0f}, "");
    }
    target = fallback.get();
    setDefault(fallback->getDefault());
    setRange(fallback->getRange());
}

value_range<float> PersistentFloatParam::getRange() const {
    // Never null after construction, as attach always leaves a target.
    return target->getRange();
}

String PersistentFloatParam::getUnits() const {
    return target->getUnits();
}

bool PersistentFloatParam::getFlag() const {
    return target->getFlag();
}

} // namespace Controller
