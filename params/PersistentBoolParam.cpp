#include "params/PersistentBoolParam.h"

namespace Controller {

PersistentBoolParam::PersistentBoolParam(BoolParam* controller)
    : BoolParam(nullptr) {
    if (controller)
        range = controller->getRange();
    rangeChanged->emit(range);
    defaultValue = false;
    hasDefault = true;
    defaultChanged->emit(defaultValue);
    attach(controller);
}

PersistentBoolParam::~PersistentBoolParam() {
    // Disconnected first: the fallback below may be the target, and its death
    // must not bring a new fallback into being.
    targetDestroyedConnection.disconnect();
    gesture.reset();
    fallback.reset();
    target = nullptr;
}

void PersistentBoolParam::attach(BoolParam* controller) {
    targetValueConnection.disconnect();
    targetDestroyedConnection.disconnect();

    if (controller) {
        const bool valueChanges = target && target->getValue() != controller->getValue();
        target = controller;
        if (valueChanges)
            valueChanged->emit(getValue());
    } else {
        if (!fallback)
            fallback = std::make_unique<BoolParamMemory>(target ? target->getDefault() : true);
        if (target)
            fallback->setValue(target->getValue());
        target = fallback.get();
    }
    setDefault(target->getDefault());

    targetValueConnection =
        target->valueChanged->connectM([this](const bool&) { valueChanged->emit(getValue()); }, *this);
    targetDestroyedConnection = target->destructionSignal->connectM([this] { onTargetDestroyed(); }, *this);
}

void PersistentBoolParam::onTargetDestroyed() {
    // Cleared first: a dying target must not be asked for anything, so a
    // fallback made now starts from the built-in default.
    target = nullptr;
    attach(nullptr);
}

boost::any PersistentBoolParam::getIdentity() const {
    return target->getIdentity();
}

void PersistentBoolParam::setStoredValue(bool value) {
    target->setValue(value);
}

bool PersistentBoolParam::getValue() const {
    return target->getValue();
}

void PersistentBoolParam::beginEdit() {
    gesture = grabParam<bool>(target);
}

void PersistentBoolParam::endEdit() {
    gesture.reset();
}

bool PersistentBoolParam::getDefault() const {
    return target->getDefault();
}

} // namespace Controller
