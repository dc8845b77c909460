/*
 * Draws shapes into 32-bit pixel buffers and copies pixel rectangles between them. Shapes are cut
 * to the clip alone, as they get no buffer height, so the clip must lie inside the buffer. Rounded
 * rectangles and axis-parallel lines break into spans that end in fillRect, while curved edges are
 * blended pixel by pixel. Copies are first cut by clipCopy, which keeps source and destination
 * paired; runKernel then picks one rule for the call and applies it row by row. Only the dithered
 * copy has a pixel loop of its own.
 */
#include "Canvas/UI/Native/pixels/PixelOps.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/pixels/DIBSection.h"
#include "Canvas/UI/Native/pixels/PixelBlend.h"
#include "Canvas/UI/PixelGeometry.h"
#include "kvbase/util/PixelArithmetic.h"
#include "kvbase/util/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace UI::PixelOps {

namespace {

// The row offset is formed in 64 bits because y * stride can pass the int range. The coordinates
// are not tested here; callers cut them to the clip first.
std::uint32_t* at(std::uint32_t* buffer, int stride, int x, int y) {
    return buffer + std::int64_t(y) * stride + x;
}

// Edges are inclusive. The coordinates are 64-bit so that a point far outside the int range is
// compared as it is, before anyone narrows it.
bool contains(const Rect& r, std::int64_t x, std::int64_t y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// How far each side of rect reaches past the clip (0 when it does not).
struct Overhang {
    int left, right, top, bottom;
};

// A rect starting at column 4 under a clip starting at 10 has a left overhang of 6; a rect
// starting at 12 would give -2, which is clamped to 0. The differences are taken in 64 bits
// because two int edges can lie further apart than an int holds.
Overhang overhang(const Rect& rect, const Rect& clip) {
    const auto past = [](std::int64_t amount) {
        return int(std::clamp<std::int64_t>(amount, 0, INT32_MAX));
    };
    return Overhang{past(std::int64_t(clip.left) - rect.left), past(std::int64_t(rect.right) - clip.right),
                    past(std::int64_t(clip.top) - rect.top), past(std::int64_t(rect.bottom) - clip.bottom)};
}

// The colour with the alpha argument in its alpha byte, for the
// straight-alpha blends of anti-aliased edges.
std::uint32_t withAlpha(std::uint32_t color, std::uint32_t alpha) {
    return (alpha << 24) | (color & 0x00FFFFFFu);
}

void blendPixel(std::uint32_t* buffer, int stride, const Rect& clip, std::int64_t x, std::int64_t y,
                std::uint32_t color, float opacity) {
    // The clip test comes before the casts to int: a corner of a large shape can have coordinates
    // that would wrap into the clip if they were narrowed first.
    if (!contains(clip, x, y))
        return;
    std::uint32_t* p = at(buffer, stride, int(x), int(y));
    *p = blendStraightAlpha(*p, color, opacity);
}

// Fills the inclusive span between two coordinates in either order.
void fillSpan(std::uint32_t* buffer, int stride, const Rect& clip, std::int64_t x0, std::int64_t x1,
              std::int64_t y0, std::int64_t y1, std::uint32_t color, std::uint8_t alpha) {
    // Corner code walks outward with a step of -1 or 1, so the ends may arrive in descending
    // order. The reordering also means that a caller cannot express an empty span by crossed ends;
    // it has to skip the call.
    fillRect(buffer, stride, clip,
             Rect(saturatedInt(std::min(x0, x1)), saturatedInt(std::max(x0, x1)),
                  saturatedInt(std::min(y0, y1)), saturatedInt(std::max(y0, y1))),
             color, alpha);
}

// Stores one colour in n pixels, four per SSE2 store once aligned.
void fillRow(std::uint32_t* p, std::int64_t n, std::uint32_t color) {
    std::int64_t i = 0;
#if defined(__SSE2__)
    // The aligned store needs a 16-byte boundary, so up to three pixels are stored singly first.
    for (; i < n && (reinterpret_cast<std::uintptr_t>(p + i) & 15u) != 0; ++i)
        p[i] = color;
    const __m128i four = _mm_set1_epi32(static_cast<int>(color));
    // Eight pixels a round leave at most seven for the loop below. Without SSE2, i is still 0
    // there and that loop stores the full row.
    for (; i + 8 <= n; i += 8) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p + i), four);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + i + 4), four);
    }
#endif
    for (; i < n; ++i)
        p[i] = color;
}

// ---- blit kernels ----

enum class RowMode { BlendBySource, Copy, BlendScaled };

// The blend flag counts only at alpha 255. Below that the source's alpha byte is always scaled and
// used, even with blend off, so a source pixel with alpha byte 0 then leaves the destination as it
// was, and a constant alpha of 0 draws nothing.
RowMode rowMode(bool blend, std::uint8_t alpha) {
    if (alpha == 255)
        return blend ? RowMode::BlendBySource : RowMode::Copy;
    return RowMode::BlendScaled;
}

