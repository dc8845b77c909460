#pragma once

#include "params/UI/Point.h"
#include "params/UI/Rect.h"

namespace UI {

// Where a text block of width x height pixels goes for an alignment at a
// point: horizontal 0 starts at the point, 2 ends one pixel before it, 1
// centres on it; vertical 0, 1, 2 likewise for top, centre and bottom. With
// a non-empty box, centring centres in the box instead, offset by the point.
// Halves truncate toward zero. Both text renderers place texts by this rule.
Rect alignTextRect(int width, int height, Point point, int horizontalAlignment, int verticalAlignment,
                   const Rect& box);

} // namespace UI
