#pragma once

#include "params/UI/Rect.h"

#include "kvbase/util/String.h"
#include "kvbase/util/noncopyable.h"

#include <cstdint>
#include <memory>

namespace UI {

class AGGRenderHelperRGBA;
class DrawContext;
class MemoryDrawContext;

// The anti-aliased painter widgets and the memory draw context make on the
// stack around a few shape calls. Coordinates are the context's logical
// units (floats); colours are 0xAARRGGBB with the alpha in the top byte.
// Bound to a memory draw context, it uses (and on first use creates) the
// AGG helper cached in that context, so the composite operation and gamma
// stay in force for later painters until the context replaces its surface.
// On any other context, or one without pixels, it draws nothing.
//
// Threads: the user-interface thread that paints.
class AGGRenderer : noncopyable {
public:
    AGGRenderer(String name, DrawContext& context);
    ~AGGRenderer();

    const String& name() const { return m_name; }
    bool isBound() const { return m_helper != nullptr; }
    const std::shared_ptr<AGGRenderHelperRGBA>& helper() const { return m_helper; }

    void fillCircle(float cx, float cy, float radius, std::uint32_t color);
    void strokeCircle(float cx, float cy, float width, float radius, std::uint32_t color, float gamma);
    void drawLine(float x1, float y1, float x2, float y2, float width, std::uint32_t color);
    void strokeDashedPolyline(const float* xs, const float* ys, int count, std::uint32_t color, float width,
                              float dash, float gap, float dashStart, float gamma, bool fitPattern);
    void strokePolyline(const float* xs, const float* ys, int count, float width, std::uint32_t color,
                        float gamma);
    void fillPolygon(const float* xs, const float* ys, int count, std::uint32_t color);
    void fillRoundedRect(const Rect& rect, float radius, std::uint32_t color);
    void strokeRoundedRect(const Rect& rect, float radius, float width, std::uint32_t color);
    void setCompositeOperation(int operation);

private:
    void bindDrawContext(MemoryDrawContext& context);

    String m_name;
    std::shared_ptr<AGGRenderHelperRGBA> m_helper;
};

// A gamma exponent for thin strokes: 1 -/+ 0.25 / max(x^2, 1), darkening
// (dark) or lightening them, fading as they grow.
float strokeGammaForSize(float x, bool dark);

} // namespace UI
