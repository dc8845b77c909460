/*
 * Compiles the float parameter layers and gives the plain answers for units and flag that
 * subclasses may override.
 */
#include "params/FloatParam.h"

namespace Controller {

template class Param<float>;
template class RangeParam<float>;
template class DefaultParam<float>;

FloatParam::FloatParam(std::unique_ptr<ParamStorage<float>> ownedStorage)
    : DefaultParam<float>(std::move(ownedStorage)) {}

String FloatParam::getUnits() const {
    return String("");
}

bool FloatParam::getFlag() const {
    return false;
}

} // namespace Controller
