#include "params/EnumParamMemory.h"

#include "params/ParamMemoryStorage.h"

namespace Controller {
namespace {

value_range<unsigned int> rangeForNames(const std::vector<String>& names) {
    if (names.empty())
        return {1, 0};
    // A list longer than the unsigned range cannot be covered; its range
    // ends at the last index there is.
    const std::size_t last = names.size() - 1;
    return {0, last > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned int>(last)};
}

} // namespace

EnumParamMemory::EnumParamMemory(unsigned int initialDefault, value_range<unsigned int> initialRange)
    : EnumParam(std::make_unique<ParamMemoryStorage<unsigned int>>(initialDefault)) {
    range = initialRange;
    defaultValue = initialDefault;
    announceRangeAndDefault();
}

EnumParamMemory::EnumParamMemory(unsigned int initialDefault, value_range<unsigned int> initialRange,
                                 std::vector<String> valueNames)
    : EnumParam(std::make_unique<ParamMemoryStorage<unsigned int>>(initialDefault)) {
    range = initialRange;
    defaultValue = initialDefault;
    if (valueNames.size() == valueCount(initialRange))
        names = std::move(valueNames);
    announceRangeAndDefault();
}

EnumParamMemory::EnumParamMemory(unsigned int initialDefault, std::vector<String> valueNames)
    : EnumParam(std::make_unique<ParamMemoryStorage<unsigned int>>(initialDefault)) {
    range = rangeForNames(valueNames);
    defaultValue = initialDefault;
    if (valueNames.size() == valueCount(range))
        names = std::move(valueNames);
    announceRangeAndDefault();
}

void EnumParamMemory::announceRangeAndDefault() {
    hasDefault = true;
    rangeChanged->emit(range);
    defaultChanged->emit(defaultValue);
}

String EnumParamMemory::getValueName(unsigned int index) const {
    // Without names a value is shown by its number, as on any enumerated
    // parameter; a view never has to invent a text of its own.
    if (names.empty())
        return String::number(index);
    const value_range<unsigned int> bounds = getRange();
    if (index < bounds.min || index > bounds.max)
        return String();
    const std::size_t offset = index - getRange().min;
    if (offset < names.size())
        return names[offset];
    return String();
}

} // namespace Controller