// An own alpha of 128 under a constant alpha of 128 becomes 128 * 0.00392157 * 128 = 64.25, so 64.
// Copy has no case here and would be treated as BlendScaled; runKernel handles such rows before it
// gets this far.
std::uint32_t blendOne(std::uint32_t d, std::uint32_t s, RowMode mode, std::uint32_t alpha) {
    const std::uint32_t sa = s >> 24;
    return blendColors(d, s, mode == RowMode::BlendBySource ? sa : effectiveAlpha(sa, alpha));
}

void blendRowReference(const std::uint32_t* s, std::uint32_t* d, std::int64_t n, RowMode mode,
                       std::uint32_t alpha) {
    for (std::int64_t i = 0; i < n; ++i)
        d[i] = blendOne(d[i], s[i], mode, alpha);
}

#if defined(__SSE2__)
// Four blendColors at once with per-pixel alphas a (32-bit lanes, 0..255).
// Red and blue sit in the two 16-bit halves of each pixel, green in the low
// half after a shift: the scalar lanes, so the sums and shifts are the same.
inline __m128i blendFour(__m128i d, __m128i s, __m128i a) {
    const __m128i maskRB = _mm_set1_epi32(0x00FF00FF);
    const __m128i maskByte = _mm_set1_epi32(0xFF);
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i c128 = _mm_set1_epi16(128);
    // The alpha is doubled into both 16-bit halves so that red and blue each meet their own copy
    // in the 16-bit multiplications.
    const __m128i a16 = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    const __m128i inverse = _mm_sub_epi16(c255, a16);
    __m128i rb = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(d, maskRB), inverse),
                               _mm_mullo_epi16(_mm_and_si128(s, maskRB), a16));
    // The largest sum is 255 * 255 + 128 = 65,153, which fits an unsigned 16-bit lane. The shift
    // must therefore be the logical one; an arithmetic shift would read large sums as negative.
    rb = _mm_srli_epi16(_mm_add_epi16(rb, c128), 8);
    __m128i g = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(d, 8), maskByte), inverse),
                              _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(s, 8), maskByte), a16));
    g = _mm_srli_epi16(_mm_add_epi16(g, c128), 8);
    const __m128i blended = _mm_or_si128(_mm_or_si128(rb, _mm_slli_epi32(_mm_and_si128(g, maskByte), 8)),
                                         _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    // The formula alone is not exact at the ends: white at alpha 255 would come out as 65,153 >> 8
    // = 254, and the alpha byte would be forced to 255. The masks therefore take s or d unchanged,
    // as blendColors does with its early returns.
    const __m128i full = _mm_cmpeq_epi32(a, _mm_set1_epi32(255));
    const __m128i none = _mm_cmpeq_epi32(a, _mm_setzero_si128());
    __m128i result = _mm_or_si128(_mm_and_si128(full, s), _mm_andnot_si128(full, blended));
    return _mm_or_si128(_mm_and_si128(none, d), _mm_andnot_si128(none, result));
}

// The alphas of four source pixels as the row mode wants them: their own,
// or rint(own x 0.00392157 x alpha) in single precision, the product taken
// in the scalar order (the default rounding mode is to nearest even).
inline __m128i alphasOf(__m128i s, RowMode mode, __m128 alpha) {
    const __m128i own = _mm_srli_epi32(s, 24);
    if (mode == RowMode::BlendBySource)
        return own;
    const __m128 scaled = _mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(own), _mm_set1_ps(0.00392157f)), alpha);
    return _mm_cvtps_epi32(scaled);
}

void blendRowVector(const std::uint32_t* s, std::uint32_t* d, std::int64_t n, RowMode mode,
                    std::uint32_t alpha) {
    std::int64_t i = 0;
    // The destination is both loaded and stored with aligned instructions, so d decides where the
    // vector part begins. The source may have another alignment and is read with unaligned loads.
    while (i < n && (reinterpret_cast<std::uintptr_t>(d + i) & 15u) != 0) {
        d[i] = blendOne(d[i], s[i], mode, alpha);
        ++i;
    }
    const __m128 alphaVector = _mm_set1_ps(float(alpha));
    // Up to fifteen pixels remain for the scalar loop. Because blendOne and blendFour agree, the
    // result of a row does not depend on where its address makes the split.
    for (; i + 16 <= n; i += 16) {
        for (int k = 0; k < 16; k += 4) {
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + k));
            auto* dp = reinterpret_cast<__m128i*>(d + i + k);
            _mm_store_si128(dp, blendFour(_mm_load_si128(dp), sv, alphasOf(sv, mode, alphaVector)));
        }
    }
    for (; i < n; ++i)
        d[i] = blendOne(d[i], s[i], mode, alpha);
}
#endif

// A copy of the source rectangle to the point (the destination rectangle has
// the source's size) cut to both buffers and the clip, both sides kept
// aligned.
struct ClippedCopy {
    Rect source;
    Point destination;
    bool empty;
};

