/*
 * Passes shape calls on to an anti-aliasing helper that paints into a memory draw context's
 * surface. Construction binds the painter: it takes the helper cached in the context, or makes one
 * over the surface's pixels and stores it there. The drawing methods then only convert the colour
 * and forward, and do nothing when no helper was bound. Clip and origin are not copied at binding
 * but fetched from the context through callbacks.
 */
#include "Canvas/UI/Native/drawing/AGGRenderer.h"

#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"
#include "Canvas/UI/Native/pixels/AGGRenderHelper.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/PixelGeometry.h"

#include <algorithm>

namespace UI {

namespace {

// The rgba8 constructor takes red, green, blue, alpha, so the packed value is taken apart in that
// order: 0x80112233 becomes 0x11, 0x22, 0x33 with alpha 0x80.
agg::rgba8 aggColor(std::uint32_t argb) {
    return agg::rgba8((argb >> 16) & 0xFFu, (argb >> 8) & 0xFFu, argb & 0xFFu, argb >> 24);
}

} // namespace

AGGRenderer::AGGRenderer(String name, DrawContext& context)
    : m_name(std::move(name)) {
    // The cast gives null for a context of another kind, which leaves the painter unbound.
    if (auto* memory = dynamic_cast<MemoryDrawContext*>(&context))
        bindDrawContext(*memory);
}

AGGRenderer::~AGGRenderer() = default;

void AGGRenderer::bindDrawContext(MemoryDrawContext& context) {
    const std::any cached = context.renderHelper();
    // The pointer form of any_cast returns null instead of throwing when the value is empty or of
    // another type, and that case goes on to create a helper.
    if (const auto* helper = std::any_cast<std::shared_ptr<AGGRenderHelperRGBA>>(&cached)) {
        m_helper = *helper;
        return;
    }
    const std::shared_ptr<Native::DIBSection>& surface = context.bitmap();
    // Nothing is cached here, so a painter made later, once the context has pixels, can still
    // bind.
    if (!surface || !surface->hasPixels())
        return;
    m_helper = std::make_shared<AGGRenderHelperRGBA>(surface->pixels(), surface->width(), surface->height(),
                                                     surface->stride(), surface->scaleFactor());
    // The helper lives in the context's slot and goes with it (or with its
    // surface), so it may look at the context for as long as it exists.
    MemoryDrawContext* owner = &context;
    // The clip is computed in device pixels at each call, so one cached helper follows later clip
    // changes. It is cut to the surface's bounds, and without a surface it is an empty rectangle.
    m_helper->setClipProvider([owner] {
        const std::shared_ptr<Native::DIBSection>& pixels = owner->bitmap();
        const Rect clip = owner->clipRect().scaled(owner->scaleFactor());
        return pixels ? clip.intersected(pixels->bounds()) : Rect();
    });
    // The origin is kept in logical units and scaled here: 3 at a scale of 1.5 gives 4.5, which is
    // then rounded to a whole pixel.
    m_helper->setOriginProvider([owner] {
        const float scale = owner->scaleFactor();
        const Point origin = owner->origin();
        return Point{roundHalfAway(float(origin.x) * scale), roundHalfAway(float(origin.y) * scale)};
    });
    context.setRenderHelper(m_helper);
}

void AGGRenderer::fillCircle(float cx, float cy, float radius, std::uint32_t color) {
    if (m_helper)
        m_helper->fillCircle(cx, cy, radius, aggColor(color));
}

// The helper expects gamma before the colour, the reverse of this method's order.
void AGGRenderer::strokeCircle(float cx, float cy, float width, float radius, std::uint32_t color,
                               float gamma) {
    if (m_helper)
        m_helper->strokeCircle(cx, cy, width, radius, gamma, aggColor(color));
}

void AGGRenderer::drawLine(float x1, float y1, float x2, float y2, float width, std::uint32_t color) {
    if (m_helper)
        m_helper->strokeLine(x1, y1, x2, y2, width, aggColor(color));
}

void AGGRenderer::strokeDashedPolyline(const float* xs, const float* ys, int count, std::uint32_t color,
                                       float width, float dash, float gap, float dashStart, float gamma,
                                       bool fitPattern) {
    if (m_helper)
        m_helper->strokeDashedPolyline(xs, ys, count, width, dash, gap, dashStart, gamma, fitPattern,
                                       aggColor(color));
}

// This takes two steps: the stroke's outline is added to the helper first, and render then paints
// what was added in the given colour.
void AGGRenderer::strokePolyline(const float* xs, const float* ys, int count, float width,
                                 std::uint32_t color, float gamma) {
    if (!m_helper)
        return;
    m_helper->addPolylineStroke(xs, ys, count, width, gamma);
    m_helper->render(aggColor(color));
}

void AGGRenderer::fillPolygon(const float* xs, const float* ys, int count, std::uint32_t color) {
    if (!m_helper)
        return;
    m_helper->addPolygon(xs, ys, count);
    m_helper->render(aggColor(color));
}

void AGGRenderer::fillRoundedRect(const Rect& rect, float radius, std::uint32_t color) {
    if (m_helper)
        m_helper->fillRoundedRect(rect, radius, aggColor(color));
}

void AGGRenderer::strokeRoundedRect(const Rect& rect, float radius, float width, std::uint32_t color) {
    if (m_helper)
        m_helper->strokeRoundedRect(rect, radius, width, aggColor(color));
}

void AGGRenderer::setCompositeOperation(int operation) {
    if (m_helper)
        m_helper->setCompositeOperation(operation);
}

// The max keeps sizes below 1 from enlarging the correction. For x = 0.5 the dark result is 0.75,
// for x = 2 it is 1 - 0.25 / 4 = 0.9375.
float strokeGammaForSize(float x, bool dark) {
    return 1.0f + (dark ? -0.25f : 0.25f) / std::max(x * x, 1.0f);
}

} // namespace UI
