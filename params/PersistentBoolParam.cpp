/*
 * Builds the persistent switch over PersistentParam: it takes its range once, before attaching,
 * since this kind does not follow its target's range.
 */
#include "params/PersistentBoolParam.h"

namespace Controller {

PersistentBoolParam::PersistentBoolParam(BoolParam* controller) {
    if (controller)
        range = controller->getRange();
    rangeChanged->emit(range);
    defaultValue = false;
    hasDefault = true;
    defaultChanged->emit(defaultValue);
    attach(controller);
}

void PersistentBoolParam::fallBack() {
    if (!fallback)
        fallback = std::make_unique<BoolParamMemory>(target ? target->getDefault() : true);
    if (target)
        fallback->setValue(target->getValue());
    target = fallback.get();
}

// attach has set target by now, to the controller or the fallback.
void PersistentBoolParam::attached() {
    setDefault(target->getDefault());
}

} // namespace Controller
