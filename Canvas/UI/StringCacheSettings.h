#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

namespace UI {

// Whether a canvas keeps its string-measurement cache, and in which folder.
struct StringCacheSettings {
    bool use = false;
    checked_value<String> folder;
};

} // namespace UI
