#pragma once

#include "params/UI/Rect.h"

#include <cstdint>

namespace UI {

// Linear interpolation of pixel values, shared by the window animator, the
// sliders and the scroll bars: y runs from y0 at x0 to y1 at x1, computed in
// single-precision float and rounded half away from zero. With x0 equal to
// x1 the answer is y0. Outside [x0, x1] the line goes on, up to the ends of
// the result type.
std::int32_t lerpInt(std::int32_t x, std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1);
std::uint32_t lerpUnsigned(std::uint32_t x, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0,
                           std::uint32_t y1);

// Each edge with lerpInt; an edge that is the same in both stays as it is.
Rect lerpRect(std::int32_t x, std::int32_t x0, std::int32_t x1, const Rect& from, const Rect& to);

} // namespace UI
