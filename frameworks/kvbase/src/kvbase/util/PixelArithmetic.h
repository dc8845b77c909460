#pragma once

#include <cstdint>

// In-place arithmetic on a block of 32-bit pixels (four 8-bit channels in
// memory order) for the software renderer. The block starts at pixels; rows
// are rowLength pixels apart (rowLength * 4 bytes) and width pixels wide;
// there are height rows. Nothing happens when width or height is not
// positive. Any thread; no allocation.
namespace Util {

// Adds the constant's four bytes (least significant first, one per channel
// in memory order) to every pixel, each channel saturating at 255.
void addConstantToPixels(std::uint32_t* pixels, int rowLength, int width, int height,
                         std::uint32_t constant) noexcept;

// Multiplies the first three channels of every pixel by the low byte of
// factor and divides by 256, rounding halves to even; the fourth channel is
// left as it is.
void scalePixels(std::uint32_t* pixels, int rowLength, int width, int height, std::uint32_t factor) noexcept;

} // namespace Util
