/*
 * Measures and draws text through an AGG renderer built over the face the base class loaded. The
 * constructor makes that renderer only when a face is there, and each method that uses it checks
 * for null first, so a font without a face draws nothing. Sizes reach the renderer through
 * applySize, which has to run again after the scale or the size changes.
 */
#include "Canvas/UI/Native/text/FreeTypeFontAGG.h"

#include "Canvas/UI/Native/text/AGGFontRenderer.h"

#include <cmath>

namespace UI {

FreeTypeFontAGG::FreeTypeFontAGG(Canvas& canvas, const FontSpec& spec)
    : FreeTypeFont(canvas, spec) {
    if (isLoaded() && sharedFace()) {
        m_agg = std::make_unique<AGGFontRenderer>(this->spec().forceAutohint, sharedFace(), canvas);
        const FontSpec& s = this->spec();
        m_agg->setAdjustments(s.weight, s.skew, s.tracking, s.stretch);
    }
    // applySize multiplies by the scale and later divides by it, so the scale must be set, and not
    // zero, before the call.
    setScaleFactor(1.0f);
    applySize();
}

FreeTypeFontAGG::~FreeTypeFontAGG() = default;

void FreeTypeFontAGG::applySize() {
    if (!m_agg)
        return;
    const float scale = scaleFactor();
    m_agg->setHeight(double(scale) * double(spec().size));
    float ascent = 0.0f;
    float descent = 0.0f;
    if (const std::optional<Platform::FontFace::SizeMetrics> metrics = m_agg->sizeMetrics()) {
        // 26.6 units: an ascender of 640 gives 703 / 64 = 10.98, the fraction kept. The descender
        // is negative below the baseline, so -128 gives 191 / 64 = 2.98.
        ascent = float(double(metrics->ascender + 63) / 64.0);
        descent = float(double(63 - metrics->descender) / 64.0);
    }
    setMetrics(ascent / scale, descent / scale);
}

bool FreeTypeFontAGG::rasterizeGlyphs(int, const std::u16string& text, const GlyphList&, int& penX,
                                      int baseline, const Rect& visible, const Rect& clip, Size bitmapSize,
                                      float gamma, std::uint32_t* pixels, int stride, std::uint32_t color,
                                      float opacity) {
    if (!m_agg)
        return false;
    // The colour's own alpha is scaled by the opacity: 0x80 at 0.5 gives 64. The cap at 255 below
    // keeps an opacity above 1 from spilling out of the top byte.
    const std::uint32_t alpha = std::uint32_t(std::lround(float(color >> 24) * opacity));
    m_agg->drawText(text, double(visible.left + penX), double(baseline + visible.top),
                    (std::min<std::uint32_t>(alpha, 255) << 24) | (color & 0x00FFFFFFu), gamma, pixels,
                    bitmapSize, stride, &clip);
    return true;
}

int FreeTypeFontAGG::textWidth(const std::u16string* text, const GlyphList&) {
    if (!text || !m_agg)
        return 1;
    return m_agg->textWidth(*text);
}

float FreeTypeFontAGG::contrastGamma(int contrast) const {
    // Size 12 at scale 1 and weight 0 gives 1.2; a weight of 0.5 or -0.5 raises it to 1.8.
    const float x = scaleFactor() * (spec().size * 0.1f) * (std::fabs(spec().weight) + 1.0f);
    return sizeDampedContrastGamma(x, contrast);
}

} // namespace UI
