#pragma once

#include "dsp/parameters/ElementParam.h"
#include "dsp/parameters/ElementParamEnum.h"

#include "kvbase/util/String.h"

#include <boost/variant.hpp>

#include <map>

namespace DSP {

// One registered parameter's handle, whatever its type. The alternatives'
// order is fixed: 0 float, 1 bool, 2 enum (the ParamValue tags).
using ElementParamHandle = boost::variant<ElementParam<float>, ElementParam<bool>, ElementParamEnum>;

// An element's registered parameters by name, in String (byte) order.
using ElementParamMap = std::map<String, ElementParamHandle>;

} // namespace DSP
