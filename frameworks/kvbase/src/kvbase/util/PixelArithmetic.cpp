#include "kvbase/util/PixelArithmetic.h"

#include <cstddef>

namespace Util {

namespace {

std::uint8_t* rowStart(std::uint32_t* pixels, int rowLength, int row) {
    return reinterpret_cast<std::uint8_t*>(pixels + static_cast<std::ptrdiff_t>(rowLength) * row);
}

// p * f / 256 with ties to even; p * f <= 255 * 255 keeps it below 255.
std::uint8_t scaledChannel(unsigned int channel, unsigned int factor) {
    const unsigned int product = channel * factor;
    unsigned int result = product >> 8;
    const unsigned int remainder = product & 0xFFu;
    if (remainder > 0x80u || (remainder == 0x80u && (result & 1u)))
        ++result;
    return static_cast<std::uint8_t>(result);
}

} // namespace

void addConstantToPixels(std::uint32_t* pixels, int rowLength, int width, int height,
                         std::uint32_t constant) noexcept {
    if (!pixels || width <= 0 || height <= 0)
        return;
    const unsigned int add[4] = {constant & 0xFFu, (constant >> 8) & 0xFFu, (constant >> 16) & 0xFFu,
                                 (constant >> 24) & 0xFFu};
    for (int y = 0; y < height; ++y) {
        std::uint8_t* bytes = rowStart(pixels, rowLength, y);
        for (int x = 0; x < width * 4; ++x) {
            const unsigned int sum = bytes[x] + add[x & 3];
            bytes[x] = static_cast<std::uint8_t>(sum > 255u ? 255u : sum);
        }
    }
}

void scalePixels(std::uint32_t* pixels, int rowLength, int width, int height, std::uint32_t factor) noexcept {
    if (!pixels || width <= 0 || height <= 0)
        return;
    const unsigned int f = factor & 0xFFu;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* bytes = rowStart(pixels, rowLength, y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = bytes + x * 4;
            pixel[0] = scaledChannel(pixel[0], f);
            pixel[1] = scaledChannel(pixel[1], f);
            pixel[2] = scaledChannel(pixel[2], f);
        }
    }
}

} // namespace Util