ClippedCopy clipCopy(Rect source, Point point, Size sourceSize, Size destinationSize,
                     const std::optional<Rect>& clip) {
    // The destination gets the size of the uncut source, less one for the inclusive edge: source
    // columns 0 to 9 placed at x 5 reach 14. Equal sizes are what clipBlitRects relies on to keep
    // the pixels paired.
    Rect destination(point.x, saturatedInt(std::int64_t(point.x) + source.width() - 1), point.y,
                     saturatedInt(std::int64_t(point.y) + source.height() - 1));
    clipBlitRects(source, destination, sourceSize, destinationSize, clip);
    return ClippedCopy{source, Point{destination.left, destination.top},
                       source.isEmpty() || destination.isEmpty()};
}

// Vector and Reference give the same pixels by different routes. Layer follows another rule,
// blendCoveragePixel, but only with blend on at alpha 255; in its other cases it copies or uses
// the scalar blend.
enum class KernelKind { Vector, Reference, Layer };

void runKernel(KernelKind kind, bool blend, const std::uint32_t* source, int sourceStride, int sourceHeight,
               const Rect& sourceRect, std::uint32_t* destination, int destinationStride,
               int destinationHeight, Point destinationPoint, std::uint8_t alpha) {
    // blitKernel and its reference variant come here without passing copyBetween, so the pointers
    // are tested again.
    if (!source || !destination)
        return;
    // The kernel's buffers are stride x height: it clamps at every edge.
    const ClippedCopy r = clipCopy(sourceRect, destinationPoint, Size{sourceStride, sourceHeight},
                                   Size{destinationStride, destinationHeight}, std::nullopt);
    if (r.empty)
        return;
    const RowMode mode = rowMode(blend, alpha);
    const std::int64_t width = r.source.width();
    for (int y = 0; y < r.source.height(); ++y) {
        const std::uint32_t* s = source + std::int64_t(r.source.top + y) * sourceStride + r.source.left;
        std::uint32_t* d =
            destination + std::int64_t(r.destination.y + y) * destinationStride + r.destination.x;
        if (mode == RowMode::Copy) {
            // The two rows must not overlap, which memcpy demands. The blending loops also read
            // source pixels after writing earlier destination pixels.
            std::memcpy(d, s, std::size_t(width) * sizeof(std::uint32_t));
            continue;
        }
        // The source's alpha byte serves as the coverage. A source alpha of 128 thus replaces the
        // colour outright, where the other kinds would mix the two about evenly.
        if (kind == KernelKind::Layer && mode == RowMode::BlendBySource) {
            for (std::int64_t i = 0; i < width; ++i)
                d[i] = blendCoveragePixel(d[i], s[i], s[i] >> 24);
            continue;
        }
#if defined(__SSE2__)
        if (kind == KernelKind::Vector) {
            blendRowVector(s, d, width, mode, alpha);
            continue;
        }
#endif
        // The Vector kind also arrives here in builds without SSE2.
        blendRowReference(s, d, width, mode, alpha);
    }
}

void copyBetween(KernelKind kind, bool blend, const std::uint32_t* source, int sourceStride, Size sourceSize,
                 const Rect& sourceRect, std::uint32_t* destination, int destinationStride,
                 Size destinationSize, Point point, std::uint8_t alpha, const std::optional<Rect>& clip) {
    // A section without pixels hands in a null pointer, which turns the copy into a no-op.
    if (!source || !destination)
        return;
    // This cut uses the true bitmap sizes. runKernel knows the stride but not the width, so it
    // could not keep out padding columns when a stride is wider than its bitmap.
    const ClippedCopy c = clipCopy(sourceRect, point, sourceSize, destinationSize, clip);
    if (c.empty)
        return;
    runKernel(kind, blend, source, sourceStride, sourceSize.height, c.source, destination, destinationStride,
              destinationSize.height, c.destination, alpha);
}

void copySections(KernelKind kind, const Native::DIBSection& source, Point sourcePosition, Size size,
                  Native::DIBSection& destination, Point point, bool blend, std::uint8_t alpha,
                  const std::optional<Rect>& clip) {
    // Position and size become inclusive edges: position 3 with width 4 covers columns 3 to 6. The
    // sums are taken in 64 bits so that a position near the int limit does not overflow.
    const Rect sourceRect(sourcePosition.x, saturatedInt(std::int64_t(sourcePosition.x) + size.width - 1),
                          sourcePosition.y, saturatedInt(std::int64_t(sourcePosition.y) + size.height - 1));
    copyBetween(kind, blend, source.pixels(), source.stride(), source.size(), sourceRect,
                destination.pixels(), destination.stride(), destination.size(), point, alpha, clip);
}

// Half-open corner geometry of the band: pixel k outward from the vertical
// centre line and j outward from the horizontal one.
struct Corner {
    // The base is the pixel of the corner square nearest the middle of the rectangle, and the step
    // of -1 or 1 leads from it towards the outside. One loop can so serve all four corners.
    std::int64_t columnBase;
    int columnStep;
    std::int64_t rowBase;
    int rowStep;
};

} // namespace

