#include "params/PersistentFloatParam.h"

namespace Controller {

PersistentFloatParam::PersistentFloatParam(FloatParam* controller)
    : FloatParam(nullptr) {
    range = {1.0f, 0.0f};
    rangeChanged->emit(range);
    defaultValue = 0.0f;
    hasDefault = true;
    defaultChanged->emit(defaultValue);
    attach(controller);
}

PersistentFloatParam::~PersistentFloatParam() {
    // Disconnected first: the fallback below may be the target, and its death
    // must not bring a new fallback into being.
    targetDestroyedConnection.disconnect();
    gesture.reset();
    fallback.reset();
    target = nullptr;
}

void PersistentFloatParam::attach(FloatParam* controller) {
    targetValueConnection.disconnect();
    targetRangeConnection.disconnect();
    targetDestroyedConnection.disconnect();

    if (controller) {
        const bool valueChanges = target && valueDiffers(target->getValue(), controller->getValue());
        const bool rangeChanges = target && target->getRange() != controller->getRange();
        target = controller;
        if (rangeChanges)
            setRange(controller->getRange());
        if (valueChanges)
            valueChanged->emit(getValue());
    } else {
        if (!fallback) {
            // The fallback holds the old default, not the old value.
            fallback = target ? std::make_unique<FloatParamMemory>(target->getDefault(), target->getRange(),
                                                                   target->getUnits())
                              : std::make_unique<FloatParamMemory>(0.0f, value_range<float>{0.0f, 1.0f}, "");
        }
        target = fallback.get();
        setDefault(fallback->getDefault());
        setRange(fallback->getRange());
    }

    targetValueConnection =
        target->valueChanged->connectM([this](const float&) { valueChanged->emit(getValue()); }, *this);
    targetRangeConnection = target->rangeChanged->connectM(
        [this](const value_range<float>&) { setRange(target->getRange()); }, *this);
    targetDestroyedConnection = target->destructionSignal->connectM([this] { onTargetDestroyed(); }, *this);
}

void PersistentFloatParam::onTargetDestroyed() {
    // Cleared first: a dying target must not be asked for anything, so a
    // fallback made now starts from the built-in default.
    target = nullptr;
    attach(nullptr);
}

boost::any PersistentFloatParam::getIdentity() const {
    return target->getIdentity();
}

void PersistentFloatParam::setStoredValue(float value) {
    target->setValue(value);
}

float PersistentFloatParam::getValue() const {
    return target->getValue();
}

void PersistentFloatParam::beginEdit() {
    gesture = grabParam<float>(target);
}

void PersistentFloatParam::endEdit() {
    gesture.reset();
}

value_range<float> PersistentFloatParam::getRange() const {
    return target->getRange();
}

float PersistentFloatParam::getDefault() const {
    return target->getDefault();
}

String PersistentFloatParam::getUnits() const {
    return target->getUnits();
}

bool PersistentFloatParam::getFlag() const {
    return target->getFlag();
}

} // namespace Controller
