/*
 * Builds small PNG files in memory and hands their bytes to the UI decoder, then compares the
 * size, the pixels and the alpha flag with values worked out by hand. Cut, foreign or oversized
 * input must give a null bitmap instead, and for oversized pictures the growth in memory is
 * checked as well. The tests share no state. Where a file is made first, an ASSERT on it comes
 * before decoding, so a failed encoder is not mistaken for a failed decoder. The last test calls
 * the row converter directly.
 */
#include "Canvas/UI/Native/png/PngDecoder.h"

#include "Canvas/UI/DIBits.h"
#include "platform/PngLibrary.h"

#include "PngTestSupport.h"
#include "support/PeakMemoryGrowth.h"

#include <gtest/gtest.h>

namespace {

struct DecodeCase {
    const char* name;
    PngTest::Spec spec;
    // Pixel (0, 0) as 0xAARRGGBB, colour not multiplied by alpha: the bytes 200, 100, 50, 10 give
    // 0x0AC86432.
    std::uint32_t firstPixel;
    // Follows the pixels, not the colour type: grey 64 with alpha 128 expects true, the same type
    // with alpha 255 expects false.
    bool hasAlpha;
};

TEST(PngDecoder, ExpandsEveryColourTypeIntoStraightArgb) {
    // Sixteen-bit samples keep their high byte: 0x12FF gives 0x12, where rounding would give 0x13.
    // In the palette case pixel 0 uses entry 1, which has no transparency byte and is opaque;
    // pixel 1 uses entry 0 with alpha 0x40, and that alone sets the flag.
    const DecodeCase cases[] = {
        {"grey", {1, 1, PNG_COLOR_TYPE_GRAY, 8, {64}}, 0xFF404040u, false},
        {"grey and alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {64, 128}}, 0x80404040u, true},
        {"opaque grey and alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {64, 255}}, 0xFF404040u, false},
        {"rgb", {1, 1, PNG_COLOR_TYPE_RGB, 8, {0x12, 0x34, 0x56}}, 0xFF123456u, false},
        {"rgba, all opaque",
         {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 255, 4, 5, 6, 255}},
         0xFF010203u,
         false},
        {"rgba, not premultiplied",
         {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {200, 100, 50, 10}},
         0x0AC86432u,
         true},
        {"one-bit grey", {8, 1, PNG_COLOR_TYPE_GRAY, 1, {0x80}}, 0xFFFFFFFFu, false},
        {"sixteen-bit rgb",
         {1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0xFF, 0x34, 0x00, 0x56, 0x80}},
         0xFF123456u,
         false},
        {"palette with transparency",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{10, 20, 30}, {40, 50, 60}}, {0x40}},
         0xFF28323Cu,
         true},
    };
    for (const DecodeCase& c : cases) {
        const std::vector<std::uint8_t> file = PngTest::make(c.spec);
        ASSERT_FALSE(file.empty()) << c.name;
        const auto bitmap = UI::decodePngBitmap(std::uint32_t(file.size()), file.data(), 0.0f);
        ASSERT_TRUE(bitmap) << c.name;
        // The outer parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        EXPECT_EQ(bitmap->size(), (UI::Size{int(c.spec.width), int(c.spec.height)})) << c.name;
        EXPECT_EQ(bitmap->pixel(0, 0), c.firstPixel) << c.name;
        EXPECT_EQ(bitmap->hasAlpha(), c.hasAlpha) << c.name;
        EXPECT_EQ(bitmap->scaleFactor(), 1.0f);
    }
}

TEST(PngDecoder, PaletteTransparencyBecomesAlpha) {
    // The transparency list is shorter than the palette: entry 0 gets alpha 0x40, and entry 1,
    // past the end of the list, stays opaque.
    const PngTest::Spec spec{2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {{10, 20, 30}, {40, 50, 60}}, {0x40}};
    const std::vector<std::uint8_t> file = PngTest::make(spec);
    const auto bitmap = UI::loadPngFromMemory(std::uint32_t(file.size()), file.data(), 0.0f);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixel(0, 0), 0x400A141Eu);
    EXPECT_EQ(bitmap->pixel(1, 0), 0xFF28323Cu);
}

TEST(PngDecoder, GammaCorrectionRecoloursButKeepsAlpha) {
    const PngTest::Spec spec{2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {128, 128, 0, 77, 255, 64, 128, 200}};
    const std::vector<std::uint8_t> file = PngTest::make(spec);
    struct Case {
        float gamma;
        std::uint32_t first;
    };
    // 255 x (128 / 255)^0.6 = 168.6 -> 169; ^1.4 = 97.2 -> 97.
    for (const Case c : {Case{100.0f, 0x4DA9A900u}, Case{-100.0f, 0x4D616100u}, Case{0.0f, 0x4D808000u}}) {
        const auto bitmap = UI::decodePngBitmap(std::uint32_t(file.size()), file.data(), c.gamma);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->pixel(0, 0), c.first) << c.gamma;
        EXPECT_EQ(bitmap->pixel(1, 0) >> 24, 200u);
        // Blue of pixel 1 starts at 128 like red of pixel 0, so both must land on the same value,
        // 169 for gamma 100.
        EXPECT_EQ(bitmap->pixel(1, 0) & 0xFFu, c.gamma == 0.0f ? 128u : bitmap->pixel(0, 0) >> 16 & 0xFFu);
        EXPECT_TRUE(bitmap->hasAlpha());
    }
}

