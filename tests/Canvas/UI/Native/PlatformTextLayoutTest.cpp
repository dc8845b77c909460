// Lines laid out as the platform lays out its dialogs' and controls' text,
// with the real font engine: the order of the characters, where each one
// shows, which face draws it, and the routes that use the layout (the
// system renderer, the fonts' platform drawing) beside those that do not.

#include "FontTestSupport.h"

#include "Canvas/UI/Native/text/PlatformTextLayout.h"
#include "Canvas/UI/Native/text/SystemFontRenderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using FontTest::FontFixture;
using FontTest::kBlackPixel;
using FontTest::kWhitePixel;
using UI::PlatformTextLayout;
using UI::Point;
using UI::Rect;

class PlatformTextLayoutTest : public FontFixture {
protected:
    PlatformTextLayout::Face face(const char* path, float points = 12.0f) const {
        return PlatformTextLayout::Face{Platform::fontEngine()->openFace(path, 0),
                                        std::lround(points * 64.0f), 72, 0};
    }

    static std::vector<unsigned> indices(const PlatformTextLayout& layout) {
        std::vector<unsigned> found;
        for (const auto& glyph : layout.glyphs())
            found.push_back(glyph.index);
        return found;
    }
};

// "x אב y": the Hebrew word reads from the right, bet left of alef, between
// the Latin letters, which keep their order.
TEST_F(PlatformTextLayoutTest, AHebrewWordReadsRightToLeftInALatinLine) {
    const PlatformTextLayout::Face dejaVu = face(FontFixtures::kDejaVuSans);
    const PlatformTextLayout layout(U"x \u05D0\u05D1 y", {dejaVu});
    Platform::FontFace& f = *dejaVu.face;
    EXPECT_EQ(indices(layout),
              (std::vector<unsigned>{f.glyphIndex('x'), f.glyphIndex(' '), f.glyphIndex(0x05D1),
                                     f.glyphIndex(0x05D0), f.glyphIndex(' '), f.glyphIndex('y')}));
    const auto& at = layout.characters();
    ASSERT_EQ(at.size(), 6u);
    EXPECT_FALSE(at[0].rightToLeft);
    EXPECT_TRUE(at[2].rightToLeft);
    EXPECT_TRUE(at[3].rightToLeft);
    EXPECT_EQ(at[3].left, at[1].right) << "bet follows the space";
    EXPECT_EQ(at[2].left, at[3].right) << "alef right of bet";
    EXPECT_EQ(at[4].left, at[2].right);
    EXPECT_EQ(at[5].right, layout.width());
}

// "سلام": seen joins the lam-alef ligature, whose two letters share its
// advance, lam (read first) on the right; meem, after alef, stands alone
// at the left.
TEST_F(PlatformTextLayoutTest, ArabicLettersJoinAndALigatureSharesItsAdvance) {
    const PlatformTextLayout::Face dejaVu = face(FontFixtures::kDejaVuSans);
    const PlatformTextLayout layout(U"\u0633\u0644\u0627\u0645", {dejaVu});
    ASSERT_EQ(layout.glyphs().size(), 3u) << "seen, lam-alef, meem";
    EXPECT_NE(layout.glyphs().back().index, dejaVu.face->glyphIndex(0x0633)) << "seen joined";
    const auto& at = layout.characters();
    EXPECT_EQ(at[3].left, 0) << "meem first from the left";
    EXPECT_EQ(at[2].left, at[3].right);
    EXPECT_EQ(at[1].left, at[2].right) << "lam right of alef, in one glyph";
    EXPECT_GT(at[2].right, at[2].left);
    EXPECT_GT(at[1].right, at[1].left);
    EXPECT_EQ(at[0].right, layout.width());
}

// Liberation Sans has no Arabic: those letters, and nothing else, come
// from the next face.
TEST_F(PlatformTextLayoutTest, ACharacterTheFirstFaceLacksComesFromTheNext) {
    const PlatformTextLayout layout(U"a \u0628\u0628",
                                    {face(FontFixtures::kLiberationSans), face(FontFixtures::kDejaVuSans)});
    std::vector<std::size_t> faces;
    for (const auto& glyph : layout.glyphs())
        faces.push_back(glyph.face);
    EXPECT_EQ(faces, (std::vector<std::size_t>{0, 0, 1, 1}));
}

