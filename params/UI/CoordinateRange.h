#pragma once

#include "params/UI/Point.h"
#include "params/UI/Rect.h"
#include "params/UI/Size.h"

#include <algorithm>
#include <cstdint>

namespace UI {

// The range the toolkit keeps every coordinate and extent in that comes from
// outside the program's own code: layout files, the style sheet, stored
// window geometry, and the window geometry setters they all end in.
//
// 2^20 = 1,048,576 pixels, because:
// - real desktops fit with room to spare: sixty-four 16384-pixel screens side
//   by side, and the negative positions of monitors left of or above the
//   primary one (the window system's own coordinates stop at +-32767);
// - a far edge (a coordinate plus an extent) stays below 2^21, and a thousand
//   such values still add up inside int32, so the sums of edges, sizes and
//   spacings that layouts and widgets compute cannot overflow;
// - it lies inside AGG's 24.8 fixed-point range (+-8.4 million pixels), so a
//   shape at any such coordinate still rasterises.
//
// Plain functions; any thread.
inline constexpr int kCoordinateLimit = 1 << 20;

// A position: -kCoordinateLimit ... kCoordinateLimit.
constexpr int clampCoordinate(std::int64_t value) noexcept {
    return static_cast<int>(std::clamp<std::int64_t>(value, -kCoordinateLimit, kCoordinateLimit));
}

// A width or height: 0 ... kCoordinateLimit.
constexpr int clampExtent(std::int64_t value) noexcept {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, kCoordinateLimit));
}

constexpr Point clampPoint(Point point) noexcept {
    return Point{clampCoordinate(point.x), clampCoordinate(point.y)};
}

// Each side as a coordinate: a size value may be negative on purpose (the
// invalid size -1 x -1).
constexpr Size clampSize(Size size) noexcept {
    return Size{clampCoordinate(size.width), clampCoordinate(size.height)};
}

// The corner as a position, width and height as extents: an inverted
// rectangle becomes an empty one at its left and top.
inline Rect clampRect(const Rect& rect) noexcept {
    const int left = clampCoordinate(rect.left);
    const int top = clampCoordinate(rect.top);
    return Rect(left, left + clampExtent(rect.width()) - 1, top, top + clampExtent(rect.height()) - 1);
}

} // namespace UI