TEST(PngDecoder, BrokenOrRefusedFilesGiveNothing) {
    const std::vector<std::uint8_t> good =
        PngTest::make({4, 4, PNG_COLOR_TYPE_RGB, 8, std::vector<std::uint8_t>(48, 7)});
    ASSERT_FALSE(good.empty());
    // Cut in the header, in the image data, and just before the end chunk.
    for (std::size_t keep : {std::size_t(20), good.size() / 2, good.size() - 13}) {
        // The end chunk takes 12 bytes, so dropping 13 also cuts the last checksum byte of the
        // chunk before it.
        EXPECT_EQ(UI::decodePngBitmap(std::uint32_t(keep), good.data(), 0.0f), nullptr) << keep;
    }
    const std::uint8_t notPng[20] = {'G', 'I', 'F', '8', '9', 'a'};
    EXPECT_EQ(UI::decodePngBitmap(sizeof notPng, notPng, 0.0f), nullptr);
    EXPECT_EQ(UI::decodePngBitmap(0, nullptr, 0.0f), nullptr);

    // A header claiming more than kMaxPngSide pixels a side is refused before
    // any memory is spent on it.
    const std::vector<std::uint8_t> wide =
        PngTest::make({20000, 1, PNG_COLOR_TYPE_GRAY, 8, std::vector<std::uint8_t>(20000, 0)});
    ASSERT_FALSE(wide.empty());
    EXPECT_EQ(UI::decodePngBitmap(std::uint32_t(wide.size()), wide.data(), 0.0f), nullptr);
}

// libpng is loaded at the first picture; where it cannot be, every file is
// one that cannot be decoded, and nothing else goes wrong.
TEST(PngDecoder, WithoutLibpngNothingIsDecoded) {
    const std::vector<std::uint8_t> file =
        PngTest::make({2, 2, PNG_COLOR_TYPE_RGB, 8, std::vector<std::uint8_t>(12, 9)});
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(UI::decodePngBitmapWith(nullptr, std::uint32_t(file.size()), file.data(), 0.0f), nullptr);
    // The same bytes decode with the real library, so the null above comes from the missing
    // library and not from the file.
    const auto decoded =
        UI::decodePngBitmapWith(Platform::PngLibrary::get(), std::uint32_t(file.size()), file.data(), 0.0f);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixel(1, 1), 0xFF090909u);
}

// Small valid files that declare pictures larger than any window: each is
// refused from its header, before a byte is spent on its pixels, while the
// largest sides the toolkit draws still decode.
TEST(PngDecoder, APictureLargerThanAnyWindowIsRefusedWithoutAllocating) {
    // Two limits are at work. 8192 x 4096 is exactly 2^25 pixels, so 4097 rows exceed the pixel
    // count although both sides are within 16384.
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        bool decodes;
    } const cases[] = {
        {16384, 16384, false}, // a megabyte declaring a gigabyte
        {16385, 1, false},     // a side too long
        {1, 16385, false},     // the other side
        {8192, 4097, false},   // one row over 2^25 pixels
        {16384, 1, true},      // the longest side
        {1, 16384, true},      // the other side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::vector<std::uint8_t> file = PngTest::zeroPixels(c.width, c.height);
        ASSERT_LT(file.size(), std::size_t(2) << 20);
        // Constructed after the file is built, so the buffers used to make the file come before
        // the measured decode.
        const PeakMemoryGrowth growth;
        const std::shared_ptr<UI::DIBits> bitmap =
            UI::decodePngBitmap(std::uint32_t(file.size()), file.data(), 0.0f);
        if (!c.decodes) {
            EXPECT_EQ(bitmap, nullptr);
            // At four bytes a pixel 8192 x 4097 needs about 128 MiB, far over this 16 MiB bound;
            // the 16385 x 1 cases would fit under it, so for them the null result is the real
            // check.
            if (growth.available()) {
                EXPECT_LT(growth.kilobytes(), 16 * 1024) << "memory was spent on the declared picture";
            }
            continue;
        }
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->size(), (UI::Size{int(c.width), int(c.height)}));
        EXPECT_EQ(bitmap->pixel(int(c.width) - 1, int(c.height) - 1), 0u);
        EXPECT_TRUE(bitmap->hasAlpha());
    }
}

TEST(PngDecoder, ConversionWritesOnlyEightBitRows) {
    const std::uint8_t row[3] = {1, 2, 3};
    const std::uint8_t* rows[1] = {row};
    // A marker value: if it is still there after a refused call, nothing was written to the
    // output.
    std::uint32_t out = 0xDEADBEEFu;
    EXPECT_FALSE(UI::convertPngRowsToArgb(PNG_COLOR_TYPE_RGB, rows, &out, 1, 1, 1, 16));
    EXPECT_EQ(out, 0xDEADBEEFu);
    // Eight bits are not enough by themselves: palette rows hold indices, not colours, and are
    // refused too.
    EXPECT_FALSE(UI::convertPngRowsToArgb(PNG_COLOR_TYPE_PALETTE, rows, &out, 1, 1, 1, 8));
    EXPECT_EQ(out, 0xDEADBEEFu);
}

} // namespace
