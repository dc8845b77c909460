/*
 * Turns a text size, an alignment and a point or box into a rectangle with inclusive edges,
 * computed in 64 bits and saturated to int at the end.
 */
#include "Canvas/UI/Native/text/TextPlacement.h"

#include "Canvas/UI/PixelGeometry.h"

#include <cstdint>

namespace UI {

namespace {

// 0, the extent or twice the extent for alignments 0, 1 and 2 (anything
// else counts as 2).
std::int64_t alignedExtent(std::int64_t extent, int alignment) {
    return alignment == 0 ? 0 : alignment == 1 ? extent : 2 * extent;
}

} // namespace

Rect alignTextRect(int width, int height, Point point, int horizontalAlignment, int verticalAlignment,
                   const Rect& box) {
    // Extents are doubled shifts: width 10 gives 0, 10 or 20, and without a box offsets of 0, -5
    // or -10.
    const std::int64_t ew = alignedExtent(width, horizontalAlignment);
    const std::int64_t eh = alignedExtent(height, verticalAlignment);
    const bool centreInBox = !box.isEmpty();
    // In a box from 0 to 99, width 20 gives (99 - 20 + 1) / 2 = 40, covering 40 to 59.
    const std::int64_t dx = centreInBox && horizontalAlignment == 1
                                ? (std::int64_t(box.left) + box.right - ew + 1) / 2
                                : (ew + 1) / -2;
    const std::int64_t dy =
        centreInBox && verticalAlignment == 1 ? (std::int64_t(box.top) + box.bottom - eh + 2) / 2 : eh / -2;
    const std::int64_t left = std::int64_t(point.x) + dx;
    const std::int64_t top = std::int64_t(point.y) + dy;
    return Rect(saturatedInt(left), saturatedInt(left + width - 1), saturatedInt(top),
                saturatedInt(top + height - 1));
}

} // namespace UI
