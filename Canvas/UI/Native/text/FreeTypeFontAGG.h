#pragma once

#include "Canvas/UI/Native/text/FreeTypeFont.h"

#include <memory>

namespace UI {

class AGGFontRenderer;

// The outline engine for anti-alias mode 2: everything of FreeTypeFont
// (finding and sharing the face, placing and clipping the text, the
// background's contrast), but glyphs are measured and drawn through AGG at
// 1/64-pixel horizontal precision, with the FontSpec's synthetic
// weight, slant, tracking and stretch.
//
// User-interface thread only.
class FreeTypeFontAGG : public FreeTypeFont {
public:
    FreeTypeFontAGG(Canvas& canvas, const FontSpec& spec);
    ~FreeTypeFontAGG() override;

    void applySize() override;
    bool rasterizeGlyphs(int textWidth, const std::u16string& text, const GlyphList& glyphs, int& penX,
                         int baseline, const Rect& visible, const Rect& clip, Size bitmapSize, float gamma,
                         std::uint32_t* pixels, int stride, std::uint32_t color, float opacity) override;
    // The glyph list is not used: AGG maps characters itself.
    int textWidth(const std::u16string* text, const GlyphList& glyphs) override;
    float contrastGamma(int contrast) const override;

    // Null when no face was opened.
    AGGFontRenderer* aggRenderer() const { return m_agg.get(); }

private:
    std::unique_ptr<AGGFontRenderer> m_agg;
};

} // namespace UI
