/*
 * Checks which renderer a font ends up with, how it measures text and how it shortens text to a
 * width. Fonts come from the fixture's font() helper or straight from a FontSpec; renderer() and
 * systemRenderer() then show which engine took the job. The measuring tests reach down to the
 * FreeType engine and compare its glyph boxes and advances with the widths the font reports. The
 * eliding tests take their limits from measured widths.
 */
#include "FontTestSupport.h"

#include "Canvas/UI/Native/text/SystemFontRenderer.h"
#include "Canvas/UI/StringMeasurementCache.h"

#include "kvbase/util/ConfigFile.h"

#include <cmath>
#include <set>

namespace {

using FontTest::FontFixture;
using UI::Font;
using UI::FontSpec;
using UI::Point;
using UI::Rect;

using FontTest::kBlackPixel;
using FontTest::kWhitePixel;

class FontChoice : public FontFixture {};

TEST_F(FontChoice, ArialIsDrawnWithItsMetricCompatibleStandIn) {
    const auto arial = font("Arial", 12);
    ASSERT_TRUE(arial->renderer());
    EXPECT_EQ(arial->renderer()->face()->info().familyName, "Liberation Sans");
    EXPECT_EQ(arial->renderer()->spec().path, String(FontFixtures::kLiberationSans));
    EXPECT_GT(arial->lineHeight(), 12);
}

TEST_F(FontChoice, AnUnknownFaceGetsTheSystemRenderersEmptyFont) {
    const auto unknown = font("No Such Face Anywhere", 12);
    EXPECT_EQ(unknown->renderer(), nullptr);
    ASSERT_NE(unknown->systemRenderer(), nullptr);
    EXPECT_FALSE(unknown->systemRenderer()->hasFont());
    EXPECT_EQ(unknown->ascent(), 1);
    EXPECT_EQ(unknown->descent(), 1);
    EXPECT_EQ(unknown->lineHeight(), 1);
    // Without a font the width is a fixed 10 however long the text is; the empty text still
    // measures 0.
    EXPECT_EQ(unknown->textWidth("x"), 10);
    EXPECT_EQ(unknown->textWidth("a longer text"), 10);
    EXPECT_EQ(unknown->textWidth(""), 0);
    auto target = surface(40, 20, kBlackPixel);
    // Drawing must neither report a touched area nor change a pixel; white on a black surface
    // would make any ink show.
    EXPECT_TRUE(unknown->drawText(Point{0, 0}, "x", kWhitePixel, 255, target->bounds(), *target, 0, 0, Rect())
                    .isEmpty());
    EXPECT_TRUE(inkBounds(*target, kBlackPixel).isEmpty());
}

TEST_F(FontChoice, AMissingFaceLoadsItsFallbackFaceWithAThickeningWeight) {
    FontSpec spec("No Such Face Anywhere", 12, 1);
    spec.fallbackFace = "DejaVu Sans";
    // The requested weight is negative, and the spec the fallback renderer loaded holds its
    // magnitude: -0.3 becomes 0.3.
    spec.weight = -0.3f;
    const Font fallback(*canvas, spec);
    ASSERT_TRUE(fallback.renderer());
    EXPECT_EQ(fallback.renderer()->face()->info().familyName, "DejaVu Sans");
    EXPECT_FLOAT_EQ(fallback.renderer()->spec().weight, 0.3f);
}

TEST_F(FontChoice, TheUserSettingSystemRendersEveryFont) {
    // Written before the fonts are made, because each font reads the setting for itself.
    ASSERT_TRUE(Util::ConfigFile("SOFTWARE/Quorlan").setBool("ForceSystemFontRenderer", true));
    for (const char* face : {"DejaVu Sans", "Arial"}) {
        const auto forced = font(face, 12);
        EXPECT_EQ(forced->renderer(), nullptr) << face;
        ASSERT_NE(forced->systemRenderer(), nullptr);
        EXPECT_TRUE(forced->systemRenderer()->hasFont()) << face;
    }
    ASSERT_TRUE(Util::ConfigFile("SOFTWARE/Quorlan").setBool("ForceSystemFontRenderer", false));
    EXPECT_NE(font("DejaVu Sans", 12)->renderer(), nullptr) << "read anew for every font";
}

TEST_F(FontChoice, TheFontSpecCanAskForTheSystemRenderer) {
    FontSpec spec("DejaVu Sans", 14, 1);
    spec.systemRenderer = 1;
    const Font system(*canvas, spec);
    EXPECT_EQ(system.renderer(), nullptr);
    ASSERT_TRUE(system.systemRenderer() && system.systemRenderer()->hasFont());
    EXPECT_EQ(system.systemRenderer()->familyName(), "DejaVu Sans");
    EXPECT_GT(system.textWidth("Monitor"), 40);
}

class FontMeasuring : public FontFixture {};

TEST_F(FontMeasuring, OneCharacterMeasuresItsInk) {
    const auto dejaVu = font("DejaVu Sans", 20);
    UI::FreeTypeFont& engine = *dejaVu->renderer();
    UI::FreeTypeFont::GlyphList glyphs;
    // The engine keeps its scale as state, so it is set to 1 here to make the width comparable
    // with textWidth below.
    engine.setScaleFactor(1.0f);
    const int width = engine.measureText("O", glyphs);
    ASSERT_EQ(glyphs.size(), 1u);
    const auto box = engine.glyph(glyphs[0]);
    ASSERT_TRUE(box);
    // A lone character spans its ink box from xMin to xMax; its advance plays no part.
    EXPECT_EQ(width, box->xMax - box->xMin);
    EXPECT_EQ(dejaVu->textWidth("O"), width);
}

TEST_F(FontMeasuring, WidthsAddTheRoundedAdvancesBetweenTheInk) {
    const auto dejaVu = font("DejaVu Sans", 13);
    UI::FreeTypeFont& engine = *dejaVu->renderer();
    UI::FreeTypeFont::GlyphList glyphs;
    const int width = engine.measureText("lil", glyphs);
    ASSERT_EQ(glyphs.size(), 3u);
    const auto l = engine.glyph(glyphs[0]);
    const auto i = engine.glyph(glyphs[1]);
    ASSERT_TRUE(l && i);
    // The width runs from the left edge of the first ink to the right edge of the last. The last
    // "l" is the same glyph as the first, so its xMax serves for both. Advances are in 1/64 pixel,
    // and adding 32 before the shift rounds to the nearest: 237 gives 269 >> 6 = 4, 220 gives 252
    // >> 6 = 3.
    const long expected = -l->xMin + ((l->advance.x + 32) >> 6) + ((i->advance.x + 32) >> 6) + l->xMax;
    EXPECT_EQ(width, expected);
}

TEST_F(FontMeasuring, ScaledWidthsAreDeviceWidthsDividedAndRoundedUp) {
    const auto dejaVu = font("DejaVu Sans", 13);
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        UI::FreeTypeFont::GlyphList glyphs;
        dejaVu->renderer()->setScaleFactor(scale);
        const int device = dejaVu->renderer()->measureText("Monitor Status", glyphs);
        // Rounding up keeps the scaled width from falling short of the device width: 100 device
        // pixels at 1.5 are 66.67, so 67.
        EXPECT_EQ(dejaVu->textWidthScaled("Monitor Status", scale), int(std::ceil(device / scale))) << scale;
    }
}

