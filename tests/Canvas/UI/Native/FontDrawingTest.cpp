/*
 * Checks how fonts draw text, by drawing into small surfaces and reading the pixels back. The
 * tests compare the ink with the rectangle the drawing returns, the clip, the scale and the
 * opacity, and look at the values that steer smoothing: the contrast passed to the gamma and the
 * mix factor. The last two draw while a frame that caches text images is being painted. That path
 * needs caching turned on for the frame and the frame pushed on the canvas before drawing, and
 * popped before it goes away.
 */
#include "FontTestSupport.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/TextImageCache.h"

#include "support/FixedDesktopSize.h"

#include <set>

namespace {

using FontTest::FontFixture;
using FontTest::kBlackPixel;
using FontTest::kClearPixel;
using FontTest::kWhitePixel;
using UI::FontSpec;
using UI::Point;
using UI::Rect;

// Collects the different alpha values, the top byte of each pixel. On a surface that starts out
// clear they show how strongly the glyphs cover the pixels.
std::set<std::uint32_t> alphasOf(const UI::Native::DIBSection& section) {
    std::set<std::uint32_t> alphas;
    for (int y = 0; y < section.height(); ++y)
        for (int x = 0; x < section.width(); ++x)
            alphas.insert(section.pixel(x, y) >> 24);
    return alphas;
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class FontDrawing : public FontFixture {};

TEST_F(FontDrawing, SmoothingZeroDrawsOnlyWholePixels) {
    for (const int smoothing : {0, 1}) {
        const auto dejaVu = font("DejaVu Sans", 15, smoothing, 0);
        auto target = surface(120, 30, kClearPixel);
        const Rect drawn = dejaVu->drawText(Point{2, 2}, "Monitor &gS", 0xFF20A040u, 255, target->bounds(),
                                            *target, 0, 0, Rect());
        ASSERT_FALSE(drawn.isEmpty());
        const std::set<std::uint32_t> alphas = alphasOf(*target);
        if (smoothing == 0) {
            // Both values are required: 0 for pixels left clear and 255 for covered ones. One
            // in-between alpha would make the set differ.
            EXPECT_EQ(alphas, (std::set<std::uint32_t>{0, 255}));
        } else {
            EXPECT_GT(alphas.size(), 2u) << "smoothed edges";
        }
    }
}

// The three cases anchor the text by its left edge, its right edge and its middle, so the same x
// has a different meaning in each.
TEST_F(FontDrawing, TheInkStaysInsideTheReturnedRectangle) {
    const auto dejaVu = font("DejaVu Sans", 13);
    struct Case {
        Point point;
        int horizontal;
    } const cases[] = {{{5, 4}, 0}, {{100, 4}, 2}, {{60, 4}, 1}};
    for (const Case& c : cases) {
        auto target = surface(120, 24, kBlackPixel);
        const Rect drawn = dejaVu->drawText(c.point, "Monitor", kWhitePixel, 255, target->bounds(), *target,
                                            c.horizontal, 0, Rect());
        const Rect ink = inkBounds(*target, kBlackPixel);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_EQ(drawn.width(), dejaVu->textWidth("Monitor"));
        EXPECT_EQ(drawn.height(), dejaVu->lineHeight());
        // The intersection equals the ink only if no ink lies outside the returned rectangle.
        EXPECT_EQ(ink.intersected(drawn), ink)
            << "ink " << ink.toString().toStdString() << " drawn " << drawn.toString().toStdString();
        if (c.horizontal == 2) {
            // Rectangles include their right edge: text aligned to end at x = 100 has 99 as its
            // last column.
            EXPECT_EQ(drawn.right, c.point.x - 1);
        }
    }
}

TEST_F(FontDrawing, NothingOutsideTheClip) {
    const auto dejaVu = font("DejaVu Sans", 13);
    auto target = surface(100, 40, kBlackPixel);
    // The arguments of Rect are left, right, top and bottom. This clip begins at x = 60, beyond
    // the end of the text, so the result is empty and the surface stays clean for the second
    // drawing.
    EXPECT_TRUE(
        dejaVu->drawText(Point{5, 5}, "Hidden", kWhitePixel, 255, Rect(60, 99, 0, 39), *target, 0, 0, Rect())
            .isEmpty());
    EXPECT_TRUE(inkBounds(*target, kBlackPixel).isEmpty());
    // Half inside: the ink stops at the clip's edge.
    dejaVu->drawText(Point{5, 5}, "Partly", kWhitePixel, 255, Rect(0, 20, 0, 39), *target, 0, 0, Rect());
    const Rect ink = inkBounds(*target, kBlackPixel);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.right, 20);
}

TEST_F(FontDrawing, AtScaleTwoTheRectangleIsInLogicalUnits) {
    const auto dejaVu = font("DejaVu Sans", 13);
    auto target = surface(200, 60, kBlackPixel, 2.0f);
    // Point and clip are in logical units: the clip of 100 by 30 covers 200 by 60 device pixels at
    // scale two.
    const Rect drawn =
        dejaVu->drawText(Point{10, 5}, "Scaled", kWhitePixel, 255, Rect(0, 99, 0, 29), *target, 0, 0, Rect());
    EXPECT_EQ(drawn.left, 10);
    EXPECT_EQ(drawn.top, 5);
    // One unit of leeway, because a width measured in device pixels need not divide evenly into
    // logical units.
    EXPECT_NEAR(double(drawn.width()), double(dejaVu->textWidthScaled("Scaled", 2.0f)), 1.0);
    const Rect ink = inkBounds(*target, kBlackPixel);
    EXPECT_GE(ink.left, 20) << "drawn at the device point";
    // The ink is measured in device pixels and the ascent at scale one. "Scaled" has no letter
    // reaching below the baseline, so at normal size it could not be taller than the ascent.
    EXPECT_GT(ink.bottom - ink.top, dejaVu->ascent()) << "glyphs of twice the size";
}

TEST_F(FontDrawing, ZeroOpacityLeavesThePixels) {
    const auto dejaVu = font("DejaVu Sans", 13);
    auto target = surface(80, 20, kBlackPixel);
    // The colour itself is fully opaque; only the separate opacity argument of 0 keeps the text
    // from showing.
    dejaVu->drawText(Point{0, 0}, "Clear", kWhitePixel, 0, target->bounds(), *target, 0, 0, Rect());
    EXPECT_TRUE(inkBounds(*target, kBlackPixel).isEmpty());
}

TEST_F(FontDrawing, UnderlinedTextDrawsAFullLine) {
    FontSpec spec("DejaVu Sans", 13, 1);
    spec.underline = true;
    const UI::Font underlined(*canvas, spec);
    auto target = surface(100, 24, kBlackPixel);
    // The blank in "a b" matters: glyphs alone leave a gap there, so only the underline can fill a
    // whole row.
    const Rect drawn =
        underlined.drawText(Point{2, 2}, "a b", kWhitePixel, 255, target->bounds(), *target, 0, 0, Rect());
    ASSERT_FALSE(drawn.isEmpty());
    // The line starts at the pen, which the first glyph's left bearing may
    // put a pixel before the ink; it is as long as the text is wide.
    bool fullRow = false;
    for (int y = drawn.top; y <= drawn.bottom && !fullRow; ++y) {
        bool lit = true;
        // Leaves out the first and the last column, where the line's ends may miss the rectangle's
        // edges.
        for (int x = drawn.left + 1; x < drawn.right; ++x)
            lit = lit && target->pixel(x, y) != kBlackPixel;
        fullRow = lit;
    }
    EXPECT_TRUE(fullRow) << "the underline runs under the blank too";
}

// Records the contrast the drawing hands to the gamma.
class ContrastRecordingFont : public UI::FreeTypeFont {
public:
    using FreeTypeFont::FreeTypeFont;
    // Notes the value and then asks the base class, so the text is still drawn with the real
    // gamma.
    float contrastGamma(int contrast) const override {
        contrasts.push_back(contrast);
        return FreeTypeFont::contrastGamma(contrast);
    }
    // Mutable because the overridden method is const.
    mutable std::vector<int> contrasts;
};

// The contrast is the brightness of the text minus that of the background. The floor of 64 holds
// for the background only: black text on white gives 0 - 255. Pure green behind the text weighs
// 255 * 3 / 6 = 127, while the text's blue of 0x80 counts in full and not as a sixth.
TEST_F(FontDrawing, TheGammaFollowsTheContrastWithTheBackground) {
    ContrastRecordingFont engine(*canvas, FontSpec("DejaVu Sans", 13, 1));
    ASSERT_TRUE(engine.isLoaded());
    struct Case {
        std::uint32_t background;
        std::uint32_t text;
        int contrast;
    } const cases[] = {
        // Black counts as brightness 64.
        {kBlackPixel, kWhitePixel, 255 - 64},
        {kWhitePixel, kWhitePixel, 0},
        {kWhitePixel, kBlackPixel, -255},
        // Brightness weighs blue 1, green 3, red 2.
        {0xFF00FF00u, 0xFF000080u, 0x80 - 127},
    };
    for (const Case& c : cases) {
        auto target = surface(80, 20, c.background);
        engine.contrasts.clear();
        engine.drawText(Point{0, 0}, "Gg", c.text, 255, target->bounds(), *target, 0, 0, Rect());
        // The gamma is asked for once per drawing, not once per glyph: "Gg" has two glyphs but
        // leaves one entry. The list must be emptied between the cases for this to hold.
        ASSERT_EQ(engine.contrasts.size(), 1u);
        EXPECT_EQ(engine.contrasts[0], c.contrast) << std::hex << c.background;
    }
    EXPECT_FLOAT_EQ(engine.contrastGamma(255 - 64), 1.0f - (255 - 64) * 0.3f / 255.0f);
}

// Without smoothing the factor is 0, and modes 1 and 3 give 1. In mode 0 it grows with size times
// scale: the expected values fit 0.1 plus 0.05 for each whole unit, so 12 gives 0.7, 15.5 counts
// as 15 and gives 0.85, and 8 at scale two equals 16 with 0.9.
TEST_F(FontDrawing, TheMixFactorFollowsSmoothingModeAndSize) {
    struct Case {
        int smoothing, mode;
        float size, scale;
        float factor;
    } const cases[] = {
        {0, 1, 13, 1, 0.0f}, {1, 1, 13, 1, 1.0f},     {1, 3, 13, 1, 1.0f}, {1, 0, 10, 1, 0.6f},
        {1, 0, 12, 1, 0.7f}, {1, 0, 15.5f, 1, 0.85f}, {1, 0, 8, 2, 0.9f},  {1, 0, 16, 1, 0.9f},
    };
    for (const Case& c : cases) {
        FontSpec spec("DejaVu Sans", c.size, c.smoothing);
        spec.antialiasMode = c.mode;
        UI::FreeTypeFont engine(*canvas, spec);
        engine.setScaleFactor(c.scale);
        EXPECT_FLOAT_EQ(engine.monoMixFactor(), c.factor) << c.smoothing << "/" << c.mode << "/" << c.size;
    }
}

TEST_F(FontDrawing, AFrameThatCachesTextsRendersEachTextOnce) {
    auto frame = std::make_unique<UI::Frame>(*canvas, Point{0, 0}, "Cached", Rect(0, 99, 0, 49));
    canvas->setTextImageCaching(frame.get(), true);
    canvas->pushPaintingFrame(frame.get());
    const auto dejaVu = font("DejaVu Sans", 13);
    auto first = surface(100, 20, kBlackPixel);
    auto second = surface(100, 20, kBlackPixel);
    // While the frame caches its texts, drawing returns an empty rectangle even though it puts ink
    // on the surface, so the result cannot be used for measuring here.
    EXPECT_TRUE(dejaVu->drawText(Point{3, 2}, "Once", kWhitePixel, 255, first->bounds(), *first, 0, 0, Rect())
                    .isEmpty());
    EXPECT_EQ(canvas->textImageCache().entryCount(frame.get()), 1u);
    EXPECT_TRUE(
        dejaVu->drawText(Point{3, 2}, "Once", kWhitePixel, 255, second->bounds(), *second, 0, 0, Rect())
            .isEmpty());
    // The second surface was filled from the stored image: the count stays at one, and the pixels
    // below must agree exactly.
    EXPECT_EQ(canvas->textImageCache().entryCount(frame.get()), 1u);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(first->pixel(x, y), second->pixel(x, y));
    // Guards the comparison above, which two blank surfaces would pass as well.
    EXPECT_FALSE(inkBounds(*first, kBlackPixel).isEmpty());
    // Another colour is another image.
    dejaVu->drawText(Point{3, 2}, "Once", 0xFFFF0000u, 255, second->bounds(), *second, 0, 0, Rect());
    EXPECT_EQ(canvas->textImageCache().entryCount(frame.get()), 2u);

    // The frame has to leave the canvas before it is destroyed, or the canvas would go on painting
    // for a frame that is gone.
    canvas->popPaintingFrame(frame.get());
    // Kept only as the key to look up the entries; the pointer must not be followed after the
    // reset.
    const UI::Frame* gone = frame.get();
    frame.reset();
    EXPECT_EQ(canvas->textImageCache().entryCount(gone), 0u) << "the frame took its images along";
}

// A text wider than the screen gets no cached picture (a label of megabytes
// would need gigabytes): it is drawn straight into the target, as without
// the cache.
TEST_F(FontDrawing, ATextWiderThanTheScreenIsDrawnWithoutACachedPicture) {
    // Makes the desktop 60 wide for the rest of the test, so that a short text is already too wide
    // for the cache.
    const FixedDesktopSize desktop(60, 400);
    auto frame = std::make_unique<UI::Frame>(*canvas, Point{0, 0}, "Cached", Rect(0, 99, 0, 49));
    canvas->setTextImageCaching(frame.get(), true);
    canvas->pushPaintingFrame(frame.get());
    const auto dejaVu = font("DejaVu Sans", 13);
    const String wide("Wider than the screen");
    // The test means something only if the text really is wider than the screen.
    ASSERT_GT(dejaVu->textWidth(wide), 60);
    auto cached = surface(200, 20, kBlackPixel);
    dejaVu->drawText(Point{3, 2}, wide, kWhitePixel, 255, cached->bounds(), *cached, 0, 0, Rect());
    EXPECT_EQ(canvas->textImageCache().entryCount(frame.get()), 0u);
    canvas->popPaintingFrame(frame.get());

    // Drawn after the pop, so no caching frame takes part and this surface shows the plain result
    // to compare with.
    auto direct = surface(200, 20, kBlackPixel);
    dejaVu->drawText(Point{3, 2}, wide, kWhitePixel, 255, direct->bounds(), *direct, 0, 0, Rect());
    // Ink beyond column 60 shows that the text is not cut off at the width of the screen.
    EXPECT_GT(inkBounds(*cached, kBlackPixel).right, 60);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(cached->pixel(x, y), direct->pixel(x, y)) << x << "," << y;
}

} // namespace
