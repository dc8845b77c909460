/*
 * Adds a constant to, or scales, the bytes of a pixel rectangle in place. Both entry points walk
 * it row by row, take four pixels at a time where SSE2 is available, and leave the rest of the row
 * to scalar helpers. The two paths must give identical results, since one row can pass through
 * both.
 */
#include "kvbase/util/PixelArithmetic.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Util {

namespace {

std::uint32_t* rowStart(std::uint32_t* pixels, int stride, int row) {
    // Widening before the multiplication keeps a large stride times row from overflowing int.
    return pixels + static_cast<std::ptrdiff_t>(stride) * row;
}

// c * f / 256 with ties to even: adding 127 plus the lowest bit of the
// quotient rounds an exact half towards the even neighbour.
std::uint32_t scaledChannel(std::uint32_t channel, std::uint32_t factor) {
    const std::uint32_t product = channel * factor;
    // With factor 128, channel 1 gives 128 + 127 + 0 = 255, hence 0, while channel 3 gives 384 +
    // 127 + 1 = 512, hence 2. Factor 255 is not the identity: 255 becomes 254.
    return (product + 127u + ((product >> 8) & 1u)) >> 8;
}

std::uint32_t addSaturated(std::uint32_t pixel, const std::array<std::uint8_t, 4>& constant) {
    std::uint32_t result = 0;
    for (int byte = 0; byte < 4; ++byte) {
        const std::uint32_t sum = ((pixel >> (8 * byte)) & 0xFFu) + constant[byte];
        // Clamping before the shift keeps a carry out of the next channel.
        result |= (sum > 255u ? 255u : sum) << (8 * byte);
    }
    return result;
}

std::uint32_t multiplied(std::uint32_t pixel, std::uint32_t factor) {
    return (pixel & 0xFF000000u) | (scaledChannel((pixel >> 16) & 0xFFu, factor) << 16) |
           (scaledChannel((pixel >> 8) & 0xFFu, factor) << 8) | scaledChannel(pixel & 0xFFu, factor);
}

} // namespace

void addColorConstant(const std::array<std::uint8_t, 4>& constant, std::uint32_t* pixels, int stride,
                      int width, int height) noexcept {
    if (!pixels || width <= 0 || height <= 0)
        return;
#if defined(__SSE2__)
    std::uint32_t word;
    std::memcpy(&word, constant.data(), 4);
    const __m128i add = _mm_set1_epi32(static_cast<int>(word));
#endif
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = rowStart(pixels, stride, y);
        int x = 0;
#if defined(__SSE2__)
        // For width 10 this handles pixels 0 to 7 and leaves 8 and 9 to the scalar loop; unaligned
        // loads allow a row to start at any pixel.
        for (; x + 4 <= width; x += 4) {
            auto* at = reinterpret_cast<__m128i*>(row + x);
            _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), add));
        }
#endif
        for (; x < width; ++x)
            row[x] = addSaturated(row[x], constant);
    }
}

void multiplyColorConstant(std::uint8_t factor, std::uint32_t* pixels, int stride, int width,
                           int height) noexcept {
    if (!pixels || width <= 0 || height <= 0)
        return;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i f = _mm_set1_epi16(factor);
    const __m128i bias = _mm_set1_epi16(127);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // p * f / 256 with ties to even in 16-bit lanes; 255 * 255 + 128 fits.
    const auto scaleHalf = [&](__m128i bytes16) {
        const __m128i product = _mm_mullo_epi16(bytes16, f);
        const __m128i odd = _mm_and_si128(_mm_srli_epi16(product, 8), one);
        // The shifts must be logical, because products above 32767 have the lane's sign bit set.
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(product, bias), odd), 8);
    };
#endif
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = rowStart(pixels, stride, y);
        int x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= width; x += 4) {
            auto* at = reinterpret_cast<__m128i*>(row + x);
            const __m128i in = _mm_loadu_si128(at);
            const __m128i lo = scaleHalf(_mm_unpacklo_epi8(in, zero));
            const __m128i hi = scaleHalf(_mm_unpackhi_epi8(in, zero));
            const __m128i scaled = _mm_packus_epi16(lo, hi);
            // Alpha was scaled along with the colours, so its byte is taken from the input again.
            _mm_storeu_si128(at,
                             _mm_or_si128(_mm_andnot_si128(alphaMask, scaled), _mm_and_si128(alphaMask, in)));
        }
#endif
        for (; x < width; ++x)
            row[x] = multiplied(row[x], factor);
    }
}

} // namespace Util
