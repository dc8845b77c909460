/*
 * Compiles the unsigned parameter layers and supplies the fallback value name, the index itself,
 * without checking it against the range.
 */
#include "params/EnumParam.h"

namespace Controller {

template class Param<unsigned int>;
template class RangeParam<unsigned int>;
template class DefaultParam<unsigned int>;

EnumParam::EnumParam(std::unique_ptr<ParamStorage<unsigned int>> ownedStorage)
    : DefaultParam<unsigned int>(std::move(ownedStorage)) {}

String EnumParam::getValueName(unsigned int index) const {
    return String::number(index);
}

} // namespace Controller
