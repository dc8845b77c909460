#include "Canvas/UI/Native/dialogs/MessageBoxIcon.h"

#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"

#include <gtest/gtest.h>

namespace {

using UI::Native::MessageIcon;

constexpr std::uint32_t kPaper = 0xFFF0F0F0u;
constexpr int kSize = 32;

// The icon drawn alone on the box's background, kSize square.
struct DrawnIcon {
    explicit DrawnIcon(MessageIcon icon) {
        context.resize(UI::Size{kSize, kSize}, 1.0f);
        context.setClipRect(UI::Rect(0, kSize - 1, 0, kSize - 1));
        context.drawRect(UI::Rect(0, kSize - 1, 0, kSize - 1), UI::DrawContext::DrawMode::Fill, kPaper, 255);
        UI::Native::drawMessageBoxIcon(context, icon, UI::Rect(0, kSize - 1, 0, kSize - 1));
    }
    std::uint32_t at(int x, int y) const { return context.bitmap()->pixel(x, y); }

    UI::MemoryDrawContext context{"Message Box Icon Test"};
};

// Dark enough to read as a mark on the disc.
bool dark(std::uint32_t pixel) {
    const std::uint32_t r = pixel >> 16 & 0xFF, g = pixel >> 8 & 0xFF, b = pixel & 0xFF;
    return r + g + b < 3 * 0x60;
}

TEST(MessageBoxIcon, TheWarningDiscCarriesAnExclamationMark) {
    const DrawnIcon warning(MessageIcon::Warning);
    const std::uint32_t disc = warning.at(7, kSize / 2);
    EXPECT_FALSE(dark(disc));
    EXPECT_NE(disc, kPaper) << "the disc is drawn";
    // Down the middle: the bar, a gap of the disc's colour, then the dot.
    const int middle = kSize / 2;
    int bar = 0, gap = 0, dot = 0;
    for (int y = 4; y < kSize - 4; ++y) {
        const bool mark = dark(warning.at(middle, y)) && dark(warning.at(middle - 1, y));
        if (mark && gap == 0)
            ++bar;
        else if (!mark && bar > 0 && dot == 0)
            ++gap;
        else if (mark && gap > 0)
            ++dot;
    }
    EXPECT_GE(bar, kSize / 3) << "the bar";
    EXPECT_GE(gap, 2) << "between the bar and the dot";
    EXPECT_GE(dot, 3) << "the dot";
    EXPECT_GT(bar, dot);
    // Only the middle is marked: the disc's sides keep its colour.
    EXPECT_EQ(warning.at(middle - 8, middle), disc);
    EXPECT_EQ(warning.at(middle + 8, middle), disc);
}

TEST(MessageBoxIcon, NoIconLeavesTheBackground) {
    const DrawnIcon none(MessageIcon::None);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            ASSERT_EQ(none.at(x, y), kPaper) << x << "," << y;
}

} // namespace
