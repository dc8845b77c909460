/*
 * Blends one colour into one BGRA pixel by operation number. Numbers 0 to 25 go through a table of
 * functions working on premultiplied values, so the source is premultiplied first; two further
 * operations work on straight alpha and fold the cover into the source alpha before they mix. Any
 * other number leaves the pixel as it was. Nothing is kept between calls.
 */
#include "Canvas/UI/Native/pixels/AGGCompositePixelFormat.h"

#include "Canvas/UI/Native/pixels/PixelBlend.h"

#include <agg_pixfmt_rgba.h>

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

using Color = agg::rgba8;
using Order = agg::order_bgra;
using BlendFunction = void (*)(agg::int8u*, agg::int8u, agg::int8u, agg::int8u, agg::int8u, agg::cover_type);

// Contrast on premultiplied values: each colour channel is pushed away from
// half the destination alpha by the source channel's distance from half the
// source alpha, limited to 0 .. destination alpha. The packaged AGG leaves
// this operation out.
void contrast(agg::int8u* p, agg::int8u r, agg::int8u g, agg::int8u b, agg::int8u a, agg::cover_type cover) {
    std::int64_t s[3] = {r, g, b};
    std::int64_t sa = a;
    // Cover weakens the source before the mix: channel 200 at cover 128 becomes (25600 + 255) >> 8
    // = 100. Full cover skips the step and keeps the exact values.
    if (cover < 255) {
        for (std::int64_t& channel : s)
            channel = (channel * cover + 255) >> 8;
        sa = (sa * cover + 255) >> 8;
    }
    const std::int64_t da = p[Order::A];
    const std::int64_t halfD = da >> 1;
    const std::int64_t halfS = sa >> 1;
    const int slots[3] = {Order::R, Order::G, Order::B};
    for (int i = 0; i < 3; ++i) {
        const std::int64_t d = p[slots[i]];
        // With both alphas 255 the halves are 127: destination 200 and source 191 give 73 * 383 >>
        // 8 = 109, plus 127 = 236, while source 0 gives 127. The clamp keeps the colour within the
        // untouched destination alpha, as premultiplied pixels require.
        const std::int64_t v = (((d - halfD) * ((s[i] - halfS) * 2 + 255)) >> 8) + halfD;
        p[slots[i]] = agg::int8u(std::clamp<std::int64_t>(v, 0, da));
    }
}

template <template <class, class> class Operation>
constexpr BlendFunction aggOperation() {
    return &Operation<Color, Order>::blend_pix;
}

// Indexed by the toolkit's operation numbers 0-25.
constexpr BlendFunction kPremultipliedOperations[26] = {
    aggOperation<agg::comp_op_rgba_clear>(),      aggOperation<agg::comp_op_rgba_src>(),
    aggOperation<agg::comp_op_rgba_dst>(),        aggOperation<agg::comp_op_rgba_src_over>(),
    aggOperation<agg::comp_op_rgba_dst_over>(),   aggOperation<agg::comp_op_rgba_src_in>(),
    aggOperation<agg::comp_op_rgba_dst_in>(),     aggOperation<agg::comp_op_rgba_src_out>(),
    aggOperation<agg::comp_op_rgba_dst_out>(),    aggOperation<agg::comp_op_rgba_src_atop>(),
    aggOperation<agg::comp_op_rgba_dst_atop>(),   aggOperation<agg::comp_op_rgba_xor>(),
    aggOperation<agg::comp_op_rgba_plus>(),       aggOperation<agg::comp_op_rgba_minus>(),
    aggOperation<agg::comp_op_rgba_multiply>(),   aggOperation<agg::comp_op_rgba_screen>(),
    aggOperation<agg::comp_op_rgba_overlay>(),    aggOperation<agg::comp_op_rgba_darken>(),
    aggOperation<agg::comp_op_rgba_lighten>(),    aggOperation<agg::comp_op_rgba_color_dodge>(),
    aggOperation<agg::comp_op_rgba_color_burn>(), aggOperation<agg::comp_op_rgba_hard_light>(),
    aggOperation<agg::comp_op_rgba_soft_light>(), aggOperation<agg::comp_op_rgba_difference>(),
    aggOperation<agg::comp_op_rgba_exclusion>(),  &contrast,
};

// The word holds alpha, red, green and blue from the top byte down, whatever their order in
// memory; store is the inverse.
std::uint32_t toWord(const agg::int8u* p) {
    return std::uint32_t(p[Order::A]) << 24 | std::uint32_t(p[Order::R]) << 16 |
           std::uint32_t(p[Order::G]) << 8 | p[Order::B];
}

void store(agg::int8u* p, std::uint32_t word) {
    p[Order::A] = agg::int8u(word >> 24);
    p[Order::R] = agg::int8u(word >> 16);
    p[Order::G] = agg::int8u(word >> 8);
    p[Order::B] = agg::int8u(word);
}

std::uint32_t scaledAlpha(const Color& c, agg::int8u cover) {
    // Rounded to nearest: alpha 200 at cover 128 is 100.39, so 100.
    return std::uint32_t(std::lround(float(c.a) * float(cover) / 255.0f));
}

std::uint32_t colorWord(const Color& c, std::uint32_t alpha) {
    return alpha << 24 | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
}

void straightSourceOver(agg::int8u* p, const Color& c, agg::int8u cover) {
    const std::uint32_t sa = scaledAlpha(c, cover);
    if (sa == 0)
        return;
    // A clear destination has no colour to mix in and an opaque source hides it, so both cases
    // store the source directly, its colour unscaled because the alpha is straight.
    if (p[Order::A] == 0 || sa == 255) {
        store(p, colorWord(c, sa));
        return;
    }
    store(p, blendStraightAlphaScaled(toWord(p), colorWord(c, sa), sa));
}

void boostedStraightSourceOver(agg::int8u* p, const Color& c, agg::int8u cover) {
    const std::uint32_t u = scaledAlpha(c, cover);
    if (u == 0)
        return;
    const std::uint32_t da = p[Order::A];
    if (da == 0) {
        store(p, colorWord(c, u));
        return;
    }
    // The colour weight is three times the source alpha less the destination alpha, but at least
    // the source alpha: 100 over 50 weighs 250, while over 255 the result 45 is raised to 100.
    const std::uint32_t b = std::uint32_t(std::clamp<int>(int(3 * u) - int(da), int(u), 255));
    const agg::int8u source[3] = {c.r, c.g, c.b};
    const int slots[3] = {Order::R, Order::G, Order::B};
    for (int i = 0; i < 3; ++i)
        p[slots[i]] = agg::int8u((p[slots[i]] * (255 - b) + source[i] * b + 128) >> 8);
    // The larger alpha wins instead of adding up, so repeated strokes of the same alpha do not
    // grow denser.
    p[Order::A] = agg::int8u(std::max(u, da));
}

} // namespace

void AGGCompositePixelFormat::blendPixel(int operation, agg::int8u* p, const color_type& c,
                                         agg::int8u cover) {
    if (operation >= 0 && operation < 26) {
        const auto premultiplied = [&](agg::int8u channel) {
            // Channel 200 at alpha 128 becomes 100. Cover is left out here because it is passed on
            // to the operation.
            return agg::int8u((unsigned(channel) * c.a) >> 8);
        };
        kPremultipliedOperations[operation](p, premultiplied(c.r), premultiplied(c.g), premultiplied(c.b),
                                            c.a, cover);
    } else if (operation == kStraightSourceOver) {
        straightSourceOver(p, c, cover);
    } else if (operation == kBoostedStraightSourceOver) {
        boostedStraightSourceOver(p, c, cover);
    }
}

} // namespace UI
