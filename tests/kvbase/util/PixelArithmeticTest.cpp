/*
 * Checks in-place arithmetic on blocks of four-byte pixels: adding a constant with saturation, and
 * scaling colour by a factor over 256. Blocks are given by a row stride, a width and a height, and
 * pixels outside them must stay unchanged. Widths are chosen so that a group of four and a
 * remainder both occur, since the two paths must give identical results.
 */
#include "kvbase/util/PixelArithmetic.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Copying the bytes keeps the channels in memory order b, g, r, a on any byte order, which shifts
// would not.
std::uint32_t pixel(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a) {
    const std::uint8_t bytes[4] = {b, g, r, a};
    std::uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

TEST(PixelArithmetic, AddSaturatesEachChannelInMemoryOrder) {
    // Two rows of seven pixels, six wide blocks (a vector round and a
    // remainder); the last column is outside.
    std::vector<std::uint32_t> pixels(14, pixel(10, 100, 200, 250));
    // The stride is 7 and the width 6. Red gives 200 + 60 = 260 and alpha 250 + 10 = 260, and both
    // stop at 255 instead of wrapping to 4.
    Util::addColorConstant({1, 2, 60, 10}, pixels.data(), 7, 6, 2);
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(pixels[row * 7 + x], pixel(11, 102, 255, 255)) << x;
        EXPECT_EQ(pixels[row * 7 + 6], pixel(10, 100, 200, 250)) << "outside the block";
    }
}

TEST(PixelArithmetic, MultiplyRoundsHalvesToEvenAndLeavesAlpha) {
    // Five pixels: the first four go through the vector round, the last one
    // through the remainder; both must agree.
    const std::array<std::uint32_t, 2> input{pixel(1, 3, 255, 77), pixel(5, 0, 200, 9)};
    // 255*128/256 = 127.5 rounds to the even 128. Alpha keeps 77 and 9.
    const std::array<std::uint32_t, 2> expected{pixel(0, 2, 128, 77), pixel(2, 0, 100, 9)};
    std::vector<std::uint32_t> pixels;
    for (int i = 0; i < 5; ++i)
        pixels.push_back(input[i % 2]);
    // 1*128/256 = 0.5 -> 0, 3*128/256 = 1.5 -> 2, 5*128/256 = 2.5 -> 2.
    Util::multiplyColorConstant(128, pixels.data(), 5, 5, 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pixels[i], expected[i % 2]) << i;

    std::vector<std::uint32_t> full(5, pixel(255, 254, 1, 200));
    Util::multiplyColorConstant(255, full.data(), 5, 5, 1);
    // 255*255/256 = 254.004 -> 254; 254*255/256 = 253.0078 -> 253; 1*255/256 -> 1.
    for (std::uint32_t p : full)
        EXPECT_EQ(p, pixel(254, 253, 1, 200));
}

TEST(PixelArithmetic, MultiplyKeepsToItsRectangle) {
    std::vector<std::uint32_t> pixels(3 * 6, pixel(200, 200, 200, 200));
    // Factor 0 makes the block's effect plain: five of six columns in two of three rows turn
    // black, with alpha still 200.
    Util::multiplyColorConstant(0, pixels.data(), 6, 5, 2);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(pixels[y * 6 + x], y < 2 && x < 5 ? pixel(0, 0, 0, 200) : pixel(200, 200, 200, 200))
                << x << "," << y;
}

TEST(PixelArithmetic, EmptyBlocksAreLeftAlone) {
    std::array<std::uint32_t, 1> pixels{pixel(1, 2, 3, 4)};
    // Zero width here and zero height in the next call must each stop the work before a pixel is
    // touched.
    Util::addColorConstant({255, 255, 255, 255}, pixels.data(), 1, 0, 1);
    Util::multiplyColorConstant(0, pixels.data(), 1, 1, 0);
    EXPECT_EQ(pixels[0], pixel(1, 2, 3, 4));
}

} // namespace
