#pragma once

#include <boost/variant.hpp>

namespace DSP {

// A parameter value exchanged with the dispatch table. The alternatives'
// order is fixed (0 float, 1 bool, 2 unsigned int) and is the order of the
// dispatch entries too: a value and an entry match when which() agrees.
using ParamValue = boost::variant<float, bool, unsigned int>;

} // namespace DSP
