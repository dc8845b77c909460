#pragma once

#include <agg_basics.h>
#include <agg_color_rgba.h>
#include <agg_rendering_buffer.h>

#include <cstdint>

namespace UI {

// AGG pixel format over 32-bit BGRA pixels (0xAARRGGBB words, straight
// alpha) that blends every span pixel with one of the toolkit's composite
// operations:
//   0-25  the SVG-style operations in this order: clear, src, dst, src-over,
//         dst-over, src-in, dst-in, src-out, dst-out, src-atop, dst-atop,
//         xor, plus, minus, multiply, screen, overlay, darken, lighten,
//         colour-dodge, colour-burn, hard-light, soft-light, difference,
//         exclusion, contrast; the source colour is first premultiplied as
//         channel x alpha >> 8;
//   26    straight-alpha source-over;
//   27    straight-alpha source-over with the source weight boosted up to
//         three times its alpha against what the destination already holds;
//   anything else draws nothing.
// The numbers are the toolkit's; they are never handed to AGG's own
// compositing tables, whose numbering differs.
//
// Bound to one rendering buffer; used by one thread at a time.
class AGGCompositePixelFormat {
public:
    using color_type = agg::rgba8;
    using order_type = agg::order_bgra;
    using value_type = agg::int8u;
    using row_data = agg::const_row_info<agg::int8u>;
    enum { pix_width = 4, pix_step = 4 };

    static constexpr int kSourceOver = 3;
    static constexpr int kStraightSourceOver = 26;
    static constexpr int kBoostedStraightSourceOver = 27;

    explicit AGGCompositePixelFormat(agg::rendering_buffer& buffer)
        : m_buffer(&buffer) {}

    unsigned width() const { return m_buffer->width(); }
    unsigned height() const { return m_buffer->height(); }
    int stride() const { return m_buffer->stride(); }

    int compositeOperation() const { return m_operation; }
    void setCompositeOperation(int operation) { m_operation = operation; }

    agg::int8u* pix_ptr(int x, int y) { return m_buffer->row_ptr(y) + x * pix_width; }
    const agg::int8u* pix_ptr(int x, int y) const { return m_buffer->row_ptr(y) + x * pix_width; }
    row_data row(int y) const { return m_buffer->row(y); }

    color_type pixel(int x, int y) const {
        const agg::int8u* p = pix_ptr(x, y);
        return color_type(p[order_type::R], p[order_type::G], p[order_type::B], p[order_type::A]);
    }

    void blend_pixel(int x, int y, const color_type& c, agg::int8u cover) {
        blendPixel(m_operation, pix_ptr(x, y), c, cover);
    }
    void blend_hline(int x, int y, unsigned len, const color_type& c, agg::int8u cover) {
        agg::int8u* p = pix_ptr(x, y);
        for (unsigned i = 0; i < len; ++i, p += pix_width)
            blendPixel(m_operation, p, c, cover);
    }
    void blend_vline(int x, int y, unsigned len, const color_type& c, agg::int8u cover) {
        for (unsigned i = 0; i < len; ++i)
            blendPixel(m_operation, pix_ptr(x, y + int(i)), c, cover);
    }
    void blend_solid_hspan(int x, int y, unsigned len, const color_type& c, const agg::int8u* covers) {
        agg::int8u* p = pix_ptr(x, y);
        for (unsigned i = 0; i < len; ++i, p += pix_width)
            blendPixel(m_operation, p, c, covers[i]);
    }
    void blend_solid_vspan(int x, int y, unsigned len, const color_type& c, const agg::int8u* covers) {
        for (unsigned i = 0; i < len; ++i)
            blendPixel(m_operation, pix_ptr(x, y + int(i)), c, covers[i]);
    }

    // One pixel (bytes B, G, R, A) under a colour (straight alpha) and a
    // coverage, by the numbered operation.
    static void blendPixel(int operation, agg::int8u* p, const color_type& c, agg::int8u cover);

private:
    agg::rendering_buffer* m_buffer;
    int m_operation = kSourceOver;
};

} // namespace UI
