#include "Canvas/UI/Native/pixels/PixelBlend.h"

#include "PixelTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(PixelBlend, BlendColorsShiftsByEightWithRounding) {
    struct Case {
        std::uint32_t d, s, a, expected;
    };
    const Case cases[] = {
        {0xFF000000u, 0xFFFFFFFFu, 128, 0xFF808080u},
        // 255 x 254 + 128 = 64,898; >> 8 = 253, not 254.
        {0xFF000000u, 0xFFFFFFFFu, 254, 0xFFFDFDFDu},
        // The two ends return one of the inputs whole, alpha included.
        {0x11223344u, 0x55667788u, 255, 0x55667788u},
        {0x11223344u, 0x55667788u, 0, 0x11223344u},
        // Red and blue share a word: no carry may cross from blue into green
        // (255 x 254 + 255 + 128 >> 8 = 254 in each).
        {0x00FF00FFu, 0x00FF00FFu, 1, 0xFFFE00FEu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UI::blendColors(c.d, c.s, c.a), c.expected) << std::hex << c.d << " " << c.s << " " << c.a;
    for (std::uint32_t a = 1; a < 255; ++a)
        EXPECT_EQ(UI::blendColors(0xFF123456u, 0x80FEDCBAu, a),
                  PixelTest::weighted(0xFF123456u, 0x80FEDCBAu, 255 - a, a));
}

TEST(PixelBlend, EffectiveAlphaRoundsTheSingleProduct) {
    EXPECT_EQ(UI::effectiveAlpha(255, 255), 255u);
    EXPECT_EQ(UI::effectiveAlpha(255, 128), 128u);
    EXPECT_EQ(UI::effectiveAlpha(0, 200), 0u);
    EXPECT_EQ(UI::effectiveAlpha(100, 128), 50u); // 50.196
    EXPECT_EQ(UI::effectiveAlpha(3, 170), 2u);
}

TEST(PixelBlend, StraightAlphaRenormalisesTheWeights) {
    EXPECT_EQ(UI::blendStraightAlpha(0x80000000u, 0xFF204060u, 1.0f), 0xFF204060u);
    EXPECT_EQ(UI::blendStraightAlpha(0x80000000u, 0xFF204060u, 0.0f), 0x80000000u);
    // sa = 128, da = round(128 x 127 / 255) = 64, k = 255 / 192: weights 170
    // and 85; alpha round(255 - 127 x 127 / 255) = 192; 255 x 170 >> 8 = 169.
    EXPECT_EQ(UI::blendStraightAlpha(0x80000000u, 0xFFFFFFFFu, 0.5f), 0xC0A9A9A9u);
    EXPECT_EQ(UI::blendStraightAlphaPixel(0x80000000u, 0x80FFFFFFu), 0xC0A9A9A9u);
    // Onto a transparent pixel the source colour comes through whole.
    EXPECT_EQ(UI::blendStraightAlphaPixel(0x00000000u, 0x40FF8000u) & 0x00FFFFFFu, 0x00FE8000u);
}

TEST(PixelBlend, CoverageSwitchesToTheSourceColourAtHalf) {
    EXPECT_EQ(UI::blendCoveragePixel(0x40102030u, 0x00AABBCCu, 200), 0xC8AABBCCu);
    EXPECT_EQ(UI::blendCoveragePixel(0xF0102030u, 0x00AABBCCu, 200), 0xF0AABBCCu);
    EXPECT_EQ(UI::blendCoveragePixel(0x40102030u, 0x00AABBCCu, 0), 0x40102030u);
    // Coverage 64: the source weighs 128 of 255.
    const std::uint32_t blended = UI::blendCoveragePixel(0xFF000000u, 0x00FFFFFFu, 64);
    EXPECT_EQ(blended, PixelTest::weighted(0xFF000000u, 0x00FFFFFFu, 127, 128));
}

} // namespace
