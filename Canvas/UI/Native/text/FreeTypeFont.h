#pragma once

#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Native/text/PlatformTextLayout.h"

#include "platform/FontFace.h"

#include "params/UI/Point.h"
#include "params/UI/Rect.h"
#include "params/UI/Size.h"

#include "kvbase/util/String.h"
#include "kvbase/util/noncopyable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {

class Canvas;
namespace Native {
class DIBSection;
}

// The toolkit's own text engine for one FontSpec: it finds the
// font file (the path given, else the installed family, else the fallback
// family), opens the face through the canvas's shared face cache, sizes it
// for the display scale, maps text to glyphs with the canvas's fallback fonts
// for characters the face lacks, measures, and draws into 32-bit pixels.
//
// Texts are handled as UTF-16 code units, one glyph entry each. Widths run
// from the first glyph's ink to the last glyph's ink with the rounded
// advances in between. Drawing mixes an anti-aliased and a one-bit rendering
// of each glyph by a size-dependent factor, corrects the result by a gamma
// exponent from the contrast between text and background, and blends it with
// straight alpha; when the canvas caches the texts of the frame being
// painted, the text is rendered once into an image that is blended from then
// on.
//
// The metrics (pixels at scale 1) are 1 until the face loaded; a font that
// did not load is dropped by its UI::Font.
//
// User-interface thread only; the face does its own locking.
class FreeTypeFont : noncopyable {
public:
    // One glyph of a text: its index (0: none) in the face of `font`, which
    // is this font or one of the canvas's fallback fonts.
    struct GlyphRef {
        std::uint32_t index = 0;
        FreeTypeFont* font = nullptr;
    };
    using GlyphList = std::vector<GlyphRef>;

    // The characters whose glyphs every scale keeps at hand.
    static constexpr const char* kProbeText =
        "1234567890-+:abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ/?()<>[]&\"'. ";

    // Resolves and opens the face; a missing font is no error (isLoaded
    // stays false).
    FreeTypeFont(Canvas& canvas, const FontSpec& spec);
    virtual ~FreeTypeFont();

    bool isLoaded() const { return m_loaded; }
    // The FontSpec with the font file it found.
    const FontSpec& spec() const { return m_spec; }
    std::uint32_t specHash() const { return m_specHash; }
    Canvas& canvas() const { return *m_canvas; }
    Platform::FontFace* face() const { return m_face.get(); }
    const std::shared_ptr<Platform::FontFace>& sharedFace() const { return m_face; }

    // The face at the font's size for a scale, for the platform's layout of
    // the text of dialogs and entries (PlatformTextLayout), which this
    // engine never does itself.
    PlatformTextLayout::Face layoutFace(float scale) const;

    void setScaleFactor(float scale) { m_scale = scale; }
    float scaleFactor() const { return m_scale; }
    float ascent() const { return m_ascent; }
    float descent() const { return m_descent; }
    float lineHeight() const { return m_lineHeight; }

    // Width in device pixels at the current scale; sizes the face first.
    int measureText(const String& text, GlyphList& glyphs);
    // The same without sizing; builds the glyph list when it is empty.
    int measureTextWithGlyphs(const String& text, GlyphList& glyphs);
    // How far each UTF-16 unit moves the pen as measureText sums a text:
    // its glyph's rounded advance and its kerning with the glyph before, 0
    // for a unit without a glyph (device pixels at the current scale; sizes
    // the face first). A text measures from its first ink to its last, so
    // its width differs from their sum by its ends.
    std::vector<long> advances(const std::u16string& units);

    // Draws at a point (device pixels; the caller set the scale) and answers
    // the text's rectangle, or the empty rectangle when nothing was drawn or
    // the text went through the text-image cache.
    Rect drawText(Point point, const String& text, std::uint32_t color, std::uint8_t opacity,
                  const Rect& clip, Native::DIBSection& target, int horizontalAlignment,
                  int verticalAlignment, const Rect& box);
    // Places, clips and draws into a pixel buffer.
    virtual Rect drawTextToPixels(Point point, const String& text, std::uint32_t color, std::uint8_t opacity,
                                  const Rect& clip, Size bitmapSize, int stride, std::uint32_t* pixels,
                                  int horizontalAlignment, int verticalAlignment, const Rect& box,
                                  GlyphList& glyphs);

    void mapGlyphs(const std::u16string& text, GlyphList& glyphs);
    // The box and advance of a glyph; the own face's common glyphs come from
    // the cache of the current scale.
    std::optional<Platform::FontFace::GlyphMetrics> glyph(const GlyphRef& ref);

    // Sizes the face for the current scale factor; failures keep the old size.
    virtual void applySize();
    // Rasterises the glyph run into the pixels (coordinates relative to the
    // visible rectangle); false stops the drawing.
    virtual bool rasterizeGlyphs(int textWidth, const std::u16string& text, const GlyphList& glyphs,
                                 int& penX, int baseline, const Rect& visible, const Rect& clip,
                                 Size bitmapSize, float gamma, std::uint32_t* pixels, int stride,
                                 std::uint32_t color, float opacity);
    virtual int textWidth(const std::u16string* text, const GlyphList& glyphs);
    // The gamma exponent for a text colour c brighter than the background
    // (negative: darker).
    virtual float contrastGamma(int contrast) const;
    // The share of the anti-aliased rendering in each pixel's alpha.
    float monoMixFactor() const;

    // "<family>[bd|i|bi].ttf" in the font folders, or an empty String.
    static String findFontFileByName(const String& family, bool bold, bool italic);

    std::size_t glyphCacheScaleCount() const { return m_glyphCache.size(); }

protected:
    Platform::FontFace::Size* sizeHandle() const { return m_size.get(); }
    unsigned loadFlags() const { return m_loadFlags; }
    bool kerningOn() const { return m_kerning; }
    void setMetrics(float ascent, float descent);
    // Kerning between two entries of the same face, 26.6.
    Platform::FontVector kerningBetween(const GlyphRef& previous, std::uint32_t previousIndex,
                                        const GlyphRef& current) const;

private:
    using GlyphMap = std::map<std::uint32_t, Platform::FontFace::GlyphMetrics>;

    bool openFace();
    void preloadGlyphs();

    Canvas* m_canvas;
    FontSpec m_spec;
    std::uint32_t m_specHash = 0;
    std::shared_ptr<Platform::FontFace> m_face;
    std::unique_ptr<Platform::FontFace::Size> m_size;
    float m_pointSize = 1.0f;
    float m_ascent = 1.0f;
    float m_descent = 1.0f;
    float m_lineHeight = 1.0f;
    bool m_loaded = false;
    unsigned m_loadFlags = 0;
    bool m_kerning = false;
    std::map<float, GlyphMap> m_glyphCache;
    float m_scale = 1.0f;
};

} // namespace UI
