#include "Canvas/UI/Native/Screenshot.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/DIBSection.h"
#include "Canvas/UI/Native/MemoryDrawContext.h"

#include "PngTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using UI::Rect;
using UI::Size;

TEST(Screenshot, CaptureIsTheScaledRectangleFullyOpaque) {
    UI::MemoryDrawContext context("Frame Memory DrawContext");
    context.resize(Size{8, 6}, 2.0f);
    auto& surface = *context.bitmap();
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            surface.row(y)[x] = std::uint32_t(x) << 16 | std::uint32_t(y) << 8 | 0x10000020u;
    // Logical (2..9, 1..2) at 2.0 is device (4..19, 2..5), cut to the 16 x 12 surface.
    const auto picture = UI::captureDrawContextPicture(&context, 2.0f, Rect(2, 9, 1, 2));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), (Size{12, 4}));
    EXPECT_EQ(picture->scaleFactor(), 2.0f);
    EXPECT_FALSE(picture->hasAlpha());
    EXPECT_EQ(picture->pixel(0, 0), 0xFF040220u) << "alpha forced to 0xFF, colour kept";
    EXPECT_EQ(picture->pixel(11, 3), 0xFF0F0520u);

    EXPECT_EQ(UI::captureDrawContextPicture(&context, 2.0f, Rect(20, 30, 0, 5)), nullptr);
    EXPECT_EQ(UI::captureDrawContextPicture(nullptr, 1.0f, Rect(0, 5, 0, 5)), nullptr);
    UI::MemoryDrawContext empty("empty");
    EXPECT_EQ(UI::captureDrawContextPicture(&empty, 1.0f, Rect(0, 5, 0, 5)), nullptr);
}

TEST(Screenshot, BitmapIsWrittenAsAnOpaquePng) {
    char pattern[] = "/tmp/kv_screenshot_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    const auto bitmap = UI::DIBits::create(Size{3, 2}, 0x00102030u);
    bitmap->pixels()[4] = 0x80FF8000u;
    for (bool optimise : {false, true}) {
        const fs::path path = folder / (optimise ? "small.png" : "plain.png");
        EXPECT_EQ(UI::writeBitmapAsPng(bitmap, path.c_str(), {}, nullptr, optimise), UI::PngWritten);
        const auto decoded = PngTest::read(path);
        ASSERT_TRUE(decoded);
        EXPECT_FALSE(decoded->transparency);
        const std::uint8_t* p = &decoded->rgba[4 * 4];
        EXPECT_EQ(p[0], 0xFF);
        EXPECT_EQ(p[1], 0x80);
        EXPECT_EQ(p[2], 0x00);
        EXPECT_EQ(p[3], 0xFF) << "alpha is not written";
        EXPECT_EQ(decoded->rgba[0], 0x10);
    }
    EXPECT_EQ(UI::writeBitmapAsPng(nullptr, (folder / "none.png").c_str(), {}, nullptr, false),
              UI::PngEncoderFailed);
    EXPECT_FALSE(fs::exists(folder / "none.png"));
    fs::remove_all(folder);
}

} // namespace
