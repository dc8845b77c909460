#pragma once

#include <cstdint>

namespace DSP {

// The change tag that travels unchanged with every set of an element
// parameter (two 32-bit words, passed by value). A change whose hostOrigin
// is 1 came from the host and is not reported back to it as automation;
// side is where the change was made: 0 the processing side, anything else
// (1 in this system) the control side. Callers without a tag of their own
// pass {0, side}; controllers pass {0, 1}. {0, 0} is the empty context.
struct ParamChangeContext {
    std::uint32_t hostOrigin = 0;
    std::uint32_t side = 0;

    bool operator==(const ParamChangeContext&) const = default;
};

using ChangeTag = ParamChangeContext;

} // namespace DSP