// Text in a script the given faces lack (Liberation Sans has no Thai, Lao
// or Chinese) comes from the face the platform falls back to for it
// (fontconfig's: fonts-tlwg-garuda-ttf's Garuda for Thai, DejaVu Sans for
// Lao, Noto Sans CJK for Chinese), shaped by it, at its advances, and its
// ink lies inside the line's width.
TEST_F(PlatformTextLayoutTest, AScriptTheFacesLackComesFromTheFaceThePlatformFallsBackTo) {
    struct Case {
        const char* name;
        std::u32string text;
    } const cases[] = {
        {"Thai", U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E0A\u0E32\u0E27\u0E42\u0E25\u0E01"},
        {"Lao", U"\u0EAA\u0EB0\u0E9A\u0EB2\u0E8D\u0E94\u0EB5"},
        {"Chinese", U"\u4E2D\u6587\u5B57"},
    };
    const PlatformTextLayout::Face liberation = face(FontFixtures::kLiberationSans, 16.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Platform::FontFace> fallback = Platform::fontEngine()->fallbackFace(c.text[0]);
        ASSERT_TRUE(fallback) << "no installed face has the script";
        ASSERT_EQ(liberation.face->glyphIndex(c.text[0]), 0u);
        const PlatformTextLayout layout(c.text, {liberation});
        auto size = fallback->newSize();
        ASSERT_TRUE(size && fallback->setCharSize(*size, 0, liberation.charHeight, 0, liberation.dpi));
        const auto shaped = fallback->shape(*size, c.text, 0, c.text.size(), false, 0);
        std::vector<unsigned> expected;
        long advance = 0;
        for (const auto& glyph : shaped) {
            expected.push_back(glyph.index);
            advance += glyph.advance.x;
        }
        EXPECT_EQ(indices(layout), expected);
        EXPECT_EQ(layout.advance(), advance);
        EXPECT_GT(layout.width(), int(c.text.size()) * 3);
        for (const auto& glyph : layout.glyphs())
            EXPECT_EQ(glyph.face, 1u) << "past the face given";

        auto drawn = surface(layout.width() + 20, 40, kWhitePixel);
        layout.draw(10, 28, kBlackPixel, true, drawn->bounds(), *drawn);
        const Rect ink = inkBounds(*drawn, kWhitePixel);
        ASSERT_FALSE(ink.isEmpty()) << "nothing drawn";
        EXPECT_GE(ink.left, 10 - 2);
        EXPECT_LE(ink.right, 10 + layout.width() + 2);
        EXPECT_GT(ink.right - ink.left, layout.width() / 2) << "ink across the line";
    }
}

// A character no installed face has (a private-use one of the last plane)
// shows as a box at least half an em wide, between its neighbours; a word
// joiner that the face lacks shows as nothing.
TEST_F(PlatformTextLayoutTest, ACharacterNoFaceHasShowsAsABox) {
    const PlatformTextLayout::Face liberation = face(FontFixtures::kLiberationSans, 16.0f);
    const PlatformTextLayout layout(U"a\U0010FFFDb\u2060c", {liberation});
    const auto& at = layout.characters();
    ASSERT_EQ(at.size(), 5u);
    EXPECT_GE(at[1].right - at[1].left, 8) << "half of the 16-pixel em at least";
    EXPECT_EQ(at[2].left, at[1].right);
    EXPECT_EQ(at[3].right - at[3].left, 0) << "the word joiner takes no room";
    const auto missing = std::count_if(layout.glyphs().begin(), layout.glyphs().end(),
                                       [](const PlatformTextLayout::Glyph& glyph) { return glyph.missing; });
    EXPECT_EQ(missing, 1);

    auto drawn = surface(layout.width() + 20, 40, kWhitePixel);
    layout.draw(10, 28, kBlackPixel, true, drawn->bounds(), *drawn);
    int boxInk = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 10 + at[1].left; x < 10 + at[1].right; ++x)
            boxInk += drawn->pixel(x, y) != kWhitePixel;
    EXPECT_GT(boxInk, 10) << "the missing glyph is seen";
}