// Takes the destination weight from the caller, where blendColors uses 255 - a. The weights may
// sum to 256 at most: 255 * 256 + 128 = 65,408 still fits its 16-bit lane, while a sum of 257
// could carry from blue into red.
std::uint32_t blendColorsFrame(std::uint32_t d, std::uint32_t s, std::uint32_t a,
                               std::uint32_t destinationWeight) noexcept {
    if (a >= 255)
        return s;
    if (a == 0)
        return d;
    const std::uint32_t redBlue =
        (((d & 0x00FF00FFu) * destinationWeight + (s & 0x00FF00FFu) * a + 0x00800080u) >> 8) & 0x00FF00FFu;
    const std::uint32_t green =
        (((d & 0x0000FF00u) * destinationWeight + (s & 0x0000FF00u) * a + 0x00008000u) >> 8) & 0x0000FF00u;
    return 0xFF000000u | redBlue | green;
}

std::uint32_t blendColorsDithered(std::uint32_t d, std::uint32_t s, std::uint32_t a,
                                  Util::Random& random) noexcept {
    // Opaque and fully transparent pixels return without drawing a random number, so the noise a
    // pixel gets depends on how many translucent pixels came before it.
    if (a >= 255)
        return s;
    if (a == 0)
        return d;
    const int r1 = int(random.next());
    const int r2 = int(random.next());
    // A signed 8-bit offset; the one draw that would round to +128 stays at 127.
    const int offset = std::clamp(int(std::nearbyint(float(r1 - r2) * 128.0f * random.scale())), -128, 127);
    std::uint32_t result = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        // offset + 128 lies in 0..255, less than one step of the shift, so the noise only decides
        // between rounding down and up. With d 100, s 101 and a 128 the products sum to 25,628;
        // the channel becomes 101 from offset 100 on and 100 below. All three channels share the
        // offset.
        const int sum = int(((d >> shift) & 0xFFu) * (255 - a) + ((s >> shift) & 0xFFu) * a) + offset + 128;
        result |= std::uint32_t(std::clamp(sum >> 8, 0, 255)) << shift;
    }
    return result;
}

void fillRect(std::uint32_t* buffer, int stride, const Rect& clip, const Rect& rect, std::uint32_t color,
              std::uint8_t alpha) noexcept {
    // Full alpha is a plain store; in the formula below keep would be 1, not 0.
    if (alpha == 255) {
        fillRectOpaque(buffer, stride, clip, rect, color);
        return;
    }
    const Rect r = rect.intersected(clip);
    if (r.width() <= 0 || r.height() <= 0)
        return;
    std::uint32_t* origin = at(buffer, stride, r.left, r.top);
    // Alpha 64 keeps 192 parts. Alpha 0 needs its own case because 256 does not fit a byte and
    // would wrap to 0, the opposite of keeping everything.
    const std::uint8_t keep = alpha == 0 ? 255 : std::uint8_t(256 - alpha);
    Util::multiplyColorConstant(keep, origin, stride, int(r.width()), int(r.height()));
    // The colour is multiplied by alpha in advance, rounding down: a channel of 200 at alpha 128
    // adds 25,600 / 255 = 100.
    const auto part = [&](int shift) {
        return std::uint8_t(((color >> shift) & 0xFFu) * alpha / 255u);
    };
    // The scaling has to come first, or the added colour would be scaled too. The fourth value is
    // the alpha argument; the colour's own alpha byte plays no part here, whereas fillRectOpaque
    // stores it as given.
    Util::addColorConstant({part(0), part(8), part(16), alpha}, origin, stride, int(r.width()),
                           int(r.height()));
}

void fillRectOpaque(std::uint32_t* buffer, int stride, const Rect& clip, const Rect& rect,
                    std::uint32_t color) noexcept {
    const Rect r = rect.intersected(clip);
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // A single column, such as the side of a frame, gains nothing from fillRow's alignment and
    // vector set-up for each row.
    if (r.width() == 1) {
        for (int y = r.top; y <= r.bottom; ++y)
            *at(buffer, stride, r.left, y) = color;
        return;
    }
    for (int y = r.top; y <= r.bottom; ++y)
        fillRow(at(buffer, stride, r.left, y), r.width(), color);
}

