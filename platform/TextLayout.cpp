#include "platform/TextLayout.h"

#include "platform/FontEngine.h"
#include "platform/FontFace.h"

#include "kvtext/Utf8.h"

#include <algorithm>
#include <iterator>

namespace Platform {

namespace {

// The first character that needs a layout (U+0590, the first of Hebrew);
// every character from it on starts with a byte of at least 0xD6 in UTF-8.
constexpr char32_t kFirstLaidOut = 0x0590;
constexpr unsigned char kFirstLaidOutLeadByte = 0xD6;

struct Range {
    char32_t first;
    char32_t last;
};

// Sorted, so that a character past the last range it could be in stops the
// search.
constexpr Range kLaidOut[] = {
    // Hebrew, Arabic, Syriac, Thaana, N'Ko, Samaritan, Mandaic and Arabic's
    // extensions.
    {0x0590, 0x08FF},
    // The Indic scripts, whose letters combine into conjuncts and reorder;
    // Thai and Lao, whose vowels and tone marks stack on their consonants;
    // Tibetan and Myanmar.
    {0x0900, 0x109F},
    // Hangul's conjoining letters, which join into syllables.
    {0x1100, 0x11FF},
    // Tagalog, Hanunoo, Buhid, Tagbanwa, Khmer and Mongolian.
    {0x1700, 0x18AF},
    // Limbu, Tai Le, New Tai Lue, Khmer's symbols, Buginese, Tai Tham, the
    // extended combining marks, Balinese, Sundanese, Batak and Lepcha.
    {0x1900, 0x1C4F},
    // Sundanese's supplement and the Vedic extensions.
    {0x1CC0, 0x1CFF},
    // Zero-width non-joiner and joiner, the direction marks.
    {0x200C, 0x200F},
    // Embeddings and overrides.
    {0x202A, 0x202E},
    // Isolates.
    {0x2066, 0x2069},
    // Syloti Nagri, Phags-pa, Saurashtra, Devanagari's extension, Kayah Li,
    // Rejang, Hangul's extended conjoining letters, Javanese, Myanmar's
    // extensions, Cham, Tai Viet and Meetei Mayek's extension.
    {0xA800, 0xAAFF},
    // Meetei Mayek.
    {0xABC0, 0xABFF},
    // Hangul's conjoining letters, extended.
    {0xD7B0, 0xD7FF},
    // Hebrew and Arabic presentation forms.
    {0xFB1D, 0xFDFF},
    {0xFE70, 0xFEFE},
    // The right-to-left scripts of the supplementary planes.
    {0x10800, 0x10FFF},
    // The Brahmic scripts of the supplementary plane.
    {0x11000, 0x11FFF},
    {0x1E800, 0x1EFFF},
};

// The controls, the line and paragraph separators and the characters
// Unicode calls default-ignorable, sorted.
constexpr Range kDrawnAsNothing[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},
    {0x115F, 0x1160}, {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x206F}, {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
    {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

} // namespace

bool drawsNothing(char32_t code) {
    return std::any_of(std::begin(kDrawnAsNothing), std::end(kDrawnAsNothing),
                       [code](const Range& range) { return code >= range.first && code <= range.last; });
}

bool needsTextLayout(char32_t code) {
    if (code < kFirstLaidOut)
        return false;
    for (const Range& range : kLaidOut) {
        if (code < range.first)
            return false;
        if (code <= range.last)
            return true;
    }
    return false;
}

bool needsTextLayout(std::u32string_view text) {
    return std::any_of(text.begin(), text.end(), [](char32_t code) { return needsTextLayout(code); });
}

bool needsTextLayout(std::string_view utf8) {
    const bool high = std::any_of(utf8.begin(), utf8.end(), [](char byte) {
        return static_cast<unsigned char>(byte) >= kFirstLaidOutLeadByte;
    });
    return high && needsTextLayout(std::u32string_view(Util::decodeUtf8SkippingMalformed(utf8)));
}

std::vector<DirectionalRun> FontEngine::visualRuns(std::u32string_view line) {
    if (line.empty())
        return {};
    return {DirectionalRun{0, line.size(), false}};
}

std::shared_ptr<FontFace> FontEngine::fallbackFace(char32_t) {
    return nullptr;
}

bool FontEngine::continuesCluster(char32_t) {
    return false;
}

std::vector<FontFace::ShapedGlyph> FontFace::shape(Size& size, std::u32string_view text, std::size_t start,
                                                   std::size_t length, bool rightToLeft, unsigned loadFlags) {
    std::vector<ShapedGlyph> glyphs;
    start = std::min(start, text.size());
    length = std::min(length, text.size() - start);
    glyphs.reserve(length);
    for (std::size_t i = start; i < start + length; ++i) {
        ShapedGlyph glyph;
        glyph.index = glyphIndex(text[i]);
        glyph.cluster = i;
        if (const std::optional<GlyphMetrics> metrics = glyphMetrics(size, glyph.index, loadFlags))
            glyph.advance = metrics->advance;
        glyphs.push_back(glyph);
    }
    if (rightToLeft)
        std::reverse(glyphs.begin(), glyphs.end());
    return glyphs;
}

} // namespace Platform
