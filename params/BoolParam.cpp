/*
 * Compiles the bool parameter layers here and fixes every switch's range to false through true.
 */
#include "params/BoolParam.h"

namespace Controller {

template class Param<bool>;
template class RangeParam<bool>;
template class DefaultParam<bool>;

BoolParam::BoolParam(std::unique_ptr<ParamStorage<bool>> ownedStorage)
    : DefaultParam<bool>(std::move(ownedStorage)) {
    range = {false, true};
    rangeChanged->emit(range);
}

} // namespace Controller