void frameRect(std::uint32_t* buffer, int stride, const Rect& clip, const Rect& rect, std::uint32_t color,
               std::uint8_t alpha) noexcept {
    const Rect r = rect.intersected(clip);
    if (r.isEmpty())
        return;
    // A side is drawn only when the rectangle's own edge is inside the clip. If columns 0 to 20
    // are clipped to start at 5, column 5 is interior and gets no left line.
    const bool top = rect.top >= clip.top;
    // A rectangle one row high has one row: it is not blended twice.
    const bool bottom = rect.bottom <= clip.bottom && !(top && r.bottom == r.top);
    const bool left = rect.left >= clip.left;
    const bool right = rect.right <= clip.right && !(left && r.right == r.left);
    if (alpha == 255) {
        // Opaque sides may cross at the corners, since storing the same colour twice changes
        // nothing. The translucent path below has to avoid that.
        if (top)
            fillRectOpaque(buffer, stride, r, Rect(r.left, r.right, r.top, r.top), color);
        if (bottom)
            fillRectOpaque(buffer, stride, r, Rect(r.left, r.right, r.bottom, r.bottom), color);
        if (left)
            fillRectOpaque(buffer, stride, r, Rect(r.left, r.left, r.top, r.bottom), color);
        if (right)
            fillRectOpaque(buffer, stride, r, Rect(r.right, r.right, r.top, r.bottom), color);
        return;
    }
    // The weights sum to 256, so a pixel that already has the frame's colour keeps its value. For
    // alpha 0 the mask gives 0, but blendColorsFrame then returns d before using the weight.
    const std::uint32_t weight = (256u - alpha) & 0xFFu;
    const auto blendRow = [&](int y) {
        std::uint32_t* p = at(buffer, stride, r.left, y);
        for (std::int64_t x = 0; x < r.width(); ++x)
            p[x] = blendColorsFrame(p[x], color, alpha, weight);
    };
    if (top)
        blendRow(r.top);
    if (bottom)
        blendRow(r.bottom);
    // The columns leave out the corners the rows already blended.
    const int first = top ? r.top + 1 : r.top;
    // With rows 5 and 6 both blended, first is 6 and last is 5, so the columns draw nothing.
    const int last = bottom ? r.bottom - 1 : r.bottom;
    const auto blendColumn = [&](int x) {
        for (int y = first; y <= last; ++y) {
            std::uint32_t* p = at(buffer, stride, x, y);
            *p = blendColorsFrame(*p, color, alpha, weight);
        }
    };
    if (left)
        blendColumn(r.left);
    if (right)
        blendColumn(r.right);
}

void roundRect(std::uint32_t* buffer, int stride, const Rect& clip, const Rect& rect, int radius, bool fill,
               std::uint32_t color, std::uint8_t alpha) noexcept {
    roundRectBand(buffer, stride, clip, rect, radius, color, alpha);
    if (fill) {
        const std::int64_t r = radius;
        // For columns 0 to 99 and radius 10 the band covers 0 to 9 and 90 to 99, and this span
        // fills 10 to 89, so translucent colour is not blended twice where they meet. With radius
        // 0 the band draws nothing and the span is the full rectangle.
        fillSpan(buffer, stride, clip, rect.left + r, rect.right - r, rect.top + r, rect.bottom - r, color,
                 alpha);
    }
}

// Draws a border as thick as the radius, with rounded outer corners, from straight strips and four
// quarter discs. Positions come from the uncut rectangle, so clipping hides part of the shape
// without moving or reshaping it.
void roundRectBand(std::uint32_t* buffer, int stride, const Rect& clip, const Rect& rect, int radius,
                   std::uint32_t color, std::uint8_t alpha) noexcept {
    const Rect R = rect.intersected(clip);
    if (R.isEmpty() || radius <= 0)
        return;
    const Overhang cut = overhang(rect, clip);
    const std::int64_t r = radius;
    // What the clip takes off comes out of the band: radius 10 with 4 columns cut off on the left
    // leaves 6. At a cut of 10 or more nothing is left and that strip is skipped.
    const std::int64_t bandLeft = std::max<std::int64_t>(0, r - cut.left);
    const std::int64_t bandRight = std::max<std::int64_t>(0, r - cut.right);
    const std::int64_t bandTop = std::max<std::int64_t>(0, r - cut.top);
    const std::int64_t bandBottom = std::max<std::int64_t>(0, r - cut.bottom);

    // Side bands between the corner squares.
    if (bandTop + bandBottom < R.height()) {
        // The strips stop where the corner squares begin, because the discs below paint those
        // squares. Uncut rows 0 to 99 with radius 10 give 10 to 89.
        const std::int64_t top = R.top + bandTop, bottom = R.bottom - bandBottom;
        if (bandLeft > 0)
            fillSpan(buffer, stride, R, R.left, R.left + bandLeft - 1, top, bottom, color, alpha);
        if (bandRight > 0)
            fillSpan(buffer, stride, R, R.right - bandRight + 1, R.right, top, bottom, color, alpha);
    }
    if (bandLeft + bandRight < R.width()) {
        const std::int64_t left = R.left + bandLeft, right = R.right - bandRight;
        if (bandTop > 0)
            fillSpan(buffer, stride, R, left, right, R.top, R.top + bandTop - 1, color, alpha);
        if (bandBottom > 0)
            fillSpan(buffer, stride, R, left, right, R.bottom - bandBottom + 1, R.bottom, color, alpha);
    }

    // Quarter discs whose centres are the squares' inner corners; the rows
    // near the centre line and the columns near the other one cover each
    // disc once.
    const Corner corners[4] = {
        {rect.left + r - 1, -1, rect.top + r - 1, -1},
        {std::int64_t(rect.right) + 1 - r, 1, rect.top + r - 1, -1},
        {rect.left + r - 1, -1, std::int64_t(rect.bottom) + 1 - r, 1},
        {std::int64_t(rect.right) + 1 - r, 1, std::int64_t(rect.bottom) + 1 - r, 1},
    };
    // blendPixel multiplies this alpha by the edge's coverage: alpha 128 at fraction 0.5 blends
    // with 64.
    const std::uint32_t edgeColor = withAlpha(color, alpha);
    // Rows below m and columns below m together reach the full disc, because the part beyond m in
    // both directions lies outside it. For radius 10, m is 8, and the point (8, 8) is already 11.3
    // from the centre.
    const std::int64_t m = std::int64_t(std::ceil(0.75f * float(r)));
    for (std::int64_t j = 0; j < m; ++j) {
        const float half = float(j) + 0.5f;
        // The disc's half width at the middle of row j. Radius 10 and row 0 give 9.987: nine full
        // pixels and a tenth at opacity 0.987.
        const float K = std::sqrt(float(r) * float(r) - half * half);
        const std::int64_t whole = std::int64_t(std::floor(K));
        const float fraction = K - float(whole);
        for (const Corner& c : corners) {
            const std::int64_t y = c.rowBase + c.rowStep * j;
            // With whole at 0 the ends would be crossed, and fillSpan would reorder them and paint
            // two pixels instead of none.
            if (whole > 0)
                fillSpan(buffer, stride, R, c.columnBase, c.columnBase + c.columnStep * (whole - 1), y, y,
                         color, alpha);
            blendPixel(buffer, stride, R, c.columnBase + c.columnStep * whole, y, edgeColor, fraction);
            // By symmetry the same width is the height of column j. Only its part from row m
            // outward is still unpainted; a column that ends before row m has been covered by the
            // rows.
            if (whole >= m) {
                const std::int64_t x = c.columnBase + c.columnStep * j;
                // At whole == m just the soft edge pixel remains. The test keeps crossed ends away
                // from fillSpan, as above.
                if (whole > m)
                    fillSpan(buffer, stride, R, x, x, c.rowBase + c.rowStep * m,
                             c.rowBase + c.rowStep * (whole - 1), color, alpha);
                blendPixel(buffer, stride, R, x, c.rowBase + c.rowStep * whole, edgeColor, fraction);
            }
        }
    }
}

