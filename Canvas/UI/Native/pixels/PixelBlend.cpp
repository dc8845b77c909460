/*
 * Blends one straight-alpha pixel onto another. The opacity and plain variants settle source
 * alphas 0 and 255 themselves and pass the rest to blendStraightAlphaScaled, whose division needs
 * a source alpha above 0 when the destination is transparent.
 */
#include "Canvas/UI/Native/pixels/PixelBlend.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

std::uint32_t roundToByte(float value) {
    return static_cast<std::uint32_t>(std::clamp(std::lround(value), 0L, 255L));
}

} // namespace

std::uint32_t blendStraightAlphaScaled(std::uint32_t d, std::uint32_t s, std::uint32_t sa) noexcept {
    const std::uint32_t destinationAlpha = d >> 24;
    const std::uint32_t da = roundToByte(float(destinationAlpha) * float(255 - sa) / 255.0f);
    // Stretches both alphas to weights summing to about 255: sa 128 over a destination alpha of
    // 128 leaves da 64, so k is 1.328, ws 170 and wd 85.
    const float k = 255.0f / float(sa + da);
    const std::uint32_t ws = roundToByte(float(sa) * k);
    const std::uint32_t wd = roundToByte(float(da) * k);
    // For the same alphas, 255 - 127 * 127 / 255 = 191.75 is stored as 192.
    const std::uint32_t alpha =
        roundToByte(255.0f - float(255 - destinationAlpha) * float(255 - sa) / 255.0f);
    std::uint32_t result = alpha << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t channel = (((s >> shift) & 0xFFu) * ws + ((d >> shift) & 0xFFu) * wd + 128u) >> 8;
        result |= std::min(channel, 255u) << shift;
    }
    return result;
}

std::uint32_t blendStraightAlpha(std::uint32_t d, std::uint32_t s, float opacity) noexcept {
    const std::uint32_t sa = roundToByte(float(s >> 24) * opacity);
    if (sa == 255)
        return s;
    if (sa == 0)
        return d;
    return blendStraightAlphaScaled(d, s, sa);
}

std::uint32_t blendStraightAlphaPixel(std::uint32_t d, std::uint32_t s) noexcept {
    const std::uint32_t sa = s >> 24;
    if (sa == 255)
        return s;
    if (sa == 0)
        return d;
    return blendStraightAlphaScaled(d, s, sa);
}

std::uint32_t blendCoveragePixel(std::uint32_t d, std::uint32_t s, std::uint32_t coverage) noexcept {
    if (coverage == 0)
        return d;
    const std::uint32_t alpha = std::max(coverage, d >> 24);
    if (coverage >= 128)
        return (alpha << 24) | (s & 0x00FFFFFFu);
    // Coverage 64 gives 128 to 127; coverage 127 gives 254 to 1, so the switch to s's colour at
    // 128 leaves no visible step.
    const std::uint32_t ws = 2 * coverage;
    const std::uint32_t wd = 255 - ws;
    std::uint32_t result = alpha << 24;
    for (int shift = 0; shift <= 16; shift += 8)
        result |= ((((s >> shift) & 0xFFu) * ws + ((d >> shift) & 0xFFu) * wd + 128u) >> 8) << shift;
    return result;
}

} // namespace UI
