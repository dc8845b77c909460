#include "ArchiveImages.h"
#include "WidgetFixture.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Widgets/common/StretchableBits.h"

#include "support/FixedDesktopSize.h"

#include <gtest/gtest.h>

namespace {

class StretchableBitsTest : public WidgetTest::WidgetFixture {
protected:
    // Margins of the nine-slice source: left 1, right 2, top 1, bottom 1.
    static constexpr int L = 1, R = 2, T = 1, B = 1;

    // The colour of a slice: column 0..2 (left, middle, right) and row 0..2.
    static std::uint32_t sliceColor(int column, int row) {
        return 0xFF000000u | (std::uint32_t(row * 3 + column + 1) * 0x111111u);
    }
    static int sliceOf(int position, int size, int before, int after) {
        return position < before ? 0 : position >= size - after ? 2 : 1;
    }
    // A 6 x 5 source with each slice in its own colour.
    String nineSliceSource() {
        return images.addPixels("Slices", 6, 5, [](int x, int y) {
            return sliceColor(sliceOf(x, 6, L, R), sliceOf(y, 5, T, B));
        });
    }
    // Every pixel of the rendering has the colour of its slice of the
    // target size.
    static void expectSlices(const UI::DIBits& bits) {
        for (int y = 0; y < bits.height(); ++y) {
            for (int x = 0; x < bits.width(); ++x) {
                const std::uint32_t expected =
                    sliceColor(sliceOf(x, bits.width(), L, R), sliceOf(y, bits.height(), T, B));
                ASSERT_EQ(bits.pixel(x, y) | 0xFF000000u, expected) << x << "," << y;
            }
        }
    }

    WidgetTest::ArchiveImages images{home.root()};
};

TEST_F(StretchableBitsTest, CornersStayEdgesStretchAlongAndTheCentreBothWays) {
    UI::StretchableBits bits(nineSliceSource(), L, R, T, B);
    // Rendered at the source's own size at once.
    ASSERT_TRUE(bits.getImage());
    EXPECT_EQ(bits.getImage()->size(), (UI::Size{6, 5}));
    expectSlices(*bits.getImage());

    bits.setSize(13, 9);
    ASSERT_EQ(bits.getImage()->size(), (UI::Size{13, 9}));
    expectSlices(*bits.getImage());

    // Exactly the margins: only the corners are there to draw.
    bits.setSize(L + R, T + B);
    ASSERT_EQ(bits.getImage()->size(), (UI::Size{3, 2}));
    expectSlices(*bits.getImage());
}

// A window far bigger than the screen (a tab a layout sized so) gets a
// rendering of the screen's size, sliced as for that size.
TEST_F(StretchableBitsTest, ASizeBeyondTheScreenRendersAtTheScreensSize) {
    const FixedDesktopSize desktop(64, 48);
    UI::StretchableBits bits(nineSliceSource(), L, R, T, B);
    bits.setSize(100000, 100000);
    ASSERT_TRUE(bits.getImage());
    EXPECT_EQ(bits.getImage()->size(), (UI::Size{64, 48}));
    expectSlices(*bits.getImage());
    bits.setSize(20, 100000);
    EXPECT_EQ(bits.getImage()->size(), (UI::Size{20, 48}));
}

TEST_F(StretchableBitsTest, TheSameOrATooSmallSizeKeepsTheRendering) {
    UI::StretchableBits bits(nineSliceSource(), L, R, T, B);
    bits.setSize(20, 10);
    const std::shared_ptr<UI::Image> rendered = bits.renderedImage();
    bits.setSize(20, 10);
    EXPECT_EQ(bits.renderedImage(), rendered);
    bits.setSize(L + R - 1, 10);
    bits.setSize(20, T + B - 1);
    EXPECT_EQ(bits.renderedImage(), rendered);
    EXPECT_EQ(bits.getImage()->size(), (UI::Size{20, 10}));
}

TEST_F(StretchableBitsTest, WithoutMarginsTheWholeSourceScales) {
    UI::StretchableBits bits(images.add("Plain", 2, 2, 0xFF336699u), 0, 0, 0, 0);
    bits.setSize(7, 4);
    const auto image = bits.getImage();
    ASSERT_EQ(image->size(), (UI::Size{7, 4}));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(image->pixel(x, y) | 0xFF000000u, 0xFF336699u) << x << "," << y;
}

TEST_F(StretchableBitsTest, ASourceSmallerThanItsMarginsWaitsForAValidSize) {
    // 2 x 2 against margins 3 + 3: never rendered at construction.
    UI::StretchableBits bits(images.add("Small", 2, 2, 0xFF00FF00u), 3, 3, 1, 0);
    EXPECT_EQ(bits.renderedImage()->size(), (UI::Size{2, 2}));
    bits.setSize(8, 4);
    EXPECT_EQ(bits.getImage()->size(), (UI::Size{8, 4}));

    // A missing source renders nothing and does not fail.
    UI::StretchableBits missing("png/NoSuchImage.png", 1, 1, 1, 1);
    missing.setSize(10, 10);
    ASSERT_TRUE(missing.getImage());
    EXPECT_EQ(missing.getImage()->pixel(5, 5), 0u);
}

TEST_F(StretchableBitsTest, TheRenderingIsTranslucentWhenTheSourceIs) {
    UI::StretchableBits translucent(images.add("Glass", 4, 4, 0x80FFFFFFu), 1, 1, 1, 1);
    translucent.setSize(9, 9);
    EXPECT_TRUE(translucent.getImage()->hasAlpha());
    UI::StretchableBits opaque(images.add("Solid", 4, 4, 0xFF000000u), 1, 1, 1, 1);
    opaque.setSize(9, 9);
    EXPECT_FALSE(opaque.getImage()->hasAlpha());
}

TEST_F(StretchableBitsTest, ACopySharesTheImagesUntilItRendersItsOwn) {
    UI::StretchableBits original(nineSliceSource(), L, R, T, B);
    UI::StretchableBits copy(original);
    EXPECT_EQ(copy.renderedImage(), original.renderedImage());
    copy.setSize(12, 12);
    EXPECT_NE(copy.renderedImage(), original.renderedImage());
    EXPECT_EQ(original.getImage()->size(), (UI::Size{6, 5}));
}

} // namespace
