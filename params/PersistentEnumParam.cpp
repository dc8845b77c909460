#include "params/PersistentEnumParam.h"

#include <vector>

namespace Controller {
namespace {

// Names are copied from a dying controller one per value; a range this wide
// is no list of choices, and copying it would take hours and all memory.
constexpr std::uint64_t maxNamesCopied = 1u << 16;

} // namespace

PersistentEnumParam::PersistentEnumParam(EnumParam* controller) {
    range = {1, 0};
    rangeChanged->emit(range);
    defaultValue = 0;
    hasDefault = true;
    defaultChanged->emit(defaultValue);
    attach(controller);
}

void PersistentEnumParam::fallBack() {
    if (!fallback)
        makeFallback();
    target = fallback.get();
    setRange(fallback->getRange());
    setDefault(fallback->getDefault());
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

value_range<unsigned int> PersistentEnumParam::getRange() const {
    return target->getRange();
}

String PersistentEnumParam::getValueName(unsigned int index) const {
    return target->getValueName(index);
}

} // namespace Controller
