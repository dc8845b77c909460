/*
 * Instantiates the text parameter's templates in this unit and passes the storage's ownership
 * down.
 */
#include "params/StringParam.h"

namespace Controller {

template class Param<String>;
template class DefaultParam<String, Param<String>>;

StringParam::StringParam(std::unique_ptr<ParamStorage<String>> ownedStorage)
    : DefaultParam<String, Param<String>>(std::move(ownedStorage)) {}

} // namespace Controller
