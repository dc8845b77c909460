#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// A position or distance in 26.6 fixed point: 64 units to the pixel.
struct FontVector {
    long x = 0;
    long y = 0;

    bool operator==(const FontVector&) const = default;
};

// A 26.6 value in whole pixels, rounded.
constexpr long roundedPixels(long value) {
    return (value + 32) >> 6;
}

// One opened face of a font file, as the toolkit's text engines use it:
// metrics, glyph indices, glyph boxes and bitmaps, outlines and kerning.
//
// shape lays a run of text out as the platform's text layout does
// (platform/TextLayout.h).
//
// A face is scaled through size handles: each user makes its own with
// newSize and hands it to every sized call, so that users sharing one face
// never see each other's sizes. A handle works only with the face that made
// it; with another face every sized call fails. Handles keep their face open
// while they live.
//
// Glyph boxes are whole pixels (the outline's control box, grid-fitted);
// advances and kerning are 26.6 values at the handle's size.
//
// Threads: any thread may call any operation; every call into the font
// library runs under the process-wide font lock, so calls on faces that
// share a file, or on different faces, never overlap inside the library.
class FontFace {
public:
    // The stack that a call loading glyphs, sizing a face or shaping text
    // may take inside the font library (interpreting one CFF glyph takes
    // over 60 KiB there): the engine runs such calls where this much is
    // free (runWithStackRoom), and a caller about to make many of them may
    // run them all so at once.
    static constexpr std::size_t kStackRoom = 256 * 1024;

    class Size {
    public:
        virtual ~Size() = default;
    };

    enum LoadFlags : unsigned {
        LoadDefault = 0,
        // Hinting for one-bit rendering.
        LoadMonochrome = 1u << 0,
        LoadForceAutohint = 1u << 1,
        LoadNoHinting = 1u << 2,
    };

    enum class RenderMode { Gray, Mono };

    struct Info {
        std::string familyName;
        std::string styleName;
        std::int32_t faceIndex = 0;
        std::int32_t faceCount = 0;
        bool scalable = false;
        bool hasKerning = false;
        int unitsPerEm = 0;
        // The OS/2 table's clipping ascent and descent (design units, both
        // positive); the face's own ascender and descender when it has none.
        int winAscent = 0;
        int winDescent = 0;
        // The four-letter tag of the selected character map, as a number
        // ('unic' for Unicode); 0 without one.
        std::uint32_t charMap = 0;
    };

    // At a size: 26.6, descender negative below the baseline.
    struct SizeMetrics {
        long ascender = 0;
        long descender = 0;
        long height = 0;
    };

    struct GlyphMetrics {
        int xMin = 0;
        int yMin = 0;
        int xMax = 0;
        int yMax = 0;
        FontVector advance;
    };

    // Rows from the top, `pitch` bytes apart. Gray: one coverage byte per
    // pixel; Mono: one bit per pixel, most significant bit first. left and
    // top place the bitmap's top-left corner from the pen (top up from the
    // baseline).
    struct GlyphBitmap {
        int left = 0;
        int top = 0;
        int width = 0;
        int rows = 0;
        int pitch = 0;
        RenderMode mode = RenderMode::Gray;
        std::vector<std::uint8_t> pixels;
        FontVector advance;
    };

    // An outline as drawing commands in 26.6, y up: Move and Line take one
    // point, Conic two (control, end), Cubic three (two controls, end). A
    // glyph that is not an outline (a bitmap strike) comes back with
    // isOutline false and no commands.
    enum class PathVerb : std::uint8_t { Move, Line, Conic, Cubic };
    struct GlyphOutline {
        bool isOutline = false;
        std::vector<PathVerb> verbs;
        std::vector<FontVector> points;
        FontVector advance;
    };

    // One glyph of a shaped run: its index (0: the face has none), the
    // index in the text of the first character it stands for, its advance
    // and its offset from the pen (26.6, y up).
    struct ShapedGlyph {
        unsigned index = 0;
        std::size_t cluster = 0;
        FontVector advance;
        FontVector offset;

        bool operator==(const ShapedGlyph&) const = default;
    };

    virtual ~FontFace() = default;

    virtual const Info& info() const = 0;

    // Null when the library cannot make one.
    virtual std::unique_ptr<Size> newSize() = 0;
    // Nominal size in 26.6 points at the resolutions in dots per inch; a
    // zero width or resolution takes the other one's value.
    virtual bool setCharSize(Size& size, long width, long height, unsigned horizontalDpi,
                             unsigned verticalDpi) = 0;
    virtual bool setPixelSizes(Size& size, unsigned width, unsigned height) = 0;
    virtual std::optional<SizeMetrics> sizeMetrics(Size& size) = 0;

    // 0 when the face has no glyph for the character.
    virtual unsigned glyphIndex(std::uint32_t code) = 0;
    virtual std::optional<GlyphMetrics> glyphMetrics(Size& size, unsigned index, unsigned loadFlags) = 0;
    virtual std::optional<GlyphBitmap> renderGlyph(Size& size, unsigned index, unsigned loadFlags,
                                                   RenderMode mode) = 0;
    virtual std::optional<GlyphOutline> glyphOutline(Size& size, unsigned index, unsigned loadFlags) = 0;
    // The pair's kerning at the size, grid-fitted; zero without kerning.
    virtual FontVector kerning(Size& size, unsigned left, unsigned right) = 0;
    // Characters [start, start + length) of the text, all of one direction,
    // shaped at the size: the glyphs in visual order, left to right. The
    // characters around the run are its context, so that a letter at its
    // end joins as it would inside. Here one glyph a character with its
    // advance, as a face that cannot shape lays text out.
    virtual std::vector<ShapedGlyph> shape(Size& size, std::u32string_view text, std::size_t start,
                                           std::size_t length, bool rightToLeft, unsigned loadFlags);
};

} // namespace Platform
