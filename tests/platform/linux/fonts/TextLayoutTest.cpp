// The platform's text layout in the font back end: FriBidi's visual order
// of a line, and runs shaped by HarfBuzz over a FreeType face.

#include "platform/FontEngine.h"
#include "platform/linux/fonts/FriBidiLine.h"

#include "support/FontFixtures.h"

#include <gtest/gtest.h>

#include <hb.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Platform::DirectionalRun;
using Platform::FontFace;

struct OrderCase {
    const char* name;
    std::u32string line;
    std::vector<DirectionalRun> runs;
};

void PrintTo(const OrderCase& line, std::ostream* out) {
    *out << line.name;
}

// Runs from left to right as they show, in a left-to-right paragraph.
const OrderCase kOrderCases[] = {
    {"Empty", U"", {}},
    {"Latin", U"abc", {{0, 3, false}}},
    // The Hebrew word reads from the right, between the Latin letters.
    {"HebrewInLatin", U"x \u05D0\u05D1 y", {{0, 2, false}, {2, 2, true}, {4, 2, false}}},
    // The space between two Hebrew words runs with them.
    {"TwoHebrewWords", U"\u05D0\u05D1 \u05D2\u05D3", {{0, 5, true}}},
    // Digits after Hebrew keep their own order, left of the word.
    {"DigitsAfterHebrew", U"\u05D0\u05D1 12", {{3, 2, false}, {0, 3, true}}},
    // White space at the end of the line takes the paragraph's direction.
    {"TrailingSpace", U"\u05D0\u05D1 ", {{0, 2, true}, {2, 1, false}}},
    {"Arabic", U"\u0633\u0644\u0627\u0645", {{0, 4, true}}},
};

class FriBidiOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(FriBidiOrder, RunsComeInTheOrderTheyShow) {
    EXPECT_EQ(Platform::friBidiVisualRuns(GetParam().line), GetParam().runs);
    EXPECT_EQ(Platform::makeFreeTypeFontEngine()->visualRuns(GetParam().line), GetParam().runs)
        << "the engine's order is FriBidi's";
}