void roundRectOutline(std::uint32_t* buffer, int stride, const Rect& clip, const Rect& rect, int radius,
                      int thickness, std::uint32_t color, std::uint8_t alpha) noexcept {
    const Rect R = rect.intersected(clip);
    if (R.width() <= 0 || R.height() <= 0 || radius == 0)
        return;
    const Overhang cut = overhang(rect, clip);
    const std::int64_t r = radius;
    const std::int64_t t = thickness;
    const std::int64_t extentLeft = std::max<std::int64_t>(0, r - cut.left);
    const std::int64_t extentRight = std::max<std::int64_t>(0, r - cut.right);
    const std::int64_t extentTop = std::max<std::int64_t>(0, r - cut.top);
    const std::int64_t extentBottom = std::max<std::int64_t>(0, r - cut.bottom);

    if (extentTop + extentBottom < R.height()) {
        const std::int64_t top = R.top + extentTop, bottom = R.bottom - extentBottom;
        // Only the thickness that the clip leaves is drawn: 3 with one column cut off gives 2
        // columns.
        if (t > cut.left)
            fillSpan(buffer, stride, R, R.left, R.left + (t - cut.left) - 1, top, bottom, color, alpha);
        if (t > cut.right)
            fillSpan(buffer, stride, R, R.right - (t - cut.right) + 1, R.right, top, bottom, color, alpha);
    }
    if (extentLeft + extentRight < R.width()) {
        const std::int64_t left = R.left + extentLeft, right = R.right - extentRight;
        if (t > cut.top)
            fillSpan(buffer, stride, R, left, right, R.top, R.top + (t - cut.top) - 1, color, alpha);
        if (t > cut.bottom)
            fillSpan(buffer, stride, R, left, right, R.bottom - (t - cut.bottom) + 1, R.bottom, color, alpha);
    }
    // Only a negative radius returns here. Its extents were 0, so the sides above ran their full
    // length, and there is no arc to add.
    if (r <= 0)
        return;

    // Wu's anti-aliased circle: at each step along the minor axis the arc
    // lies between two pixels of the major axis, weighted by the fraction.
    struct Centre {
        std::int64_t x, y;
        int sx, sy;
    };
    // The centres are pixels, not pixel corners: a step of r to the left of the first one lands on
    // rect.left itself, the outermost column of the straight side.
    const Centre centres[4] = {{rect.left + r, rect.top + r, -1, -1},
                               {rect.right - r, rect.top + r, 1, -1},
                               {rect.left + r, rect.bottom - r, -1, 1},
                               {rect.right - r, rect.bottom - r, 1, 1}};
    const std::uint32_t edgeColor = withAlpha(color, alpha);
    // Each step is mirrored into both halves of all four corners by swapping major and minor, so
    // the loop has to walk only one eighth of the circle.
    const auto plot = [&](std::int64_t major, std::int64_t minor, float opacity) {
        for (const Centre& c : centres) {
            blendPixel(buffer, stride, R, c.x + c.sx * major, c.y + c.sy * minor, edgeColor, opacity);
            blendPixel(buffer, stride, R, c.x + c.sx * minor, c.y + c.sy * major, edgeColor, opacity);
        }
    };
    std::int64_t F = r;
    int previous = 0;
    for (std::int64_t g = 0;; ++g) {
        const float x = std::sqrt(float(r) * float(r) - float(g) * float(g));
        // J is the distance from x up to the next whole number, in steps of 1/255. Radius 10 at g
        // = 1 gives x = 9.95 and J = 13, so pixel 9 gets 13/255 and pixel 10 the other 242/255.
        const int J = int(std::floor((std::ceil(x) - x) * 255.0f + 0.5f));
        // J grows while x falls between two whole numbers and drops when x passes one, which is
        // the sign to move inward. For radius 10, J goes from 213 at g = 4 to 87 at g = 5, and F
        // from 10 to 9.
        if (J < previous)
            --F;
        previous = J;
        if (J > 0)
            plot(F - 1, g, float(J) / 255.0f);
        if (J <= 254)
            plot(F, g, float(255 - J) / 255.0f);
        // Past the diagonal the swapped plots have drawn the arc already. For radius 10 the last
        // step is g = 7, with F at 8.
        if (g + 1 >= F)
            break;
    }
}

