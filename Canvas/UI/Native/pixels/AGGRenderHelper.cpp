/*
 * Draws anti-aliased circles, lines, dashed polylines, polygons and rounded rectangles into a
 * 32-bit pixel buffer through AGG. A drawing method calls beginShape to empty the rasterizer and
 * set its clip box, builds a path in user units, lets addStroke widen it where needed, and has
 * addDevicePath map it to device pixels; render then sweeps and blends the result.
 * addPolylineStroke and addPolygon stop before that last step, so their caller must call render
 * before starting another shape. The gamma table lives in the rasterizer and outlasts a shape, so
 * methods that take no gamma draw with the one set last.
 */
#include "Canvas/UI/Native/pixels/AGGRenderHelper.h"

#include "Canvas/UI/PixelGeometry.h"

#include <agg_arc.h>
#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_ellipse.h>
#include <agg_gamma_functions.h>
#include <agg_path_storage.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_u.h>

#include <cmath>

// AGG's ellipse leaves the coordinates unset on its closing command, which
// the rasterizer never reads; GCC cannot see that through the inlining.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace UI {

namespace {

constexpr double kPi = 3.14159265358979323846;

agg::path_storage polyline(const float* xs, const float* ys, int count) {
    agg::path_storage path;
    for (int i = 0; i < count; ++i) {
        if (i == 0)
            path.move_to(xs[i], ys[i]);
        else
            path.line_to(xs[i], ys[i]);
    }
    return path;
}

// The rounded rectangle from (left, top) to (right, bottom), corners of
// radius r drawn as counter-clockwise arcs that continue the path.
agg::path_storage roundedRectPath(double left, double top, double right, double bottom, double r) {
    // join_path carries the current contour on with the pen down, where concat_path would start a
    // new contour at each corner. With left 0, top 0 and r 4 the path starts at (0, 4), and the
    // first arc, centred on (4, 4), ends at (4, 0).
    agg::path_storage path;
    path.move_to(left, top + r);
    agg::arc topLeft(left + r, top + r, r, r, -kPi, -kPi / 2, true);
    path.join_path(topLeft);
    path.line_to(right - r, top);
    agg::arc topRight(right - r, top + r, r, r, -kPi / 2, 0.0, true);
    path.join_path(topRight);
    path.line_to(right, bottom - r);
    agg::arc bottomRight(right - r, bottom - r, r, r, 0.0, kPi / 2, true);
    path.join_path(bottomRight);
    path.line_to(left + r, bottom);
    agg::arc bottomLeft(left + r, bottom - r, r, r, kPi / 2, kPi, true);
    path.join_path(bottomLeft);
    path.close_polygon();
    return path;
}

} // namespace

template <class PixelFormat>
AGGRenderHelper<PixelFormat>::AGGRenderHelper(std::uint32_t* pixels, int width, int height, int stride,
                                              float scale, std::shared_ptr<Rasterizer> rasterizer)
    : m_width(width)
    , m_height(height)
    , m_pixelFormat(m_buffer)
    , m_rasterizer(rasterizer ? std::move(rasterizer) : std::make_shared<Rasterizer>())
    , m_scale(scale)
    , m_clip([width, height] { return Rect(0, width - 1, 0, height - 1); })
    , m_origin([] {
        return Point{0, 0};
    }) {
    // m_width and m_height keep the values passed in even when a null buffer is attached, which is
    // why render tests both the sizes and the buffer pointer.
    const bool usable = pixels && width > 0 && height > 0;
    // With a negative stride AGG starts its row 0 at the last row in memory.
    m_buffer.attach(usable ? reinterpret_cast<agg::int8u*>(pixels) : nullptr, usable ? unsigned(width) : 0,
                    usable ? unsigned(height) : 0, stride * 4);
    // Must follow the buffer's attach, because the base renderer takes its own clip box from the
    // size the pixel format reports at this moment.
    m_baseRenderer.attach(m_pixelFormat);
}

template <class PixelFormat>
AGGRenderHelper<PixelFormat>::~AGGRenderHelper() = default;

