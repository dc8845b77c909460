#pragma once

#include "kvbase/util/String.h"

#include <set>

namespace UI::Native {

// What a drag offers a frame: the names of its data formats, and whether it
// carries data the toolkit can take at all.
//
// User-interface thread only, for the time of one drag operation.
class DragInfo {
public:
    virtual ~DragInfo() = default;

    virtual bool hasAcceptableData() const = 0;
    virtual std::set<String> formats() const = 0;
};

} // namespace UI::Native