void drawLine(std::uint32_t* buffer, int stride, const Rect& clip, int x0, int y0, int x1, int y1,
              std::uint32_t color, std::uint8_t alpha) noexcept {
    // Lines along an axis become one span and take fillRect's arithmetic; the slanted ones below
    // use blendColors for each pixel.
    if (y0 == y1) {
        fillSpan(buffer, stride, clip, x0, x1, y0, y0, color, alpha);
        return;
    }
    if (x0 == x1) {
        fillSpan(buffer, stride, clip, x0, x0, y0, y1, color, alpha);
        return;
    }
    const std::int64_t dx = std::abs(std::int64_t(x1) - x0);
    const std::int64_t dy = std::abs(std::int64_t(y1) - y0);
    const std::int64_t n = std::max(dx, dy);
    const int stepX = x1 > x0 ? 1 : -1;
    const int stepY = y1 > y0 ? 1 : -1;
    // Starting at half of n centres the steps of the shorter axis. From (0, 0) to (4, 2) the rows
    // are 0, 1, 1, 2, 2. The longer axis adds n each time and so moves at every step.
    std::int64_t sumX = n / 2, sumY = n / 2;
    std::int64_t x = x0, y = y0;
    for (std::int64_t i = 0; i <= n; ++i) {
        // Pixels outside the clip are skipped, but the walk still starts at the true end point, so
        // clipping never changes which pixels the line passes through.
        if (contains(clip, x, y)) {
            std::uint32_t* p = at(buffer, stride, int(x), int(y));
            *p = blendColors(*p, color, alpha);
        }
        sumY += dy;
        sumX += dx;
        if (sumY >= n) {
            y += stepY;
            sumY -= n;
        }
        if (sumX >= n) {
            x += stepX;
            sumX -= n;
        }
    }
}

void clipBlitRects(Rect& source, Rect& destination, Size sourceSize, Size destinationSize,
                   const std::optional<Rect>& clip) noexcept {
    const Rect clippedSource = source.intersected(Rect(0, sourceSize.width - 1, 0, sourceSize.height - 1));
    const auto moved = [](int edge, std::int64_t by) {
        return saturatedInt(std::int64_t(edge) + by);
    };
    // Each destination edge moves by as much as the clip moved its source edge. Source columns -3
    // to 6 onto 10 to 19 become 0 to 6 onto 13 to 19.
    Rect d(moved(destination.left, std::int64_t(clippedSource.left) - source.left),
           moved(destination.right, std::int64_t(clippedSource.right) - source.right),
           moved(destination.top, std::int64_t(clippedSource.top) - source.top),
           moved(destination.bottom, std::int64_t(clippedSource.bottom) - source.bottom));
    d = d.intersected(Rect(0, destinationSize.width - 1, 0, destinationSize.height - 1));
    if (clip)
        d = d.intersected(*clip);
    // The distance between paired pixels, taken from the rectangles as they came in. It must be
    // read before both are overwritten, and it carries the cuts of the destination and the clip
    // back to the source.
    const std::int64_t offsetX = std::int64_t(source.left) - destination.left;
    const std::int64_t offsetY = std::int64_t(source.top) - destination.top;
    source = Rect(moved(d.left, offsetX), moved(d.right, offsetX), moved(d.top, offsetY),
                  moved(d.bottom, offsetY));
    destination = d;
}

void blitKernel(bool blend, const std::uint32_t* source, int sourceStride, int sourceHeight,
                const Rect& sourceRect, std::uint32_t* destination, int destinationStride,
                int destinationHeight, Point destinationPoint, std::uint8_t alpha) noexcept {
    runKernel(KernelKind::Vector, blend, source, sourceStride, sourceHeight, sourceRect, destination,
              destinationStride, destinationHeight, destinationPoint, alpha);
}