TEST_F(FontMeasuring, EachScaleKeepsItsOwnCommonGlyphs) {
    const auto dejaVu = font("DejaVu Sans", 13);
    // A new font already counts one scale, and measuring at 1.0 adds none; 2.0 adds a second, and
    // going back to 1.0 adds nothing more.
    EXPECT_EQ(dejaVu->renderer()->glyphCacheScaleCount(), 1u);
    dejaVu->textWidthScaled("abc", 1.0f);
    dejaVu->textWidthScaled("abc", 2.0f);
    EXPECT_EQ(dejaVu->renderer()->glyphCacheScaleCount(), 2u);
    dejaVu->textWidthScaled("abc", 1.0f);
    EXPECT_EQ(dejaVu->renderer()->glyphCacheScaleCount(), 2u);
}

TEST_F(FontMeasuring, CharactersNoFaceHasMeasureNothing) {
    const auto dejaVu = font("DejaVu Sans", 13);
    EXPECT_EQ(dejaVu->textWidth("\xEE\x80\x80\xEE\x80\x81"), 0) << "two private-use characters";
}

TEST_F(FontMeasuring, CharactersTheFaceLacksComeFromTheFallbackFonts) {
    const auto dejaVu = font("DejaVu Sans", 13);
    UI::FreeTypeFont::GlyphList glyphs;
    // "A", then HANGUL SYLLABLE GA, which only the Korean fallback font has.
    const int width = dejaVu->renderer()->measureText("A\xEA\xB0\x80", glyphs);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].font, dejaVu->renderer());
    // Index 0 is a font's missing-glyph entry, so a non-zero index means that the character was
    // really found.
    ASSERT_NE(glyphs[1].index, 0u);
    ASSERT_NE(glyphs[1].font, dejaVu->renderer());
    // rfind from position 0 matches only at the start of the name, so any regional variant of the
    // family will do.
    EXPECT_EQ(glyphs[1].font->face()->info().familyName.rfind("Noto Sans CJK", 0), 0u);
    EXPECT_GT(width, dejaVu->textWidth("A"));
}

