/*
 * Checks text drawn as AGG outlines, from the FreeType engine that supplies the glyphs up to the
 * font object that uses the renderer. Most tests draw white text into a small black pixel buffer
 * and compare buffers exactly, or compare the amount and the position of the ink. Others read
 * glyph advances, signatures and gamma values directly. The expected pictures are often built by a
 * second drawing that places the glyphs one by one.
 */
#include "FontTestSupport.h"

#include "Canvas/UI/Native/text/AGGFontRenderer.h"
#include "Canvas/UI/Native/text/AGGOpenFaceEngine.h"
#include "Canvas/UI/Native/text/FreeTypeFontAGG.h"

#include <cmath>
#include <vector>

namespace {

using FontTest::FontFixture;
using FontTest::kBlackPixel;
using UI::AGGFontRenderer;
using UI::Rect;
using UI::Size;

// Pixels of one size, black, for drawing white text into.
struct Pixels {
    Pixels(int w, int h)
        : size{w, h}
        , data(std::size_t(w) * h, kBlackPixel) {}
    Size size;
    std::vector<std::uint32_t> data;

    // The summed green of all pixels: the amount of ink.
    double ink() const {
        // One channel is enough, since white on black gives the three colour channels the same
        // value.
        double sum = 0;
        for (const std::uint32_t p : data)
            sum += (p >> 8) & 0xFF;
        return sum;
    }
    // The ink-weighted mean column of the columns from..to.
    double centroid(int from, int to) const {
        // Both end columns are included. Ink of 100 in column 10 and 200 in column 11 gives (1000
        // + 2200) / 300 = 10.67; without ink the answer is -1, which is no column.
        double sum = 0;
        double weighted = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = from; x <= to; ++x) {
                const double g = (data[std::size_t(y) * size.width + x] >> 8) & 0xFF;
                sum += g;
                weighted += g * x;
            }
        return sum > 0 ? weighted / sum : -1;
    }
};

class AGGText : public FontFixture {
protected:
    std::shared_ptr<Platform::FontFace> dejaVu() {
        return Platform::fontEngine()->openFace(FontFixtures::kDejaVuSans, 0);
    }
    std::unique_ptr<AGGFontRenderer> renderer(double height, float weight = 0.0f) {
        auto made = std::make_unique<AGGFontRenderer>(false, dejaVu(), *canvas);
        made->setAdjustments(weight, 0.0f, 0.0f, 0.0f);
        made->setHeight(height);
        return made;
    }
    static Pixels draw(AGGFontRenderer& r, const std::u16string& text, double x = 4.0, double y = 24.0) {
        Pixels pixels(96, 48);
        r.drawText(text, x, y, 0xFFFFFFFFu, 1.0, pixels.data.data(), pixels.size, pixels.size.width);
        return pixels;
    }
};

TEST_F(AGGText, TheEngineNamesFaceAndSizeInItsSignature) {
    UI::AGGOpenFaceEngine engine;
    engine.setFlipY(true);
    ASSERT_TRUE(engine.attach(dejaVu()));
    engine.setHeight(13.0);
    // The signature shows sizes in 1/64 pixel: the height 13 becomes 832, the width 13 x 64
    // becomes 832 x 64 = 53248.
    engine.setWidth(13.0 * 64.0);
    const int before = engine.change_stamp();
    EXPECT_STREQ(engine.font_signature(), "DejaVu Sans,1970170211,0,2,0:832x53248,1,0,1,00000000");
    engine.setForceAutohint(true);
    // Only the middle one of the three flags after the size changes with the autohinter.
    EXPECT_STREQ(engine.font_signature(), "DejaVu Sans,1970170211,0,2,0:832x53248,1,1,1,00000000");
    EXPECT_NE(engine.change_stamp(), before);
    ASSERT_TRUE(engine.prepare_glyph('H'));
    EXPECT_EQ(engine.data_type(), agg::glyph_data_outline);
    EXPECT_GT(engine.data_size(), 0u);
    EXPECT_LT(engine.bounds().y1, 0) << "flipped: the ink is above the baseline";
    EXPECT_GT(engine.advance_x(), 64.0 * 5) << "64 times wider";
}