// A font's platform drawing, as message boxes and the text entry draw, of
// Thai: the outline engine's font and a system-rendered one lay it out with
// the platform's Thai face, at its width, never as nothing.
TEST_F(PlatformTextLayoutTest, APlatformDrawingOfThaiIsDrawnAtItsWidth) {
    const char* thai = "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35";
    UI::FontSpec systemSpec("DejaVu Sans", 16.0f, 1);
    systemSpec.systemRenderer = 1;
    const std::unique_ptr<UI::Font> fonts[] = {font("Liberation Sans", 16),
                                               std::make_unique<UI::Font>(*canvas, systemSpec)};
    for (const auto& f : fonts) {
        SCOPED_TRACE(f->spec().face.toStdString());
        const PlatformTextLayout layout(U"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", f->layoutFaces(1.0f));
        EXPECT_GT(layout.width(), 30);
        EXPECT_NEAR(f->platformTextWidth(thai, 1.0f), layout.width(), 1);
        auto drawn = surface(120, 30, kWhitePixel);
        f->drawPlatformText(Point{4, 2}, thai, kBlackPixel, 255, drawn->bounds(), *drawn, 0, 0, Rect());
        const Rect ink = inkBounds(*drawn, kWhitePixel);
        ASSERT_FALSE(ink.isEmpty()) << "nothing drawn";
        EXPECT_GT(ink.right - ink.left, layout.width() / 2);
    }
}

TEST_F(PlatformTextLayoutTest, WithoutAFaceNothingIsLaidOut) {
    const PlatformTextLayout layout(U"x \u05D0", {});
    EXPECT_TRUE(layout.glyphs().empty());
    EXPECT_EQ(layout.width(), 0);
    ASSERT_EQ(layout.characters().size(), 3u);
    for (const auto& character : layout.characters())
        EXPECT_EQ(character.right, 0);
}

// The style family's engine draws text one glyph a character; a font's
// platform drawing draws Latin text just as it does (the same pixels, the
// same width), and lays out only what needs it.
TEST_F(PlatformTextLayoutTest, APlatformDrawingOfLatinTextIsTheFontsOwn) {
    const auto liberation = font("Liberation Sans", 12);
    ASSERT_TRUE(liberation->renderer());
    for (const char* text : {"Monitor 20.0 %", "x \u05D0\u05D1 y"}) {
        SCOPED_TRACE(text);
        auto own = surface(160, 24, kWhitePixel);
        auto platform = surface(160, 24, kWhitePixel);
        liberation->drawText(Point{2, 2}, text, kBlackPixel, 255, own->bounds(), *own, 0, 0, Rect());
        liberation->drawPlatformText(Point{2, 2}, text, kBlackPixel, 255, platform->bounds(), *platform, 0, 0,
                                     Rect());
        const bool same = std::equal(own->pixels(), own->pixels() + 160 * 24, platform->pixels());
        const bool latin = text[0] == 'M';
        EXPECT_EQ(same, latin);
        if (latin) {
            EXPECT_EQ(liberation->platformTextWidth(text, 1.0f), liberation->textWidth(text));
        }
    }
}

// A system-rendered font lays its texts out itself: it draws "x אב y" as
// the layout over its face does, and measures it by the layout's advance.
TEST_F(PlatformTextLayoutTest, TheSystemRendererDrawsTheLayout) {
    UI::FontSpec spec("DejaVu Sans", 16.0f, 1);
    spec.systemRenderer = 1;
    const UI::Font system(*canvas, spec);
    ASSERT_TRUE(system.systemRenderer() && system.systemRenderer()->hasFont());
    const std::u32string line = U"x \u05D0\u05D1 y";
    const PlatformTextLayout layout(line, system.layoutFaces(1.0f));
    EXPECT_EQ(system.textWidth("x \u05D0\u05D1 y"), layout.width() - 1);

    auto drawn = surface(120, 30, kWhitePixel);
    const Rect placed = system.drawText(Point{4, 2}, "x \u05D0\u05D1 y", kBlackPixel, 255, drawn->bounds(),
                                        *drawn, 0, 0, Rect());
    ASSERT_FALSE(placed.isEmpty());
    const Rect ink = inkBounds(*drawn, kWhitePixel);
    auto expected = surface(120, 30, kWhitePixel);
    // At the drawn rectangle's left and inside it; the baseline found by the
    // ink's bottom.
    for (int baseline = 0; baseline < 30; ++baseline) {
        std::fill(expected->pixels(), expected->pixels() + 120 * 30, kWhitePixel);
        layout.draw(4, baseline, kBlackPixel, true, placed, *expected);
        if (inkBounds(*expected, kWhitePixel).bottom == ink.bottom)
            break;
    }
    EXPECT_TRUE(std::equal(drawn->pixels(), drawn->pixels() + 120 * 30, expected->pixels()));
}

} // namespace
