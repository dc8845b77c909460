/*
 * Computes the rectangle a text would cover from its length and fixed sizes alone; drawText places
 * each axis separately through placed and touches no pixel.
 */
#include "Canvas/UI/Native/text/FixedMetricsTextPainter.h"

#include "Canvas/UI/PixelGeometry.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace UI {

namespace {

// Where a run of `extent` pixels starts for an alignment along one axis.
std::int64_t placed(std::int64_t at, std::int64_t extent, int alignment, std::int64_t boxStart,
                    std::int64_t boxExtent, bool hasBox) {
    // Centring 21 pixels at 100 without a box starts at 100 - 10 = 90. With a box from 10, 101
    // wide, and the point at 5, it starts at 5 + 10 + 40 = 55.
    switch (alignment) {
    case 1:
        return hasBox ? at + boxStart + (boxExtent - extent) / 2 : at - extent / 2;
    case 2:
        return at - extent;
    default:
        return at;
    }
}

} // namespace

Rect FixedMetricsTextPainter::drawText(const Font&, Point point, const String& text, std::uint32_t,
                                       std::uint8_t, const Rect&, Native::DIBSection&,
                                       int horizontalAlignment, int verticalAlignment, const Rect& box) {
    if (text.isEmpty())
        return Rect();
    const std::int64_t width = std::int64_t(text.length()) * kAdvance;
    const bool hasBox = !box.isEmpty();
    const std::int64_t left = placed(point.x, width, horizontalAlignment, box.left, box.width(), hasBox);
    const std::int64_t top = placed(point.y, kLineHeight, verticalAlignment, box.top, box.height(), hasBox);
    // The right and bottom edges are the last pixels covered, hence the - 1.
    return Rect(saturatedInt(left), saturatedInt(left + width - 1), saturatedInt(top),
                saturatedInt(top + kLineHeight - 1));
}

} // namespace UI