TEST_F(FontMeasuring, TheCanvasCacheAnswersRepeatedMeasurements) {
    canvas.reset();
    canvas = makeCanvas(UI::StringCacheSettings{true, {}});
    UI::StringMeasurementCache* cache = canvas->stringMeasurementCache().get();
    ASSERT_NE(cache, nullptr);
    const auto dejaVu = font("DejaVu Sans", 13);
    const int width = dejaVu->textWidth("Cached");
    EXPECT_EQ(cache->entryCount(), 1u);
    EXPECT_EQ(dejaVu->textWidth("Cached"), width);
    // Still one entry: the repeated measurement was not stored beside the first.
    EXPECT_EQ(cache->entryCount(), 1u);
    // The key holds the font file the font found, so the entry is found with it.
    const auto stored = cache->lookup("Cached", dejaVu->renderer()->spec(), 1.0f);
    ASSERT_TRUE(stored.valid);
    EXPECT_EQ(int(stored.value), width);
}

// One text to shorten, with its limit given as another text's width so that the cases need no
// pixel widths of the face.
struct ElideCase {
    const char* text;
    int mode;
    const char* fitsLike; // the width limit is this text's width
    int slack;            // added to that width
    const char* expected;
};

// The plain TEST_F below shares this fixture and has no parameter, so GetParam() must not be
// called there.
class FontEliding : public FontFixture, public ::testing::WithParamInterface<ElideCase> {};

TEST_P(FontEliding, KeepsWhatFits) {
    const ElideCase& c = GetParam();
    const auto dejaVu = font("DejaVu Sans", 13);
    const int limit = dejaVu->textWidth(c.fitsLike) + c.slack;
    EXPECT_EQ(dejaVu->elideText(c.text, limit, c.mode).toStdString(), std::string(c.expected));
}

// When not even three dots fit, as with the width of "..", the result is empty. In the middle mode
// the front may keep one character more than the end: "abcdefgh" cut to five letters keeps "abc"
// and "gh".
INSTANTIATE_TEST_SUITE_P(Cases, FontEliding,
                         ::testing::Values(
                             // A text narrower than the limit stays; one exactly as wide is shortened.
                             ElideCase{"abcdef", Font::ElideEnd, "abcdef", 1, "abcdef"},
                             ElideCase{"abcdef", Font::ElideEnd, "abc...", 0, "abc..."},
                             ElideCase{"abcdefgh", Font::ElideMiddle, "abc...gh", 0, "abc...gh"},
                             ElideCase{"abcdef", Font::ElideEnd, "..", 0, ""},
                             // Two-byte letters: the cut never falls inside one.
                             ElideCase{"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", Font::ElideEnd,
                                       "\xC3\xA9\xC3\xA9...", 0, "\xC3\xA9\xC3\xA9..."},
                             ElideCase{"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", Font::ElideMiddle,
                                       "\xC3\xA9\xC3\xA9...\xC3\xA9", 0, "\xC3\xA9\xC3\xA9...\xC3\xA9"},
                             // Three-byte characters.
                             ElideCase{"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
                                       Font::ElideMiddle, "\xE2\x82\xAC...\xE2\x82\xAC", 0,
                                       "\xE2\x82\xAC...\xE2\x82\xAC"}));

TEST_F(FontEliding, AnAbsentEllipsisComesBackAsThreeDots) {
    const auto dejaVu = font("DejaVu Sans", 13);
    checked_value<String> ellipsis;
    dejaVu->elideText("abcdefghij", dejaVu->textWidth("abc"), Font::ElideEnd, ellipsis);
    ASSERT_TRUE(ellipsis.valid);
    EXPECT_EQ(ellipsis.value, "...");
    // A caller's own ellipsis is used as given and counts towards the width, so a limit as wide as
    // "abc~" leaves room for exactly three letters.
    checked_value<String> own(String("~"));
    EXPECT_EQ(dejaVu->elideText("abcdefghij", dejaVu->textWidth("abc~"), Font::ElideEnd, own), "abc~");
}

} // namespace
