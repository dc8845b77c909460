#pragma once

#include "platform/FontFace.h"

#include "params/UI/Rect.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace UI {

namespace Native {
class DIBSection;
}

// One line of text laid out as the platform lays out the text of its own
// dialogs, edit controls and system text drawing (platform/TextLayout.h):
// the characters in the bidirectional algorithm's visual order, each run
// shaped by the face that draws it, so that a Hebrew word reads right to
// left and Arabic letters join. A character the first face lacks comes from
// the first of the others that has it (the font's fallback faces), else
// from the face the platform falls back to for it (fontconfig's,
// FontEngine::fallbackFace), and the marks and joiners that follow a
// character keep its face where it has them, so that they shape with it. A
// character that no face has shows as a missing glyph, never as nothing.
//
// The style family's own renderers (FreeTypeFont and its outline variant)
// never lay text out: their widgets draw one glyph a character, left to
// right.
//
// Text that needs no layout (needsPlatformLayout) lays out as one glyph a
// character too, only at more cost: callers keep their own route for it.
//
// Threads: the user-interface thread that measures or draws; the faces do
// their own locking.
class PlatformTextLayout {
public:
    // A face at a size: the nominal size in 26.6 points at the vertical
    // resolution (dots per inch; the horizontal follows it), hinted with the
    // load flags.
    struct Face {
        std::shared_ptr<Platform::FontFace> face;
        long charHeight = 0;
        unsigned dpi = 72;
        unsigned loadFlags = 0;

        bool operator==(const Face&) const = default;
    };

    // A glyph of the line in visual order: the face it comes from (an index
    // into the faces given, or past them, into the faces the platform fell
    // back to), its index there, its origin from the line's start on the
    // baseline and how far it moves the pen on (26.6, y up). A missing glyph
    // stands for a character no face has: it is drawn as its face's missing
    // glyph, or as a box where that is blank, at least half an em wide.
    struct Glyph {
        std::size_t face = 0;
        unsigned index = 0;
        long x = 0;
        long y = 0;
        long advance = 0;
        bool missing = false;
    };

    // Where a character of the text shows: its stretch of the line (pixels
    // from the line's start, right exclusive) and its direction. The
    // characters a glyph stands for together share its advance, in the
    // reading order of their run.
    struct Character {
        int left = 0;
        int right = 0;
        bool rightToLeft = false;
    };

    // An empty list of faces, or faces that cannot be sized, lay out no
    // glyph: the line is 0 wide and every character sits at 0.
    PlatformTextLayout(std::u32string_view text, std::vector<Face> faces);
    ~PlatformTextLayout();
    PlatformTextLayout(PlatformTextLayout&&) noexcept;
    PlatformTextLayout& operator=(PlatformTextLayout&&) noexcept;

    const std::vector<Glyph>& glyphs() const { return m_glyphs; }
    // One for each character of the text.
    const std::vector<Character>& characters() const { return m_characters; }
    // The sum of the advances, 26.6.
    long advance() const { return m_advance; }
    // The advances in whole pixels, rounded up.
    int width() const;

    // Draws the glyphs with the line's start at x and the baseline at y
    // (device pixels), in grey anti-aliasing when smooth, one bit per pixel
    // otherwise; the colour's alpha byte is the text's opacity. Only pixels
    // inside the clip and the target change, and only the glyphs near them
    // are rendered: a long line costs what it shows.
    void draw(int x, int baseline, std::uint32_t color, bool smooth, const Rect& clip,
              Native::DIBSection& target) const;

private:
    struct SizedFace;

    std::vector<SizedFace> m_faces;
    std::vector<Glyph> m_glyphs;
    std::vector<Character> m_characters;
    long m_advance = 0;
};

// Whether a text drawn with the face is to be laid out as the platform lays
// it out: it needs the layout (Platform::needsTextLayout), or the face lacks
// one of its characters (one that shows as something), which the layout
// takes from a face that has it or shows as a missing glyph. Without a face
// only the first counts.
bool needsPlatformLayout(std::u32string_view text, Platform::FontFace* face);

// Blends a glyph's bitmap in the colour (its alpha the text's opacity) with
// the bitmap's top-left corner at (left, top), only where it falls inside
// the paintable rectangle, which lies inside the target: one-bit pixels
// whole, grey ones by their coverage. The system renderer's glyphs and the
// layout's are drawn so.
void blendGlyphBitmap(const Platform::FontFace::GlyphBitmap& bitmap, std::int64_t left, std::int64_t top,
                      std::uint32_t color, const Rect& paintable, Native::DIBSection& target);

} // namespace UI
