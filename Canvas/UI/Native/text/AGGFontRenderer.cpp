#include "Canvas/UI/Native/text/AGGFontRenderer.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Native/pixels/AGGCompositePixelFormat.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Native/text/FreeTypeFont.h"

#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

// Font caches (one per face and size) the glyph cache manager keeps.
constexpr unsigned kMaxFontCaches = 32;

// Whether the glyph's outline, placed by the transform and grown by `grow`
// pixels all round, reaches the target (inclusive pixel edges).
bool glyphReaches(const agg::glyph_cache& glyph, const agg::trans_affine& transform, double grow,
                  const Rect& target) {
    double xs[4] = {double(glyph.bounds.x1), double(glyph.bounds.x2), double(glyph.bounds.x1),
                    double(glyph.bounds.x2)};
    double ys[4] = {double(glyph.bounds.y1), double(glyph.bounds.y1), double(glyph.bounds.y2),
                    double(glyph.bounds.y2)};
    double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
    for (int i = 0; i < 4; ++i) {
        transform.transform(&xs[i], &ys[i]);
        left = i == 0 ? xs[i] : std::min(left, xs[i]);
        right = i == 0 ? xs[i] : std::max(right, xs[i]);
        top = i == 0 ? ys[i] : std::min(top, ys[i]);
        bottom = i == 0 ? ys[i] : std::max(bottom, ys[i]);
    }
    return right + grow >= target.left && left - grow <= double(target.right) + 1.0 &&
           bottom + grow >= target.top && top - grow <= double(target.bottom) + 1.0;
}

} // namespace

float sizeDampedContrastGamma(float x, int c) {
    const float sign = c < 0 ? -1.0f : 1.0f;
    return 1.0f - sign * std::sqrt(float(std::abs(c)) / 255.0f) * 0.3f / std::max(x * x, 1.0f);
}

AGGFontRenderer::AGGFontRenderer(bool forceAutohint, std::shared_ptr<Platform::FontFace> face, Canvas& canvas)
    : m_cache(std::make_unique<CacheManager>(m_engine, kMaxFontCaches))
    , m_curves(m_cache->path_adaptor())
    , m_transformed(m_curves, m_transform)
    , m_contour(m_transformed)
    , m_face(std::move(face))
    , m_canvas(&canvas) {
    m_engine.setFlipY(true);
    m_engine.setHinting(true);
    m_engine.setForceAutohint(forceAutohint);
    m_engine.attach(m_face);
    m_contour.line_join(agg::miter_join_round);
    m_contour.miter_limit(4.0);
    m_contour.inner_miter_limit(1.0 + 1.0 / 64.0);
    m_rasterizer.gamma(agg::gamma_none());
}

AGGFontRenderer::~AGGFontRenderer() = default;

void AGGFontRenderer::setAdjustments(float weight, float skew, float tracking, float stretch) {
    m_weight = weight;
    m_skew = skew;
    m_tracking = tracking;
    m_stretch = stretch;
}

template <typename Visit>
void AGGFontRenderer::forEachFallbackFace(Visit visit) {
    for (unsigned i = 0; i < 3; ++i) {
        Font* font = m_canvas->fallbackFont(i);
        FreeTypeFont* renderer = font ? font->renderer() : nullptr;
        if (renderer && renderer->sharedFace())
            visit(renderer->sharedFace());
    }
}

AGGFontRenderer::CacheManager& AGGFontRenderer::cache() {
    if (m_engine.change_stamp() == m_checkedStamp)
        return *m_cache;
    m_checkedStamp = m_engine.change_stamp();
    const std::string signature = m_engine.font_signature();
    if (std::find(m_signatures.begin(), m_signatures.end(), signature) != m_signatures.end())
        return *m_cache;
    if (m_signatures.size() == kMaxFontCaches) {
        // AGG's pool drops its oldest cache by copying the rest over it with
        // overlapping memory; starting a new manager drops them all instead.
        m_cache = std::make_unique<CacheManager>(m_engine, kMaxFontCaches);
        m_curves.attach(m_cache->path_adaptor());
        m_signatures.clear();
    }
    m_signatures.push_back(signature);
    return *m_cache;
}

void AGGFontRenderer::attachSized(const std::shared_ptr<Platform::FontFace>& face) {
    m_engine.attach(face);
    m_engine.setHeight(m_height);
    m_engine.setWidth(m_height * m_oversampling);
}

void AGGFontRenderer::setHeight(double height) {
    const bool changed = float(height) != float(m_height);
    m_height = height;
    m_engine.setHeight(height);
    m_engine.setWidth(height * m_oversampling);
    if (!changed)
        return;
    // Glyphs of the new size are loaded again on demand, for every face a
    // text of this font may draw with.
    forEachFallbackFace([this](const std::shared_ptr<Platform::FontFace>& face) {
        attachSized(face);
        cache().reset_cache();
    });
    attachSized(m_face);
    cache().reset_cache();
}