TEST_F(AGGText, AdvancesKeepTheirFraction) {
    // A height at which 'n' advances exactly 7.5 pixels (480 in 1/64).
    auto r = renderer(12.0);
    double height = 0;
    // Tries heights in steps of 0.01 and stops at the first that fits, because height is then no
    // longer 0.
    for (double h = 10.0; h < 14.0 && height == 0; h += 0.01) {
        r->setHeight(h);
        const agg::glyph_cache* glyph = r->glyphWithFallback('n');
        ASSERT_NE(glyph, nullptr);
        if (glyph->advance_x == 480.0)
            height = h;
    }
    ASSERT_GT(height, 0.0) << "no height gives 7.5 px";
    // The pen stands at 10, 17.5 and 25, which a double holds exactly, so the run and the single
    // glyphs can be compared bit for bit.
    const Pixels run = draw(*r, u"nnn", 10.0);
    Pixels apart(96, 48);
    for (const double x : {10.0, 17.5, 25.0})
        r->drawText(u"n", x, 24.0, 0xFFFFFFFFu, 1.0, apart.data.data(), apart.size, apart.size.width);
    EXPECT_EQ(run.data, apart.data);
    // The second glyph is not snapped to a whole pixel.
    const double first = run.centroid(0, 16);
    const double second = run.centroid(17, 23);
    EXPECT_NEAR(second - first, 7.5, 0.1);
}

TEST_F(AGGText, MoreSizesThanTheGlyphCachesHoldStillGiveTheirGlyphs) {
    // Each size of the own face and of the fallback faces is a cache of its
    // own, 32 at the most.
    auto r = renderer(8.0);
    double previous = 0;
    // 52 sizes go through 32 places, for the face itself and for the fallback that supplies the
    // CJK glyph. The growing advance of H shows that a glyph belongs to the size just set and not
    // to an earlier one.
    for (int size = 8; size < 60; ++size) {
        r->setHeight(size);
        bool fromFallback = false;
        ASSERT_NE(r->glyphWithFallback(0x4E2D, &fromFallback), nullptr) << size;
        const agg::glyph_cache* glyph = r->glyphWithFallback('H');
        ASSERT_NE(glyph, nullptr) << size;
        EXPECT_GT(glyph->advance_x, previous) << size;
        previous = glyph->advance_x;
    }
    EXPECT_GT(draw(*r, u"H").ink(), 0.0);
}

TEST_F(AGGText, WeightThickensOrThinsTheOutline) {
    const double plain = draw(*renderer(15.0), u"Hello").ink();
    EXPECT_EQ(draw(*renderer(15.0, 0.005f), u"Hello").data, draw(*renderer(15.0), u"Hello").data)
        << "below 0.01 the plain outline";
    // The 2 percent margins demand a visible change of ink, not a difference of rounding.
    EXPECT_GT(draw(*renderer(15.0, 0.3f), u"Hello").ink(), plain * 1.02);
    EXPECT_LT(draw(*renderer(15.0, -0.3f), u"Hello").ink(), plain * 0.98);
}

TEST_F(AGGText, AGlyphFromAFallbackFaceIsNeverThinned) {
    auto thin = renderer(15.0, -0.3f);
    bool fromFallback = false;
    ASSERT_NE(thin->glyphWithFallback(0x4E2D, &fromFallback), nullptr);
    ASSERT_TRUE(fromFallback) << "DejaVu Sans has no CJK glyphs";
    const Pixels negative = draw(*thin, u"\u4E2D");
    EXPECT_GT(negative.ink(), 0.0);
    // A weight of -0.3 acts as +0.3 on a fallback glyph; the check after this shows that the
    // weight is not simply dropped.
    EXPECT_EQ(negative.data, draw(*renderer(15.0, 0.3f), u"\u4E2D").data);
    EXPECT_NE(negative.data, draw(*renderer(15.0), u"\u4E2D").data);
}

TEST_F(AGGText, ALineFeedStartsAgainAboveTheFirstLine) {
    auto r = renderer(12.0);
    const Pixels both = draw(*r, u"H\nH", 4.0, 40.0);
    Pixels apart(96, 48);
    // A line is 1.25 x 12 = 15 pixels, so the second H has its baseline at 25. Starting at 40
    // leaves room for it above.
    for (const double y : {40.0, 40.0 - 1.25 * 12.0})
        r->drawText(u"H", 4.0, y, 0xFFFFFFFFu, 1.0, apart.data.data(), apart.size, apart.size.width);
    EXPECT_EQ(both.data, apart.data);
}

TEST_F(AGGText, TheClipAndTheGammaShapeTheCoverage) {
    auto r = renderer(15.0);
    Pixels clipped(96, 48);
    const Rect clip(0, 9, 0, 47);
    r->drawText(u"HHHH", 4.0, 24.0, 0xFFFFFFFFu, 1.0, clipped.data.data(), clipped.size, 96, &clip);
    EXPECT_GT(clipped.centroid(0, 9), 0.0);
    // The clip's right edge, column 9, is still drawn; from column 10 on, centroid() finds no ink
    // and answers -1.
    EXPECT_EQ(clipped.centroid(10, 95), -1.0);
    Pixels heavy(96, 48);
    // With the exponent 0.5 a coverage of 0.25 becomes 0.5, while 0 and 1 stay as they are: the
    // gain comes from the partly covered edges.
    r->drawText(u"Hello", 4.0, 24.0, 0xFFFFFFFFu, 0.5, heavy.data.data(), heavy.size, 96);
    EXPECT_GT(heavy.ink(), draw(*r, u"Hello").ink()) << "an exponent below 1 raises the coverage";
}

