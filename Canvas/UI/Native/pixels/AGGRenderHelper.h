#pragma once

#include "Canvas/UI/Native/pixels/AGGCompositePixelFormat.h"

#include "params/UI/Point.h"
#include "params/UI/Rect.h"

#include "kvbase/util/noncopyable.h"

#include <agg_math_stroke.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_rendering_buffer.h>
#include <agg_trans_affine.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace UI {

// The AGG pipeline over one 32-bit pixel buffer: rendering buffer, the
// composite pixel format, base renderer, anti-aliased rasterizer with its
// gamma table, the user-to-device transform (user x scale + origin) and the
// composite operation. Every shape is built in user units, widened there
// when stroked, transformed, clipped to the clip provider's rectangle and
// blended in one solid colour. One helper is cached per memory draw context
// and shared by every painter on it, so the operation and the gamma table
// set through one painter stay for the next.
//
// Used by one thread at a time (the user-interface thread).
template <class PixelFormat>
class AGGRenderHelper : noncopyable {
public:
    using Rasterizer = agg::rasterizer_scanline_aa<>;
    using ClipProvider = std::function<Rect()>;
    using OriginProvider = std::function<Point()>;

    // Over width x height pixels, stride pixels per row (negative: the rows
    // run upwards from the last), at the scale factor; a missing rasterizer
    // is made. The clip defaults to the whole buffer, the origin to (0, 0).
    AGGRenderHelper(std::uint32_t* pixels, int width, int height, int stride, float scale,
                    std::shared_ptr<Rasterizer> rasterizer = {});
    virtual ~AGGRenderHelper();

    void setClipProvider(ClipProvider provider) { m_clip = std::move(provider); }
    void setOriginProvider(OriginProvider provider) { m_origin = std::move(provider); }

    int compositeOperation() const { return m_pixelFormat.compositeOperation(); }
    void setCompositeOperation(int operation) { m_pixelFormat.setCompositeOperation(operation); }
    float gamma() const { return m_gamma; }
    float scaleFactor() const { return m_scale; }
    Rasterizer& rasterizer() { return *m_rasterizer; }
    PixelFormat& pixelFormat() { return m_pixelFormat; }
    agg::renderer_base<PixelFormat>& baseRenderer() { return m_baseRenderer; }

    agg::trans_affine userToDevice() const;
    // Sweeps what the rasterizer holds and blends it in the colour.
    void render(const agg::rgba8& color);

    void fillCircle(float cx, float cy, float radius, const agg::rgba8& color);
    void strokeCircle(float cx, float cy, float width, float radius, float gamma, const agg::rgba8& color);
    void strokeLine(float x1, float y1, float x2, float y2, float width, const agg::rgba8& color);
    void strokeDashedPolyline(const float* xs, const float* ys, int count, float width, float dash, float gap,
                              float dashStart, float gamma, bool fitPattern, const agg::rgba8& color);
    // These two only fill the rasterizer; render draws.
    void addPolylineStroke(const float* xs, const float* ys, int count, float width, float gamma);
    void addPolygon(const float* xs, const float* ys, int count);
    void fillRoundedRect(const Rect& rect, float radius, const agg::rgba8& color);
    void strokeRoundedRect(const Rect& rect, float radius, float width, const agg::rgba8& color);

    // The segments of a circle of this radius: few, enough for the small
    // dots and rings of widgets.
    static unsigned circleSteps(float radius);
    // Dash and gap stretched so that a whole number of periods fills the
    // length (at least one).
    struct Dash {
        float dash, gap;
    };
    static Dash fittedDash(float length, float dash, float gap);

protected:
    // Clip box from the provider, rasterizer emptied.
    void beginShape();
    void setGamma(float gamma);
    // The shape transformed to device pixels into the rasterizer.
    template <class VertexSource>
    void addDevicePath(VertexSource& shape);
    // The shape widened in user units (butt caps), then as above.
    template <class VertexSource>
    void addStroke(VertexSource& shape, float width, agg::line_join_e join);

    int m_width;
    int m_height;
    agg::rendering_buffer m_buffer;
    PixelFormat m_pixelFormat;
    agg::renderer_base<PixelFormat> m_baseRenderer;
    std::shared_ptr<Rasterizer> m_rasterizer;
    float m_gamma = 1.0f;
    float m_scale;
    ClipProvider m_clip;
    OriginProvider m_origin;
};

// The helper over the toolkit's 32-bit BGRA pixels.
class AGGRenderHelperRGBA : public AGGRenderHelper<AGGCompositePixelFormat> {
public:
    using AGGRenderHelper<AGGCompositePixelFormat>::AGGRenderHelper;
};

extern template class AGGRenderHelper<AGGCompositePixelFormat>;

} // namespace UI
