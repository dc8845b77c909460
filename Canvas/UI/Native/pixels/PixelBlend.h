#pragma once

#include <cmath>
#include <cstdint>

// The blend rules every pixel routine of the toolkit uses. Pixels and colours
// are 0xAARRGGBB words with straight (not premultiplied) alpha. Pure
// functions; any thread.
namespace UI {

// d x (255 - a) + s x a per colour channel, divided by a shift of 8 with a
// rounding offset of 128 (not by 255): a = 255 gives s unchanged (all 32
// bits), a = 0 gives d unchanged, anything else an opaque pixel. Red and
// blue share one 32-bit word and green has its own; no lane reaches 65,536,
// so no carry crosses channels.
inline std::uint32_t blendColors(std::uint32_t d, std::uint32_t s, std::uint32_t a) noexcept {
    if (a >= 255)
        return s;
    if (a == 0)
        return d;
    const std::uint32_t inverse = 255 - a;
    const std::uint32_t redBlue =
        (((d & 0x00FF00FFu) * inverse + (s & 0x00FF00FFu) * a + 0x00800080u) >> 8) & 0x00FF00FFu;
    const std::uint32_t green =
        (((d & 0x0000FF00u) * inverse + (s & 0x0000FF00u) * a + 0x00008000u) >> 8) & 0x0000FF00u;
    return 0xFF000000u | redBlue | green;
}

// A picture's own alpha scaled by a constant alpha: rint(sourceAlpha x
// 0.00392157 x alpha) in single precision, ties to even. The kernels' vector
// paths compute exactly this product in the same order.
inline std::uint32_t effectiveAlpha(std::uint32_t sourceAlpha, std::uint32_t alpha) noexcept {
    const float scaled = float(sourceAlpha) * 0.00392157f * float(alpha);
    return static_cast<std::uint32_t>(std::nearbyint(scaled));
}

// Straight-alpha source-over of s, its alpha scaled by opacity (0..1), onto
// d: the weights of both colours are renormalised so that a translucent
// destination keeps its hue.
std::uint32_t blendStraightAlpha(std::uint32_t d, std::uint32_t s, float opacity) noexcept;

// blendStraightAlpha with the source alpha already scaled (1..254).
std::uint32_t blendStraightAlphaScaled(std::uint32_t d, std::uint32_t s, std::uint32_t sourceAlpha) noexcept;

// blendStraightAlpha at opacity 1.
std::uint32_t blendStraightAlphaPixel(std::uint32_t d, std::uint32_t s) noexcept;

// The layer rule for coverage masks: coverage 0 keeps d; from 128 on the
// colour is s's, below it s weighs 2 x coverage of 255; the alpha is the
// larger of coverage and d's alpha.
std::uint32_t blendCoveragePixel(std::uint32_t d, std::uint32_t s, std::uint32_t coverage) noexcept;

} // namespace UI