INSTANTIATE_TEST_SUITE_P(Lines, FriBidiOrder, ::testing::ValuesIn(kOrderCases),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

class HarfBuzzShaping : public ::testing::Test {
protected:
    void SetUp() override {
        face = Platform::makeFreeTypeFontEngine()->openFace(FontFixtures::kDejaVuSans, 0);
        ASSERT_TRUE(face);
        size = face->newSize();
        ASSERT_TRUE(size);
        ASSERT_TRUE(face->setCharSize(*size, 0, 16 * 64, 72, 72));
    }

    std::vector<unsigned> indices(const std::vector<FontFace::ShapedGlyph>& glyphs) const {
        std::vector<unsigned> found;
        for (const auto& glyph : glyphs)
            found.push_back(glyph.index);
        return found;
    }

    std::shared_ptr<FontFace> face;
    std::unique_ptr<FontFace::Size> size;
};

// The shaped run is what HarfBuzz gives for the face's file at the size's
// scale: the same glyphs, offsets in 26.6 pixels and characters each
// stands for; the advances are the glyphs' own as FreeType hints them, so
// that glyphs drawn hinted keep their spacing.
TEST_F(HarfBuzzShaping, ARunIsShapedAsHarfBuzzShapesItWithTheHintedAdvances) {
    const std::u32string word = U"\u0633\u0644\u0627\u0645";
    const std::vector<FontFace::ShapedGlyph> shaped = face->shape(*size, word, 0, word.size(), true, 0);

    hb_blob_t* blob = hb_blob_create_from_file(FontFixtures::kDejaVuSans);
    hb_face_t* hbFace = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(hbFace);
    // 16 pixels to the em, in 26.6.
    hb_font_set_scale(font, 16 * 64, 16 * 64);
    hb_font_set_ppem(font, 16, 16);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(word.data()), int(word.size()), 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    std::vector<FontFace::ShapedGlyph> expected;
    for (unsigned i = 0; i < count; ++i) {
        const auto metrics = face->glyphMetrics(*size, infos[i].codepoint, 0);
        ASSERT_TRUE(metrics);
        expected.push_back({infos[i].codepoint,
                            infos[i].cluster,
                            metrics->advance,
                            {positions[i].x_offset, positions[i].y_offset}});
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(hbFace);
    hb_blob_destroy(blob);

    EXPECT_EQ(shaped, expected);
}

// Seen joins the lam-alef that follows it: its initial form, not the
// letter alone; alef joins nothing after it, so meem stands alone. Right
// to left, the last letter comes first.
TEST_F(HarfBuzzShaping, ArabicLettersJoinByTheirNeighbours) {
    const std::u32string word = U"\u0633\u0644\u0627\u0645";
    const std::vector<FontFace::ShapedGlyph> shaped = face->shape(*size, word, 0, word.size(), true, 0);
    ASSERT_GE(shaped.size(), 3u);
    EXPECT_EQ(shaped.front().cluster, 3u);
    EXPECT_EQ(shaped.front().index, face->glyphIndex(0x0645)) << "meem alone";
    EXPECT_EQ(shaped.back().cluster, 0u);
    EXPECT_NE(shaped.back().index, face->glyphIndex(0x0633)) << "seen joined";
    for (const auto& glyph : shaped)
        EXPECT_GT(glyph.advance.x, 0);
}

// A run shaped apart from the letters around it still joins them: the
// second beh of two, alone in its run, takes its final form.
TEST_F(HarfBuzzShaping, TheTextAroundARunJoinsItsEnds) {
    const std::u32string pair = U"\u0628\u0628";
    const std::vector<FontFace::ShapedGlyph> second = face->shape(*size, pair, 1, 1, true, 0);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second.front().cluster, 1u);
    EXPECT_NE(second.front().index, face->glyphIndex(0x0628));
    const std::vector<FontFace::ShapedGlyph> alone = face->shape(*size, U"\u0628", 0, 1, true, 0);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone.front().index, face->glyphIndex(0x0628));
}

// One right-to-left run of Hebrew and Arabic: each script shaped as its
// own (the Arabic still joins), the Arabic word, later in the text, left of
// the Hebrew one.
TEST_F(HarfBuzzShaping, EachScriptOfARunIsShapedAsItself) {
    const std::u32string line = U"\u05D0\u05D1 \u0628\u0628";
    const std::vector<FontFace::ShapedGlyph> shaped = face->shape(*size, line, 0, line.size(), true, 0);
    ASSERT_EQ(shaped.size(), 5u);
    std::vector<std::size_t> clusters;
    for (const auto& glyph : shaped)
        clusters.push_back(glyph.cluster);
    EXPECT_EQ(clusters, (std::vector<std::size_t>{4, 3, 2, 1, 0}));
    EXPECT_NE(shaped[0].index, face->glyphIndex(0x0628)) << "final beh";
    EXPECT_NE(shaped[1].index, face->glyphIndex(0x0628)) << "initial beh";
    EXPECT_EQ(indices({shaped[3], shaped[4]}),
              (std::vector<unsigned>{face->glyphIndex(0x05D1), face->glyphIndex(0x05D0)}));
}

TEST_F(HarfBuzzShaping, ASizeOfAnotherFaceShapesNothing) {
    const auto other = Platform::makeFreeTypeFontEngine()->openFace(FontFixtures::kLiberationSans, 0);
    ASSERT_TRUE(other);
    const std::unique_ptr<FontFace::Size> otherSize = other->newSize();
    ASSERT_TRUE(otherSize);
    EXPECT_TRUE(face->shape(*otherSize, U"abc", 0, 3, false, 0).empty());
    EXPECT_TRUE(face->shape(*size, U"abc", 3, 2, false, 0).empty()) << "a run past the text's end";
}

} // namespace
