/*
 * Adds display names to an unsigned parameter by holding an ElementDispatcherParam and a list of
 * names built once in the constructor.
 */
#include "dsp/dispatcher/ElementDispatcherParamEnum.h"

#include <utility>

namespace DSP {

ElementDispatcherParamEnum::ElementDispatcherParamEnum(String name, Element* element, ElementHost* host,
                                                       DispatchTable& table, unsigned index,
                                                       value_range<unsigned int> range,
                                                       unsigned int defaultValue, const char* const* names,
                                                       const ParamInfo& registrationInfo)
    : impl(std::move(name), element, host, table, index, range, defaultValue, registrationInfo) {
    if (!names)
        return;
    // Counted in 64 bits because the full unsigned range has 4294967296 values, one more than 32
    // bits can hold. The names array must have an entry for each value.
    const std::uint64_t count = valueCount(range);
    valueNames.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i)
        valueNames.emplace_back(names[i]);
}

String ElementDispatcherParamEnum::GetValueName(unsigned int index) const {
    const value_range<unsigned int> range = GetRange();
    if (index < range.min || index > range.max || valueNames.empty())
        return String();
    // For a range of 2 to 5, value 3 gives offset 1, the second name. The range check above keeps
    // the subtraction from wrapping.
    const unsigned int offset = index - range.min;
    if (offset >= valueNames.size())
        return String();
    return valueNames[offset];
}

} // namespace DSP
