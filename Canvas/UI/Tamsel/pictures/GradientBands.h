#pragma once

#include <cstdint>
#include <vector>

namespace UI {
class DrawContext;
}

namespace UI::Tamsel {

// The colour bands of the family's vertical gradients, interpolated in HSV
// (the hue as a plain number: red to blue runs through green, never
// magenta).
namespace GradientBands {

// At most this many bands, whatever the height.
inline constexpr unsigned int kMaxBands = 100;

// A full hue sweep of kMaxBands opaque colours: what a gradient shows before
// its first computation.
std::vector<std::uint32_t> hueSweep();

// `count` opaque colours from `start` (top) to `end` (bottom); only the red,
// green and blue bytes count. One band is the start colour; none gives an
// empty list.
std::vector<std::uint32_t> interpolate(std::uint32_t start, std::uint32_t end, unsigned int count);

// Fills band i over the rows i * b .. i * b + b - 1 of a width x height
// window, b = height / bands (at least 1); rows below the last band stay
// unpainted.
void draw(DrawContext& dc, const std::vector<std::uint32_t>& bands, int width, int height, std::uint8_t alpha);

} // namespace GradientBands

} // namespace UI::Tamsel
