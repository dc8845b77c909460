#include "params/PersistentEnumParam.h"

#include <vector>

namespace Controller {
namespace {

// Names are copied from a dying controller one per value; a range this wide
// is no list of choices, and copying it would take hours and all memory.
constexpr std::uint64_t maxNamesCopied = 1u << 16;

} // namespace

PersistentEnumParam::PersistentEnumParam(EnumParam* controller)
    : EnumParam(nullptr) {
    range = {1, 0};
    rangeChanged->emit(range);
    defaultValue = 0;
    hasDefault = true;
    defaultChanged->emit(defaultValue);
    attach(controller);
}

PersistentEnumParam::~PersistentEnumParam() {
    // Disconnected first: the fallback below may be the target, and its death
    // must not bring a new fallback into being.
    targetDestroyedConnection.disconnect();
    gesture.reset();
    fallback.reset();
    target = nullptr;
}

void PersistentEnumParam::attach(EnumParam* controller) {
    targetValueConnection.disconnect();
    targetRangeConnection.disconnect();
    targetDestroyedConnection.disconnect();

    if (controller) {
        const bool valueChanges = target && target->getValue() != controller->getValue();
        const bool rangeChanges = target && target->getRange() != controller->getRange();
        target = controller;
        if (rangeChanges)
            setRange(controller->getRange());
        if (valueChanges)
            valueChanged->emit(getValue());
    } else {
        if (!fallback)
            makeFallback();
        target = fallback.get();
        setRange(fallback->getRange());
        setDefault(fallback->getDefault());
    }

    targetValueConnection = target->valueChanged->connectM(
        [this](const unsigned int&) { valueChanged->emit(getValue()); }, *this);
    targetRangeConnection = target->rangeChanged->connectM(
        [this](const value_range<unsigned int>&) { setRange(target->getRange()); }, *this);
    targetDestroyedConnection = target->destructionSignal->connectM([this] { onTargetDestroyed(); }, *this);
}

void PersistentEnumParam::makeFallback() {
    if (!target) {
        fallback = std::make_unique<EnumParamMemory>(0u, std::vector<String>{});
        return;
    }
    const value_range<unsigned int> targetRange = target->getRange();
    std::vector<String> names;
    const std::uint64_t count = valueCount(targetRange);
    if (count <= maxNamesCopied) {
        names.reserve(static_cast<std::size_t>(count));
        for (std::uint64_t i = 0; i < count; ++i)
            names.push_back(target->getValueName(static_cast<unsigned int>(targetRange.min + i)));
    }
    fallback = std::make_unique<EnumParamMemory>(target->getDefault(), targetRange, std::move(names));
    fallback->setValue(target->getValue());
}

void PersistentEnumParam::onTargetDestroyed() {
    // Cleared first: a dying target must not be asked for anything, so a
    // fallback made now starts from the built-in default.
    target = nullptr;
    attach(nullptr);
}

boost::any PersistentEnumParam::getIdentity() const {
    return target->getIdentity();
}

void PersistentEnumParam::setStoredValue(unsigned int value) {
    target->setValue(value);
}

unsigned int PersistentEnumParam::getValue() const {
    return target->getValue();
}

void PersistentEnumParam::beginEdit() {
    gesture = grabParam<unsigned int>(target);
}

void PersistentEnumParam::endEdit() {
    gesture.reset();
}

value_range<unsigned int> PersistentEnumParam::getRange() const {
    return target->getRange();
}

unsigned int PersistentEnumParam::getDefault() const {
    return target->getDefault();
}

String PersistentEnumParam::getValueName(unsigned int index) const {
    return target->getValueName(index);
}

} // namespace Controller
