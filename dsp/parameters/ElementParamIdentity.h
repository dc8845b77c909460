#pragma once

#include "kvbase/util/String.h"

#include <utility>

namespace DSP {

class Element;

// What a controller bound to an element parameter answers as its identity
// (inside a boost::any): the element and the parameter's registered name.
using ElementParamIdentity = std::pair<Element*, String>;

} // namespace DSP