template <class PixelFormat>
agg::trans_affine AGGRenderHelper<PixelFormat>::userToDevice() const {
    // The origin is added after scaling, so it is in device pixels: at scale 2 with origin (10,
    // 5), user point (3, 4) lands on (16, 13). The provider is asked again for every path, so a
    // moved origin takes effect with the next shape.
    const Point origin = m_origin();
    agg::trans_affine transform;
    transform *= agg::trans_affine_scaling(m_scale, m_scale);
    transform *= agg::trans_affine_translation(origin.x, origin.y);
    return transform;
}

template <class PixelFormat>
void AGGRenderHelper<PixelFormat>::beginShape() {
    // The clip rectangle is inclusive while AGG wants outer edges, hence the + 1.0: a right of 99
    // becomes the edge 100. AGG clips vertices as they are added, so this has to run before any
    // path goes in. The gamma table survives the reset.
    const Rect clip = m_clip();
    m_rasterizer->reset();
    m_rasterizer->clip_box(clip.left, clip.top, double(clip.right) + 1.0, double(clip.bottom) + 1.0);
}

template <class PixelFormat>
void AGGRenderHelper<PixelFormat>::setGamma(float gamma) {
    // Setting a gamma recomputes the rasterizer's whole coverage table, so an unchanged value is
    // skipped. The table is applied during the sweep, so any point before render will do. With
    // gamma 2 a coverage of 128 is drawn as 64.
    if (gamma == m_gamma)
        return;
    m_rasterizer->gamma(agg::gamma_power(gamma));
    m_gamma = gamma;
}

template <class PixelFormat>
template <class VertexSource>
void AGGRenderHelper<PixelFormat>::addDevicePath(VertexSource& shape) {
    // The converter keeps references to the shape and to this local transform; that works because
    // add_path pulls all vertices through before returning.
    agg::trans_affine transform = userToDevice();
    agg::conv_transform<VertexSource> device(shape, transform);
    m_rasterizer->add_path(device);
}

template <class PixelFormat>
template <class VertexSource>
void AGGRenderHelper<PixelFormat>::addStroke(VertexSource& shape, float width, agg::line_join_e join) {
    // Stroking comes before the transform, so the width scales with the shape: width 2 at scale
    // 1.5 gives 3 device pixels.
    agg::conv_stroke<VertexSource> stroke(shape);
    stroke.width(width);
    stroke.line_join(join);
    addDevicePath(stroke);
}

template <class PixelFormat>
void AGGRenderHelper<PixelFormat>::render(const agg::rgba8& color) {
    // The sweep leaves the outline in the rasterizer, so a second call without beginShape blends
    // the same shape again.
    if (m_width <= 0 || m_height <= 0 || !m_buffer.buf())
        return;
    agg::scanline_u8 scanline;
    agg::render_scanlines_aa_solid(*m_rasterizer, scanline, m_baseRenderer, color);
}

template <class PixelFormat>
unsigned AGGRenderHelper<PixelFormat>::circleSteps(float radius) {
    // The step count grows with the square root of the radius: 100 gives 10 + 32 = 42 segments. A
    // negative radius counts as 0 and gives 32.
    return unsigned(roundHalfAway(std::sqrt(std::max(radius, 0.0f)))) + 32;
}

template <class PixelFormat>
typename AGGRenderHelper<PixelFormat>::Dash AGGRenderHelper<PixelFormat>::fittedDash(float length, float dash,
                                                                                     float gap) {
    // Length 25 with dash 4 and gap 2 holds 4.17 periods, rounded to 4; the stretch of 1.0417
    // makes the period 6.25, and four of them fill 25. A line shorter than one period keeps its
    // dash and gap unchanged. The negated test also turns a NaN into one period. The caller must
    // ensure that dash + gap is above zero.
    float periods = length / (dash + gap);
    if (!(periods >= 1.0f))
        periods = 1.0f;
    const float stretch = periods / float(roundHalfAway(periods));
    return Dash{dash * stretch, gap * stretch};
}

template <class PixelFormat>
void AGGRenderHelper<PixelFormat>::fillCircle(float cx, float cy, float radius, const agg::rgba8& color) {
    beginShape();
    agg::ellipse circle(cx, cy, radius, radius, circleSteps(radius));
    addDevicePath(circle);
    render(color);
}

template <class PixelFormat>
void AGGRenderHelper<PixelFormat>::strokeCircle(float cx, float cy, float width, float radius, float gamma,
                                                const agg::rgba8& color) {
    beginShape();
    // The radius is that of the ring's centre line: radius 10 and width 2 cover 9 to 11.
    agg::ellipse circle(cx, cy, radius, radius, circleSteps(radius));
    setGamma(gamma);
    addStroke(circle, width, agg::miter_join);
    render(color);
}

