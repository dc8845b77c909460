#pragma once

#include "platform/TextLayout.h"

#include <string_view>
#include <vector>

namespace Platform {

// The line's characters in runs of one direction, in the order they show
// from left to right (FontEngine::visualRuns), as FriBidi orders a
// left-to-right paragraph of one line: embedding levels, then the end-of-
// line and reordering rules. A line FriBidi cannot order (too long for its
// indices, out of memory) keeps its logical order.
//
// Stateless; any thread may call.
std::vector<DirectionalRun> friBidiVisualRuns(std::u32string_view line);

} // namespace Platform
