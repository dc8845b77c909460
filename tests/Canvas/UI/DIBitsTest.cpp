/*
 * Checks the bitmap class: its size rules, fill, scaled bounds, tinting and pixel ownership.
 * Bitmaps come from create() and hold one 32-bit word per pixel, row by row, with alpha in the top
 * byte. Rectangles have inclusive edges, so a width of 3 ends at 2.
 */
#include "Canvas/UI/DIBits.h"

#include <gtest/gtest.h>

namespace {

using UI::DIBits;
using UI::Rect;
using UI::Size;

TEST(DIBits, NegativeSizeBecomesTheInvalidSizeWithOneWord) {
    const auto bitmap = DIBits::create(Size{-3, 5});
    EXPECT_EQ(bitmap->width(), -1);
    EXPECT_EQ(bitmap->height(), -1);
    // With inclusive edges the right side is width - 1, so the invalid size of -1 gives -2.
    EXPECT_EQ(bitmap->bounds(), Rect(0, -2, 0, -2));
    ASSERT_NE(bitmap->pixels(), nullptr);
    bitmap->pixels()[0] = 1;        // the one word is there (ASan watches)
    bitmap->tint(0xFFFF0000, true); // and touches nothing
    EXPECT_EQ(bitmap->pixels()[0], 1u);
}

TEST(DIBits, CreateFillsWhenAskedAndStartsOpaqueFree) {
    const auto filled = DIBits::create(Size{3, 2}, 0x80112233u);
    const auto plain = DIBits::create(Size{3, 2});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(filled->pixel(x, y), 0x80112233u);
            EXPECT_EQ(plain->pixel(x, y), 0u);
        }
    EXPECT_EQ(filled->stride(), 3);
    EXPECT_FALSE(filled->hasAlpha());
    EXPECT_EQ(filled->scaleFactor(), 1.0f);
}

TEST(DIBits, LogicalBoundsRoundHalvesUp) {
    const auto bitmap = DIBits::create(Size{101, 51});
    bitmap->setScaleFactor(2.0f);
    // 101 / 2 = 50.5 rounds up to 51 and ends at 50; 51 / 2 = 25.5 rounds up to 26 and ends at 25.
    // The logical width itself stays unrounded.
    EXPECT_EQ(bitmap->logicalBounds(), Rect(0, 50, 0, 25));
    EXPECT_FLOAT_EQ(bitmap->logicalWidth(), 50.5f);
    bitmap->setScaleFactor(1.5f);
    EXPECT_EQ(bitmap->logicalBounds(), Rect(0, 66, 0, 33)); // 67.33 and 34
}

TEST(DIBits, TintReplacesColourAndScalesAlphaOnlyWhenAsked) {
    struct Case {
        bool scale;
        std::uint32_t opaque, translucent;
    };
    // With scaling, the tint's alpha 200 multiplies the pixel's own, so 255 becomes 200 (0xC8).
    // Without it the alphas 255 and 100 (0x64) stay and only the colour changes.
    for (const Case c : {Case{true, 0xC8FF0000u, 0x4EFF0000u}, Case{false, 0xFFFF0000u, 0x64FF0000u}}) {
        const auto bitmap = DIBits::create(Size{2, 1});
        bitmap->pixels()[0] = 0xFF00FF00u;
        bitmap->pixels()[1] = 0x6400FF00u; // 100 * 200/255 = 78.4 truncates to 78 (0x4E)
        bitmap->tint(0xC8FF0000u, c.scale);
        EXPECT_EQ(bitmap->pixel(0, 0), c.opaque) << c.scale;
        EXPECT_EQ(bitmap->pixel(1, 0), c.translucent) << c.scale;
    }
}

TEST(DIBits, CopiesOwnTheirPixels) {
    const auto source = DIBits::create(Size{4, 3}, 0xFF010203u);
    source->setHasAlpha(true);
    source->setScaleFactor(2.0f);
    const auto copy = source->clone();
    // Index 5 is y * stride + x = 1 * 4 + 1, the pixel (1, 1) read from the source on the next
    // line.
    copy->pixels()[5] = 0;
    EXPECT_EQ(source->pixel(1, 1), 0xFF010203u);
    EXPECT_NE(copy->pixels(), source->pixels());
    EXPECT_TRUE(copy->hasAlpha());
    EXPECT_EQ(copy->scaleFactor(), 2.0f);
    EXPECT_EQ(copy->size(), (Size{4, 3}));
}

TEST(DIBits, AdoptPixelsReplacesTheArray) {
    const auto bitmap = DIBits::create(Size{2, 2});
    // Four words, because the array has to match the 2 x 2 size the bitmap keeps; pixel (1, 1) is
    // then index 3, the value 4.
    std::unique_ptr<std::uint32_t[]> fresh(new std::uint32_t[4]{1, 2, 3, 4});
    const std::uint32_t* address = fresh.get();
    bitmap->adoptPixels(std::move(fresh));
    EXPECT_EQ(bitmap->pixels(), address);
    EXPECT_EQ(bitmap->pixel(1, 1), 4u);
}

} // namespace