const agg::glyph_cache* AGGFontRenderer::glyphWithFallback(unsigned code, bool* fromFallback) {
    if (fromFallback)
        *fromFallback = false;
    const agg::glyph_cache* glyph = cache().glyph(code);
    if (glyph && glyph->glyph_index != 0)
        return glyph;
    const agg::glyph_cache* found = nullptr;
    forEachFallbackFace([&](const std::shared_ptr<Platform::FontFace>& face) {
        if (found)
            return;
        attachSized(face);
        const agg::glyph_cache* candidate = cache().glyph(code);
        if (candidate && candidate->glyph_index != 0)
            found = candidate;
    });
    m_engine.attach(m_face);
    if (found) {
        if (fromFallback)
            *fromFallback = true;
        return found;
    }
    // The own face's answer again: its missing-glyph shape, or none. Asked
    // anew because the lookups above may have made the manager drop the
    // cache the first answer lived in.
    return cache().glyph(code);
}

void AGGFontRenderer::drawText(const std::u16string& text, double x, double y, std::uint32_t argb,
                               double gamma, std::uint32_t* pixels, Size size, int stride, const Rect* clip) {
    if (!pixels || size.width <= 0 || size.height <= 0)
        return;
    agg::rendering_buffer buffer;
    agg::int8u* first = reinterpret_cast<agg::int8u*>(pixels);
    buffer.attach(first, unsigned(size.width), unsigned(size.height), stride * 4);
    AGGCompositePixelFormat format(buffer);
    format.setCompositeOperation(AGGCompositePixelFormat::kStraightSourceOver);
    agg::renderer_base<AGGCompositePixelFormat> base(format);
    const agg::rgba8 color((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);

    // AGG's coordinates are 24.8 fixed point, which ends at about 8.4 million
    // pixels, and the pen of a long text (a label of megabytes) goes far
    // beyond: only glyphs that reach the target are rasterised, and the
    // rasteriser clips to the target, so every coordinate it sees is near
    // the buffer.
    Rect target(0, size.width - 1, 0, size.height - 1);
    if (clip)
        target = target.intersected(*clip);
    if (target.isEmpty())
        return;
    m_rasterizer.reset_clipping();
    m_rasterizer.clip_box(target.left, target.top, double(target.right) + 1.0, double(target.bottom) + 1.0);
    m_rasterizer.gamma([gamma](double v) { return std::pow(v, gamma); });

    agg::scanline_u8 scanline;
    double px = x;
    double py = y;
    for (std::size_t i = 0; i < text.size() && text[i] != 0; ++i) {
        if (text[i] == u'\n') {
            px = x;
            py -= 1.25 * m_height;
            continue;
        }
        bool fromFallback = false;
        const agg::glyph_cache* glyph = glyphWithFallback(text[i], &fromFallback);
        if (!glyph)
            continue;
        // Thinning a face made for other text would break it up.
        const double weight = fromFallback ? std::fabs(m_weight) : m_weight;
        if (i > 0 && m_cache->perv_glyph() && m_cache->last_glyph())
            m_cache->add_kerning(&px, &py);
        m_cache->init_embedded_adaptors(glyph, 0, 0);
        if (glyph->data_type == agg::glyph_data_outline) {
            m_rasterizer.reset();
            m_transform.reset();
            m_transform *= agg::trans_affine_scaling((1.0 + m_stretch) / m_oversampling, 1.0);
            m_transform *= agg::trans_affine_skewing(m_skew / 3.0, 0.0);
            // Hinting snapped the stems to rows, so the baseline is snapped
            // too; across, the oversampled pen keeps its fraction.
            m_transform *= agg::trans_affine_translation(x + (px - x) / m_oversampling, std::floor(py + 0.5));
            const double contourWidth = weight * m_height / 15.0;
            // A contour's miter joins reach out up to the miter limit (4)
            // times half its width.
            if (glyphReaches(*glyph, m_transform, 2.0 * std::fabs(contourWidth) + 1.0, target)) {
                if (std::fabs(weight) >= 0.01) {
                    // A positive width moves the outline outward by half of it.
                    m_contour.width(contourWidth);
                    m_rasterizer.add_path(m_contour);
                } else {
                    m_rasterizer.add_path(m_transformed);
                }
                agg::render_scanlines_aa_solid(m_rasterizer, scanline, base, color);
            }
        }
        px += (m_stretch * 0.4 * m_height + m_tracking) * m_oversampling + glyph->advance_x;
        py += glyph->advance_y;
    }
}

int AGGFontRenderer::textWidth(const std::u16string& text) {
    double px = 0.0;
    double py = 0.0;
    double low = 0.0;
    double high = 0.0;
    const double extra = m_stretch * 0.4 * m_height + m_tracking;
    const std::size_t count = std::find(text.begin(), text.end(), u'\0') - text.begin();
    for (std::size_t i = 0; i < count; ++i) {
        if (text[i] == u'\n') {
            px = 0.0;
            py -= 1.25 * m_height;
            continue;
        }
        const agg::glyph_cache* glyph = glyphWithFallback(text[i]);
        if (!glyph)
            continue;
        if (i > 0)
            m_cache->add_kerning(&px, &py);
        else
            low = std::min(low, double(glyph->bounds.x1));
        if (i + 1 < count)
            px += extra * m_oversampling + glyph->advance_x;
        else
            px += glyph->bounds.x2;
        py += glyph->advance_y;
        low = std::min(low, px);
        high = std::max(high, px);
    }
    return int(std::ceil((high - low) / m_oversampling));
}

} // namespace UI
