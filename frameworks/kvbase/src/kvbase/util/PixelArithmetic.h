#pragma once

#include <array>
#include <cstdint>

// In-place arithmetic on a rectangle of 32-bit pixels (bytes B, G, R, A in
// memory) for the software renderer. The rectangle starts at pixels; rows are
// stride pixels apart, width pixels wide, and there are height rows. Nothing
// happens when width or height is not positive. Any thread; no allocation.
namespace Util {

// Adds the constant's bytes (B, G, R, A) to the matching byte of every pixel,
// each saturating at 255.
void addColorConstant(const std::array<std::uint8_t, 4>& constant, std::uint32_t* pixels, int stride,
                      int width, int height) noexcept;

// Multiplies blue, green and red of every pixel by factor / 256, rounding
// halves to even; alpha is left as it is.
void multiplyColorConstant(std::uint8_t factor, std::uint32_t* pixels, int stride, int width,
                           int height) noexcept;

} // namespace Util
