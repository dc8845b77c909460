#pragma once

#include "Canvas/UI/Native/text/AGGOpenFaceEngine.h"

#include "params/UI/Rect.h"
#include "params/UI/Size.h"

#include "kvbase/util/noncopyable.h"

#include <agg_conv_contour.h>
#include <agg_conv_curve.h>
#include <agg_conv_transform.h>
#include <agg_font_cache_manager.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_trans_affine.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace UI {

class Canvas;

// The exponent that makes light text on a dark ground heavier and dark text
// on a light ground lighter, for a contrast c (the text's brightest channel
// minus the ground's brightness) and x, a measure of the text's size and
// weight: 1 - sign(c) sqrt(|c| / 255) 0.3 / max(x^2, 1). Large text needs
// no correction, so the effect fades with x.
float sizeDampedContrastGamma(float x, int c);

// Measures and draws text through AGG over one open face: glyph outlines
// are cached per face and size, transformed (stretch, slant), optionally
// thickened or thinned, rasterised with sub-pixel precision and blended into
// 32-bit pixels.
//
// The face is sized 64 times wider than tall and every glyph is scaled back
// by 1/64 horizontally, so advances and shapes keep 1/64-pixel precision
// across while stems stay snapped vertically. Characters the face lacks come
// from the canvas's fallback fonts.
//
// User-interface thread only.
class AGGFontRenderer : noncopyable {
public:
    AGGFontRenderer(bool forceAutohint, std::shared_ptr<Platform::FontFace> face, Canvas& canvas);
    virtual ~AGGFontRenderer();

    void setAdjustments(float weight, float skew, float tracking, float stretch);
    bool hasFace() const { return m_engine.face() != nullptr; }
    // The own face's metrics at the current height (oversampled across).
    std::optional<Platform::FontFace::SizeMetrics> sizeMetrics() { return m_engine.sizeMetrics(); }

    // The pixel size; a change empties the glyph caches of the new size for
    // the own face and the fallback faces.
    void setHeight(double height);
    double height() const { return m_height; }

    // The glyph of a character from the own face, else from the first
    // fallback face that has it (fromFallback then true), else the own
    // face's missing-glyph shape when it has one.
    const agg::glyph_cache* glyphWithFallback(unsigned code, bool* fromFallback = nullptr);

    // Draws from the pen at (x, y), device pixels with the baseline at y, in
    // an ARGB colour whose alpha already holds the opacity; a line feed
    // starts a new line above. The stride is in pixels (negative: rows run
    // upward); the clip, when given, is inclusive. Glyphs wholly outside the
    // buffer and the clip are passed over, however far away the pen goes.
    void drawText(const std::u16string& text, double x, double y, std::uint32_t argb, double gamma,
                  std::uint32_t* pixels, Size size, int stride, const Rect* clip = nullptr);
    // Pixels from the leftmost ink to the end of the last glyph's ink.
    int textWidth(const std::u16string& text);

private:
    using CacheManager = agg::font_cache_manager<AGGOpenFaceEngine>;
    using Curves = agg::conv_curve<AGGOpenFaceEngine::path_adaptor_type>;
    using Transformed = agg::conv_transform<Curves>;
    using Contour = agg::conv_contour<Transformed>;

    // The faces of the canvas's fallback fonts 0, 1 and 2 that have one.
    template <typename Visit>
    void forEachFallbackFace(Visit visit);
    // Attaches a face at the current height and width.
    void attachSized(const std::shared_ptr<Platform::FontFace>& face);
    // The glyph cache manager, ready for the engine's current signature.
    CacheManager& cache();

    float m_weight = 0.0f;
    float m_skew = 0.0f;
    float m_tracking = 0.0f;
    float m_stretch = 0.0f;
    AGGOpenFaceEngine m_engine;
    std::unique_ptr<CacheManager> m_cache;
    // The signatures the manager holds caches for, oldest first, and the
    // engine's change stamp they were last checked at.
    std::vector<std::string> m_signatures;
    int m_checkedStamp = -1;
    agg::trans_affine m_transform;
    Curves m_curves;
    Transformed m_transformed;
    Contour m_contour;
    agg::rasterizer_scanline_aa<> m_rasterizer;
    double m_oversampling = 64.0;
    double m_height = 0.0;
    std::shared_ptr<Platform::FontFace> m_face;
    Canvas* m_canvas;
};

} // namespace UI