void blitKernelReference(bool blend, const std::uint32_t* source, int sourceStride, int sourceHeight,
                         const Rect& sourceRect, std::uint32_t* destination, int destinationStride,
                         int destinationHeight, Point destinationPoint, std::uint8_t alpha) noexcept {
    runKernel(KernelKind::Reference, blend, source, sourceStride, sourceHeight, sourceRect, destination,
              destinationStride, destinationHeight, destinationPoint, alpha);
}

void blitSectionToBitmap(const Native::DIBSection& section, const Rect& source, DIBits& bitmap, Point point,
                         bool blend, std::uint8_t alpha, const std::optional<Rect>& clip) {
    // A section has no has-alpha flag, so the caller says whether to blend.
    copyBetween(KernelKind::Vector, blend, section.pixels(), section.stride(), section.size(), source,
                bitmap.pixels(), bitmap.stride(), bitmap.size(), point, alpha, clip);
}

void blitBitmapToBitmap(const DIBits& source, const Rect& sourceRect, DIBits& destination, Point point,
                        std::uint8_t alpha, const std::optional<Rect>& clip) {
    // The source's has-alpha flag matters only at alpha 255; below that rowMode blends by the
    // alpha byte whatever the flag says.
    copyBetween(KernelKind::Vector, source.hasAlpha(), source.pixels(), source.stride(), source.size(),
                sourceRect, destination.pixels(), destination.stride(), destination.size(), point, alpha,
                clip);
}

void blitBitmapToSection(const DIBits& bitmap, const Rect& source, Native::DIBSection& section, Point point,
                         std::uint8_t alpha, const std::optional<Rect>& clip) {
    copyBetween(KernelKind::Vector, bitmap.hasAlpha(), bitmap.pixels(), bitmap.stride(), bitmap.size(),
                source, section.pixels(), section.stride(), section.size(), point, alpha, clip);
}

void blitBitmapToSectionShared(const std::shared_ptr<const DIBits>& bitmap, const Rect& source,
                               const std::shared_ptr<Native::DIBSection>& section, Point point,
                               std::uint8_t alpha, const std::optional<Rect>& clip) {
    // A null pointer on either side makes the call a no-op.
    if (bitmap && section)
        blitBitmapToSection(*bitmap, source, *section, point, alpha, clip);
}

void blitSectionToSection(const Native::DIBSection& source, Point sourcePosition, Size size,
                          Native::DIBSection& destination, Point point, bool blend, std::uint8_t alpha,
                          const std::optional<Rect>& clip) {
    copySections(KernelKind::Vector, source, sourcePosition, size, destination, point, blend, alpha, clip);
}

void blitSectionToSectionScalar(const Native::DIBSection& source, Point sourcePosition, Size size,
                                Native::DIBSection& destination, Point point, bool blend, std::uint8_t alpha,
                                const std::optional<Rect>& clip) {
    // The Layer kind changes the result, not just the speed: with blend on at alpha 255 the source
    // alpha acts as coverage.
    copySections(KernelKind::Layer, source, sourcePosition, size, destination, point, blend, alpha, clip);
}

void blitBitmapDithered(const DIBits& bitmap, const Rect& source, Native::DIBSection& section, Point point,
                        std::uint8_t alpha, const std::optional<Rect>& clip) {
    // Alpha 0 is the request for dithering here, not for an invisible copy as in the other copies.
    if (alpha != 0) {
        // At 255 the scaled alpha is the source's own: the kernel's blend.
        copyBetween(KernelKind::Vector, true, bitmap.pixels(), bitmap.stride(), bitmap.size(), source,
                    section.pixels(), section.stride(), section.size(), point, alpha, clip);
        return;
    }
    // Without an alpha channel there is nothing to dither. The copy passes 255 because the 0
    // received would draw nothing.
    if (!bitmap.hasAlpha()) {
        copyBetween(KernelKind::Vector, false, bitmap.pixels(), bitmap.stride(), bitmap.size(), source,
                    section.pixels(), section.stride(), section.size(), point, 255, clip);
        return;
    }
    if (!section.hasPixels())
        return;
    const ClippedCopy c = clipCopy(source, point, bitmap.size(), section.size(), clip);
    if (c.empty)
        return;
    // The fixed seed makes repeated copies of the same area onto the same pixels come out alike.
    // The sequence runs on from row to row, so another clip shifts the pattern.
    Util::Random random(1u);
    for (int y = 0; y < c.source.height(); ++y) {
        const std::uint32_t* s = bitmap.row(c.source.top + y) + c.source.left;
        std::uint32_t* d = section.row(c.destination.y + y) + c.destination.x;
        for (std::int64_t x = 0; x < c.source.width(); ++x)
            d[x] = blendColorsDithered(d[x], s[x], s[x] >> 24, random);
    }
}

} // namespace UI::PixelOps
