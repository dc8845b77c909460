#pragma once

#include "kvbase/util/String.h"

#include <cstdint>
#include <memory>

namespace DSP {

// The descriptive record of a registered element parameter, read by the
// plug-in core, the state code and the developer tools. Copies are deep for
// the units text and share the attachment.
struct ParamInfo {
    // 0: saved with the plug-in state; 1: saved in the settings store;
    // 2: not saved.
    std::uint32_t serializationType = 0;
    String units;
    // Passed through to the host with the parameter description.
    bool flag = false;
    // The host's unit code; the plug-in core passes 0 to 24 as they are and
    // anything else as 25.
    std::uint32_t unitCode = 25;
    // Whatever the element wants to keep with the parameter.
    std::shared_ptr<void> attachment;

    std::uint32_t unit() const { return unitCode; }
};

} // namespace DSP