template <class PixelFormat>
void AGGRenderHelper<PixelFormat>::strokeLine(float x1, float y1, float x2, float y2, float width,
                                              const agg::rgba8& color) {
    // The points lie on the centre line. At scale 1 and origin (0, 0), a horizontal line of width
    // 1 at y = 5 spans 4.5 to 5.5 and half covers rows 4 and 5.
    beginShape();
    agg::path_storage path;
    path.move_to(x1, y1);
    path.line_to(x2, y2);
    addStroke(path, width, agg::miter_join);
    render(color);
}

template <class PixelFormat>
void AGGRenderHelper<PixelFormat>::strokeDashedPolyline(const float* xs, const float* ys, int count,
                                                        float width, float dash, float gap, float dashStart,
                                                        float gamma, bool fitPattern,
                                                        const agg::rgba8& color) {
    // A zero period would divide by zero in fittedDash; the negated comparison rejects NaN too.
    if (!xs || !ys || count < 1 || !(dash + gap > 0.0f))
        return;
    beginShape();
    agg::path_storage path = polyline(xs, ys, count);
    if (fitPattern) {
        float length = 0.0f;
        for (int i = 1; i < count; ++i)
            length += std::hypot(xs[i] - xs[i - 1], ys[i] - ys[i - 1]);
        // The length is measured in user units, like dash and gap, so the fit does not depend on
        // the scale. dashStart is passed on unstretched.
        const Dash fitted = fittedDash(length, dash, gap);
        dash = fitted.dash;
        gap = fitted.gap;
    }
    agg::conv_dash<agg::path_storage> dashes(path);
    dashes.add_dash(dash, gap);
    dashes.dash_start(dashStart);
    setGamma(gamma);
    addStroke(dashes, width, agg::miter_join_round);
    render(color);
}

template <class PixelFormat>
void AGGRenderHelper<PixelFormat>::addPolylineStroke(const float* xs, const float* ys, int count, float width,
                                                     float gamma) {
    // Runs before the argument check so that, after bad input, the caller's render finds an empty
    // rasterizer instead of the previous shape.
    beginShape();
    if (!xs || !ys || count < 1)
        return;
    agg::path_storage path = polyline(xs, ys, count);
    setGamma(gamma);
    addStroke(path, width, agg::miter_join_round);
}

template <class PixelFormat>
void AGGRenderHelper<PixelFormat>::addPolygon(const float* xs, const float* ys, int count) {
    beginShape();
    if (!xs || !ys || count < 1)
        return;
    // The path is left open here; AGG's rasterizer closes contours by itself unless its auto-close
    // is turned off.
    agg::path_storage path = polyline(xs, ys, count);
    addDevicePath(path);
}

template <class PixelFormat>
void AGGRenderHelper<PixelFormat>::fillRoundedRect(const Rect& rect, float radius, const agg::rgba8& color) {
    beginShape();
    // Rect is inclusive, so the far edges move out by one pixel: 0 to 9 fills 0 to 10. Converting
    // to double first keeps the addition from overflowing an int.
    agg::path_storage path =
        roundedRectPath(rect.left, rect.top, double(rect.right) + 1.0, double(rect.bottom) + 1.0, radius);
    addDevicePath(path);
    render(color);
}

template <class PixelFormat>
void AGGRenderHelper<PixelFormat>::strokeRoundedRect(const Rect& rect, float radius, float width,
                                                     const agg::rgba8& color) {
    beginShape();
    const double half = width / 2.0;
    const auto edge = [half](int e) {
        return double(e) - half + 0.5;
    };
    // The path is the centre line of the stroke, so its corner radius is smaller by half the
    // width: radius 4 and width 2 give 3 here and 4 at the outer edge.
    agg::path_storage path =
        roundedRectPath(edge(rect.left), edge(rect.top), edge(rect.right), edge(rect.bottom), radius - half);
    addStroke(path, width, agg::miter_join);
    render(color);
}

// The member templates are defined in this source file and the header declares this instantiation
// extern, so another pixel format needs its own line here.
template class AGGRenderHelper<AGGCompositePixelFormat>;

} // namespace UI
