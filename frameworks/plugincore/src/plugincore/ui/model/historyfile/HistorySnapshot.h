#pragma once

#include "kvbase/util/String.h"

#include <cstdint>
#include <vector>

namespace Util {

// One entry of the undo history: a plug-in state blob exactly as the delegate
// produced it, and the name the history shows for it.
struct HistorySnapshot {
    std::vector<std::uint8_t> state;
    String name;
};

} // namespace Util
