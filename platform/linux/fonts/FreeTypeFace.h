#pragma once

#include "platform/FontFace.h"
#include "platform/linux/fonts/FreeTypeLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>

namespace Platform {

// A FontFace over one FT_Face. The face and each size handle hold the
// face's shared state, so the FT_Face is closed (under the FreeType lock)
// when the last of them goes, and the library after its last face.
//
// Threads: any; each operation takes the FreeType lock for its whole length
// and activates its size handle inside it, so users sharing the face never
// change each other's sizes.
class FreeTypeFace final : public FontFace {
public:
    // Null when the file cannot be opened as a font, when the index is
    // negative or names no face of the file, or when the file was cut short
    // (a table past its end). The face reads the file's bytes as they were
    // at the opening, held by the process (FontFileBytes), whatever becomes
    // of the file afterwards.
    static std::shared_ptr<FreeTypeFace> open(const std::shared_ptr<FreeTypeLibrary>& library,
                                              const std::string& path, std::int32_t faceIndex);

    const Info& info() const override { return m_info; }
    std::unique_ptr<Size> newSize() override;
    bool setCharSize(Size& size, long width, long height, unsigned horizontalDpi,
                     unsigned verticalDpi) override;
    bool setPixelSizes(Size& size, unsigned width, unsigned height) override;
    std::optional<SizeMetrics> sizeMetrics(Size& size) override;
    unsigned glyphIndex(std::uint32_t code) override;
    std::optional<GlyphMetrics> glyphMetrics(Size& size, unsigned index, unsigned loadFlags) override;
    std::optional<GlyphBitmap> renderGlyph(Size& size, unsigned index, unsigned loadFlags,
                                           RenderMode mode) override;
    std::optional<GlyphOutline> glyphOutline(Size& size, unsigned index, unsigned loadFlags) override;
    FontVector kerning(Size& size, unsigned left, unsigned right) override;
    // Shaped with HarfBuzz over the face's own tables at the size's scale,
    // with the glyphs' advances as FreeType hints them for the load flags
    // (the advances the glyphs are drawn with), each stretch of one script
    // on its own; a face without OpenType tables (a Type 1 font) is laid
    // out one glyph a character.
    std::vector<ShapedGlyph> shape(Size& size, std::u32string_view text, std::size_t start,
                                   std::size_t length, bool rightToLeft, unsigned loadFlags) override;

    struct Shared;

private:
    class SizeHandle;

    explicit FreeTypeFace(std::shared_ptr<Shared> shared);
    // The FT_Size of a handle of this face, activated; null for a handle of
    // another face. Call with the lock held.
    FT_Size activate(Size& size) const;
    // The operations of the same names, on the calling thread's stack: the
    // public ones run them where FreeType's large frames fit.
    std::optional<GlyphMetrics> glyphMetricsHere(Size& size, unsigned index, unsigned loadFlags);
    std::optional<GlyphBitmap> renderGlyphHere(Size& size, unsigned index, unsigned loadFlags,
                                               RenderMode mode);
    std::optional<GlyphOutline> glyphOutlineHere(Size& size, unsigned index, unsigned loadFlags);
    std::vector<ShapedGlyph> shapeHere(Size& size, std::u32string_view text, std::size_t start,
                                       std::size_t length, bool rightToLeft, unsigned loadFlags);

    std::shared_ptr<Shared> m_shared;
    Info m_info;
};

} // namespace Platform