// AGG's coordinates are 24.8 fixed point and end near 8,388,608 pixels; the
// pen of a long text goes far beyond. Glyphs that cannot reach the target
// are passed over, with the clip and without; one that the target's edge
// cuts is still drawn.
TEST_F(AGGText, GlyphsFarBeyondTheTargetArePassedOver) {
    auto r = renderer(13.0);
    const Rect clip(0, 95, 0, 47);
    // The first two values lie just inside the limit, so the text runs across it; 3.0e9 does not
    // even fit a 32-bit integer as whole pixels.
    for (const double x : {8388600.0, 8388605.0, 9.0e6, 3.0e9, -8388611.0, -3.0e9}) {
        SCOPED_TRACE(x);
        Pixels clipped(96, 48);
        r->drawText(u"Hello", x, 24.0, 0xFFFFFFFFu, 1.0, clipped.data.data(), clipped.size, 96, &clip);
        EXPECT_EQ(clipped.ink(), 0.0);
        EXPECT_EQ(draw(*r, u"Hello", x).ink(), 0.0);
        // The same far values are used as the baseline's height, with x back inside the target.
        EXPECT_EQ(draw(*r, u"Hello", 4.0, x).ink(), 0.0);
    }
    const double whole = draw(*r, u"H").ink();
    // Three pixels left of the edge, part of the H is cut off and the rest must remain.
    const double cut = draw(*r, u"H", -3.0).ink();
    EXPECT_GT(cut, 0.0);
    EXPECT_LT(cut, whole);
}

TEST_F(AGGText, TheFontOfModeTwoMeasuresAndDrawsThroughAGG) {
    const auto aggFont = font("DejaVu Sans", 13, 1, 2);
    auto* outline = dynamic_cast<UI::FreeTypeFontAGG*>(aggFont->renderer());
    ASSERT_NE(outline, nullptr);
    ASSERT_NE(outline->aggRenderer(), nullptr);
    // An empty text measures 1, not 0.
    EXPECT_EQ(outline->textWidth(nullptr, {}), 1);
    const int width = aggFont->textWidth("Monitor Status: Connected");
    // The two kinds of font need to agree only within 6 pixels over the 25 characters.
    EXPECT_NEAR(width, font("DejaVu Sans", 13)->textWidth("Monitor Status: Connected"), 6);
    EXPECT_GE(aggFont->lineHeight(), 13);
    auto target = surface(220, 24, kBlackPixel);
    aggFont->drawText(UI::Point{2, 2}, "Monitor Status: Connected", 0xFFFFFFFFu, 255, target->bounds(),
                      *target, 0, 0, Rect());
    const Rect ink = inkBounds(*target, kBlackPixel);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.width(), width + 1);
    // Only the colour's RGB is drawn: its alpha byte is no opacity.
    auto rgbOnly = surface(220, 24, kBlackPixel);
    aggFont->drawText(UI::Point{2, 2}, "Monitor Status: Connected", 0x00FFFFFFu, 255, rgbOnly->bounds(),
                      *rgbOnly, 0, 0, Rect());
    EXPECT_EQ(inkBounds(*rgbOnly, kBlackPixel), ink);
}

TEST_F(AGGText, LightTextGetsLighterAsItGrows) {
    // Light text (brightest channel 255) on black (brightness counted as 64).
    const float expected = 1.0f - std::sqrt(191.0f / 255.0f) * 0.3f;
    // 191 is 255 - 64. The root of 191 / 255 is 0.8655, and 0.3 times that is 0.26, which leaves a
    // gamma of about 0.74. The size 0.8 does not raise the effect above its full strength.
    EXPECT_FLOAT_EQ(UI::sizeDampedContrastGamma(0.8f, 191), expected);
    const auto small = font("DejaVu Sans", 8, 1, 2);
    auto* outline = dynamic_cast<UI::FreeTypeFontAGG*>(small->renderer());
    ASSERT_NE(outline, nullptr);
    EXPECT_FLOAT_EQ(outline->contrastGamma(191), expected);
    // A negative contrast mirrors the gamma around 1, here to about 1.26.
    EXPECT_FLOAT_EQ(UI::sizeDampedContrastGamma(0.8f, -191), 1.0f + std::sqrt(191.0f / 255.0f) * 0.3f);
    // At size 4 the effect is divided by 4 x 4: 0.3 / 16 = 0.01875, which gives 0.98125.
    EXPECT_FLOAT_EQ(UI::sizeDampedContrastGamma(4.0f, 255), 1.0f - 0.3f / 16.0f);
}

} // namespace
