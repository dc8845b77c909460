#include "kvbase/util/PixelArithmetic.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

std::uint32_t pixel(std::uint8_t c0, std::uint8_t c1, std::uint8_t c2, std::uint8_t c3) {
    const std::uint8_t bytes[4] = {c0, c1, c2, c3};
    std::uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

TEST(PixelArithmetic, AddSaturatesEachChannelInMemoryOrder) {
    // Two rows of three pixels, two wide blocks; the third column is outside.
    std::array<std::uint32_t, 6> pixels{};
    pixels.fill(pixel(10, 100, 200, 250));
    Util::addConstantToPixels(pixels.data(), 3, 2, 2, pixel(1, 2, 60, 10));
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(pixels[row * 3 + 0], pixel(11, 102, 255, 255));
        EXPECT_EQ(pixels[row * 3 + 1], pixel(11, 102, 255, 255));
        EXPECT_EQ(pixels[row * 3 + 2], pixel(10, 100, 200, 250)) << "outside the block";
    }
}

TEST(PixelArithmetic, ScaleRoundsHalvesToEvenAndLeavesTheFourthChannel) {
    std::array<std::uint32_t, 2> pixels{pixel(1, 3, 255, 77), pixel(5, 0, 200, 9)};
    // 1*128/256 = 0.5 -> 0, 3*128/256 = 1.5 -> 2, 5*128/256 = 2.5 -> 2.
    Util::scalePixels(pixels.data(), 2, 2, 1, 0x180); // only the low byte, 128, counts
    EXPECT_EQ(pixels[0], pixel(0, 2, 128, 77));
    EXPECT_EQ(pixels[1], pixel(2, 0, 100, 9));

    std::array<std::uint32_t, 1> full{pixel(255, 254, 1, 200)};
    Util::scalePixels(full.data(), 1, 1, 1, 255);
    // 255*255/256 = 254.004 -> 254; 254*255/256 = 253.0078 -> 253; 1*255/256 -> 1.
    EXPECT_EQ(full[0], pixel(254, 253, 1, 200));
}

TEST(PixelArithmetic, EmptyBlocksAreLeftAlone) {
    std::array<std::uint32_t, 1> pixels{pixel(1, 2, 3, 4)};
    Util::addConstantToPixels(pixels.data(), 1, 0, 1, 0xFFFFFFFF);
    Util::scalePixels(pixels.data(), 1, 1, 0, 0);
    EXPECT_EQ(pixels[0], pixel(1, 2, 3, 4));
}

} // namespace
