#pragma once

#include "params/EnumParam.h"

#include <vector>

namespace Controller {

// A choice whose value lives in memory, starting at its default, with an
// optional name per value of the range. Names are kept only when there is
// exactly one per value; without names every index answers its decimal text.
//
// Control thread only.
class EnumParamMemory : public EnumParam {
public:
    EnumParamMemory(unsigned int defaultValue, value_range<unsigned int> range);
    EnumParamMemory(unsigned int defaultValue, value_range<unsigned int> range, std::vector<String> names);
    // The range is {0, count - 1}, or the empty {1, 0} without names.
    EnumParamMemory(unsigned int defaultValue, std::vector<String> names);

    String getValueName(unsigned int index) const override;

protected:
    std::vector<String> names;

private:
    void announceRangeAndDefault();
};

} // namespace Controller
