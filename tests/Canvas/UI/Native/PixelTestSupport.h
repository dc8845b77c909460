#pragma once

#include <cstdint>
#include <random>
#include <vector>

// Small pixel buffers for the pixel-routine tests: a width x height picture
// with a stride, filled with one colour or with random words.
namespace PixelTest {

struct Buffer {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint32_t> words;

    Buffer(int w, int h, std::uint32_t fill = 0, int extraStride = 0)
        : width(w)
        , height(h)
        , stride(w + extraStride)
        , words(std::size_t(stride) * h, fill) {}

    std::uint32_t* data() { return words.data(); }
    std::uint32_t& at(int x, int y) { return words[std::size_t(y) * stride + x]; }
    std::uint32_t at(int x, int y) const { return words[std::size_t(y) * stride + x]; }

    void randomise(std::mt19937& random) {
        for (std::uint32_t& w : words) {
            w = random();
            // Make fully transparent and fully opaque pixels common: they
            // take their own branches.
            switch (random() % 4) {
            case 0:
                w &= 0x00FFFFFFu;
                break;
            case 1:
                w |= 0xFF000000u;
                break;
            default:
                break;
            }
        }
    }
};

// (d * weightD + s * weightS + 128) >> 8 per colour channel, alpha 0xFF: the
// written-out blend the routines must match.
inline std::uint32_t weighted(std::uint32_t d, std::uint32_t s, std::uint32_t weightD,
                              std::uint32_t weightS) {
    std::uint32_t result = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
        result |= ((((d >> shift) & 0xFFu) * weightD + ((s >> shift) & 0xFFu) * weightS + 128u) >> 8)
                  << shift;
    return result;
}

} // namespace PixelTest
