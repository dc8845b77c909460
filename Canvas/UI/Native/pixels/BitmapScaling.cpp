/*
 * Copies a rectangle of 32-bit pixels onto another of the same or a different size, overwriting or
 * blending. The public stretch functions all end in stretch, whose vector flag chooses between the
 * SSE2 and the plain routines. Equal sizes go to the blit kernels; otherwise each visible
 * destination pixel is computed from the source by box averaging or bilinear sampling, then stored
 * directly or through copyPixel. The two resampling variants must round alike, so a change to the
 * arithmetic of one has to be made in the other.
 */
#include "Canvas/UI/Native/pixels/BitmapScaling.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/Native/pixels/PixelBlend.h"
#include "Canvas/UI/Native/pixels/PixelOps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace UI::PixelOps {

namespace {

// Truncates and limits to 0..last while still in float, so a value beyond the int range is never
// converted. The negated test sends NaN and negatives to 0. With last 9, 3.9 gives 3 and 12 gives
// 9.
int clampIndex(float value, int last) {
    const float t = std::trunc(value);
    if (!(t > 0.0f))
        return 0;
    if (t >= float(last))
        return last;
    return int(t);
}

// The inclusive range of source indexes that destination index d averages:
// the half-pixel shifted box, cut to one end when it straddles two.
struct Span {
    int first, last;
};

// Drops the last index, or the first if the box reaches at least as far past the start of the last
// pixel as it extends before it. At ratio 2 and size 10, d = 1 covers 1 to 3 and yields 1..2. At
// ratio 0.5, d = 2 covers 0.75 to 1.25, a tie, and yields 1..1. Since it trims only when the two
// ends differ, the span keeps at least one pixel.
Span boxSpan(std::int64_t d, float ratio, int size) {
    const float a = (float(d) - 0.5f) * ratio;
    Span s{clampIndex(a, size - 1), clampIndex(a + ratio, size - 1)};
    if (s.first != s.last) {
        if (a + ratio - float(s.last) >= float(s.last) - a)
            s.first += 1;
        else
            s.last -= 1;
    }
    return s;
}

std::uint32_t channelByte(float value) {
    return std::uint32_t(std::clamp(std::nearbyint(value), 0.0f, 255.0f));
}

// The average of a box, each channel summed in 64 bits, scaled by 1 / count
// in single precision and rounded to nearest even.
std::uint32_t boxAverage(const std::uint32_t* source, int stride, int firstColumn, int lastColumn,
                         int firstRow, int lastRow) {
    // Channels are averaged independently, so colour is not weighted by alpha. The ranges are
    // inclusive and must hold at least one pixel inside the source.
    std::uint64_t sums[4] = {0, 0, 0, 0};
    for (int y = firstRow; y <= lastRow; ++y) {
        const std::uint32_t* row = source + std::int64_t(y) * stride;
        for (int x = firstColumn; x <= lastColumn; ++x)
            for (int c = 0; c < 4; ++c)
                sums[c] += (row[x] >> (8 * c)) & 0xFFu;
    }
    const std::uint64_t count =
        std::uint64_t(lastColumn - firstColumn + 1) * std::uint64_t(lastRow - firstRow + 1);
    const float inverse = count < 2 ? 1.0f : 1.0f / float(count);
    std::uint32_t result = 0;
    for (int c = 0; c < 4; ++c)
        result |= channelByte(float(sums[c]) * inverse) << (8 * c);
    return result;
}

#if defined(__SSE2__)
// Boxes up to this many pixels are summed in 32-bit lanes without overflow
// (255 x count stays below 2^31, so the signed conversion to float agrees
// with the 64-bit sums of the reference).
constexpr std::uint64_t kMaxVectorBox = 0x7FFFFFFFu / 255u;

// Spreads the four bytes over four 32-bit lanes, lowest byte first: 0x80402010 becomes 0x10, 0x20,
// 0x40, 0x80.
inline __m128i widen(std::uint32_t p) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), zero), zero);
}

// The same average with the four channels of the box in one register.
inline std::uint32_t boxAverageVector(const std::uint32_t* source, int stride, int firstColumn,
                                      int lastColumn, int firstRow, int lastRow) {
    const std::uint64_t count =
        std::uint64_t(lastColumn - firstColumn + 1) * std::uint64_t(lastRow - firstRow + 1);
    // A larger box could overflow a 32-bit lane, so it goes to the 64-bit version.
    if (count > kMaxVectorBox)
        return boxAverage(source, stride, firstColumn, lastColumn, firstRow, lastRow);
    __m128i sum = _mm_setzero_si128();
    for (int y = firstRow; y <= lastRow; ++y) {
        const std::uint32_t* row = source + std::int64_t(y) * stride;
        for (int x = firstColumn; x <= lastColumn; ++x)
            sum = _mm_add_epi32(sum, widen(row[x]));
    }
    const float inverse = count < 2 ? 1.0f : 1.0f / float(count);
    // The two saturating packs narrow 32-bit lanes to 16 and then 8 bits, clamping to 0..255 as
    // channelByte does; the pixel ends up in the low 32 bits.
    const __m128i rounded = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sum), _mm_set1_ps(inverse)));
    const __m128i words = _mm_packs_epi32(rounded, rounded);
    return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}
#endif

// The four source pixels around a destination pixel and their weights.
struct BilinearTaps {
    // The first digit is the column and the second the row: p10 is the right neighbour in the
    // upper row, p01 the left one in the lower row.
    std::uint32_t p00, p10, p01, p11;
    float w00, w10, w01, w11;
};

BilinearTaps bilinearTaps(const std::uint32_t* source, int stride, const Rect& s, std::int64_t d,
                          std::int64_t i, float sx, float sy) {
    const int height = int(s.height()), width = int(s.width());
    // Lines up pixel centres: the expression equals (d + 0.5) * sy - 0.5. At sy 0.5, d = 1 gives
    // 0.25, a quarter of the way from row 0 to row 1, while d = 0 gives -0.25 and is raised to 0
    // so that the weights stay non-negative. However far the image shrinks, four taps are read, so
    // source pixels between them do not contribute.
    const float y = std::max(0.0f, (float(d) + 0.5f - 0.5f / sy) * sy);
    const int r0 = clampIndex(y, height - 1);
    // On the last row both taps read the same row, so the edge pixel is repeated and nothing past
    // the rectangle is read. Columns work the same way.
    const int r1 = std::min(r0 + 1, height - 1);
    const float fy = y - float(r0);
    const float x = std::max(0.0f, (float(i) + 0.5f - 0.5f / sx) * sx);
    const int c0 = clampIndex(x, width - 1);
    const int c1 = std::min(c0 + 1, width - 1);
    const float fx = x - float(c0);
    // r0 and c0 count from the corner of the source rectangle, so its top and left are added here.
    const std::uint32_t* row0 = source + std::int64_t(s.top + r0) * stride + s.left;
    const std::uint32_t* row1 = source + std::int64_t(s.top + r1) * stride + s.left;
    return BilinearTaps{row0[c0],         row0[c1],         row1[c0], row1[c1], (1.0f - fx) * (1.0f - fy),
                        fx * (1.0f - fy), (1.0f - fx) * fy, fx * fy};
}

// Each channel, alpha included, weighted in single precision in this order
// and rounded to nearest even.
std::uint32_t bilinearSample(const BilinearTaps& t) {
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto c = [shift](std::uint32_t p) {
            return float((p >> shift) & 0xFFu);
        };
        result |= channelByte(t.w00 * c(t.p00) + t.w10 * c(t.p10) + t.w01 * c(t.p01) + t.w11 * c(t.p11))
                  << shift;
    }
    return result;
}

#if defined(__SSE2__)
// The same with the four channels in one register: the same products summed
// in the same order, so the same floats.
std::uint32_t bilinearSampleVector(const BilinearTaps& t) {
    const auto term = [](std::uint32_t p, float w) {
        return _mm_mul_ps(_mm_set1_ps(w), _mm_cvtepi32_ps(widen(p)));
    };
    // Float addition is not associative; regrouping these sums could change a rounding and part
    // from bilinearSample.
    const __m128 sum =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(term(t.p00, t.w00), term(t.p10, t.w10)), term(t.p01, t.w01)),
                   term(t.p11, t.w11));
    const __m128i rounded = _mm_cvtps_epi32(sum);
    const __m128i words = _mm_packs_epi32(rounded, rounded);
    return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}
#endif

void stretch(bool vector, const std::uint32_t* source, int sourceStride, int sourceHeight,
             const Rect& sourceRect, std::uint32_t* destination, int destinationStride, int destinationHeight,
             const Rect& destinationRect, const std::optional<Rect>& clip, bool blend, std::uint8_t alpha,
             int interpolation) {
    if (!source || !destination)
        return;
    // Equal sizes need no resampling, so the interpolation value is not looked at on this path.
    if (sourceRect.width() == destinationRect.width() && sourceRect.height() == destinationRect.height()) {
        Rect s = sourceRect, d = destinationRect;
        if (clip) {
            const Rect cut = d.intersected(*clip);
            if (!(cut == d)) {
                // Each source edge moves by as much as its destination edge did, which keeps the
                // sizes equal. With source 100..109 onto 10..19 and a clip of 12..15, the source
                // becomes 102..105. The differences are taken in 64 bits so that extreme
                // coordinates do not overflow.
                s = Rect(int(s.left + (std::int64_t(cut.left) - d.left)),
                         int(s.right + (std::int64_t(cut.right) - d.right)),
                         int(s.top + (std::int64_t(cut.top) - d.top)),
                         int(s.bottom + (std::int64_t(cut.bottom) - d.bottom)));
                d = cut;
            }
        }
        if (vector)
            blitKernel(blend, source, sourceStride, sourceHeight, s, destination, destinationStride,
                       destinationHeight, Point{d.left, d.top}, alpha);
        else
            blitKernelReference(blend, source, sourceStride, sourceHeight, s, destination, destinationStride,
                                destinationHeight, Point{d.left, d.top}, alpha);
        return;
    }
    if (interpolation != BoxAveraging && interpolation != Bilinear)
        return;

    // The source is cut before the ratios are computed, so what remains of it is stretched over
    // the whole destination rectangle. The stride serves as the bitmap's width here.
    const Rect s = sourceRect.intersected(Rect(0, sourceStride - 1, 0, sourceHeight - 1));
    const Rect& D = destinationRect;
    if (s.isEmpty() || D.isEmpty())
        return;
    // Clipping narrows only the range of pixels drawn. The ratios below still come from the full
    // destination rectangle, so a partial repaint computes the same samples as a full one.
    Rect visible = D.intersected(Rect(0, destinationStride - 1, 0, destinationHeight - 1));
    if (clip)
        visible = visible.intersected(*clip);
    if (visible.isEmpty())
        return;
    // Source pixels per destination pixel, above 1 when shrinking. The emptiness tests above rule
    // out a zero divisor.
    const float sy = float(s.height()) / float(D.height());
    const float sx = float(s.width()) / float(D.width());
    // Indexes count from the corner of the destination rectangle, not of the buffer; with D.top at
    // -5 the first visible row is 5.
    const std::int64_t firstD = std::int64_t(visible.top) - D.top,
                       lastD = std::int64_t(visible.bottom) - D.top;
    const std::int64_t firstI = std::int64_t(visible.left) - D.left,
                       lastI = std::int64_t(visible.right) - D.left;

    for (std::int64_t d = firstD; d <= lastD; ++d) {
        // Stands for index 0 of the row, which may fall outside the visible part; pixels are
        // accessed only from firstI to lastI.
        std::uint32_t* out = destination + (D.top + d) * destinationStride + D.left;
        if (interpolation == Bilinear) {
            for (std::int64_t i = firstI; i <= lastI; ++i) {
                const BilinearTaps taps = bilinearTaps(source, sourceStride, s, d, i, sx, sy);
#if defined(__SSE2__)
                if (vector) {
                    copyPixel(out[i], bilinearSampleVector(taps), blend, alpha);
                    continue;
                }
#endif
                copyPixel(out[i], bilinearSample(taps), blend, alpha);
            }
            continue;
        }
        // The row span depends on d alone, so it is found once per destination row; column spans
        // are found per pixel.
        const Span rows = boxSpan(d, sy, int(s.height()));
        const int firstRow = s.top + rows.first, lastRow = s.top + rows.last;
        const auto column = [&](std::int64_t i) {
            const Span c = boxSpan(i, sx, int(s.width()));
            return Span{s.left + c.first, s.left + c.last};
        };
        std::int64_t i = firstI;
#if defined(__SSE2__)
        if (vector) {
            // The aligned store below needs a 16-byte boundary, so single pixels are written until
            // one is reached. An address ending in 8 takes two of them.
            for (; i <= lastI && (reinterpret_cast<std::uintptr_t>(out + i) & 15u) != 0; ++i) {
                const Span c = column(i);
                copyPixel(out[i], boxAverage(source, sourceStride, c.first, c.last, firstRow, lastRow), blend,
                          alpha);
            }
            // Takes groups of four while a full group fits; the loop after this block finishes the
            // one to three pixels left over.
            for (; i + 3 <= lastI; i += 4) {
                alignas(16) std::uint32_t four[4];
                for (int k = 0; k < 4; ++k) {
                    const Span c = column(i + k);
                    four[k] = boxAverageVector(source, sourceStride, c.first, c.last, firstRow, lastRow);
                }
                // Without blending the averages replace the destination and alpha plays no part,
                // so four go out in one store.
                if (!blend) {
                    _mm_store_si128(reinterpret_cast<__m128i*>(out + i),
                                    _mm_load_si128(reinterpret_cast<const __m128i*>(four)));
                    continue;
                }
                for (int k = 0; k < 4; ++k)
                    copyPixel(out[i + k], four[k], blend, alpha);
            }
        }
#endif
        // Handles the rest of a vector row, or the whole row when the vector path is off or not
        // compiled in.
        for (; i <= lastI; ++i) {
            const Span c = column(i);
            copyPixel(out[i], boxAverage(source, sourceStride, c.first, c.last, firstRow, lastRow), blend,
                      alpha);
        }
    }
}

} // namespace

void stretchBlit(const std::uint32_t* source, int sourceStride, int sourceHeight, const Rect& sourceRect,
                 std::uint32_t* destination, int destinationStride, int destinationHeight,
                 const Rect& destinationRect, const std::optional<Rect>& clip, bool blend, std::uint8_t alpha,
                 int interpolation) noexcept {
    stretch(true, source, sourceStride, sourceHeight, sourceRect, destination, destinationStride,
            destinationHeight, destinationRect, clip, blend, alpha, interpolation);
}

// Takes the same arguments as stretchBlit but runs the plain routines, giving a result to compare
// the vector path against.
void stretchBlitReference(const std::uint32_t* source, int sourceStride, int sourceHeight,
                          const Rect& sourceRect, std::uint32_t* destination, int destinationStride,
                          int destinationHeight, const Rect& destinationRect, const std::optional<Rect>& clip,
                          bool blend, std::uint8_t alpha, int interpolation) noexcept {
    stretch(false, source, sourceStride, sourceHeight, sourceRect, destination, destinationStride,
            destinationHeight, destinationRect, clip, blend, alpha, interpolation);
}

void stretchBlitBlended(const std::uint32_t* source, int sourceStride, int sourceHeight,
                        const Rect& sourceRect, std::uint32_t* destination, int destinationStride,
                        int destinationHeight, const Rect& destinationRect, const std::optional<Rect>& clip,
                        std::uint8_t alpha, int interpolation) noexcept {
    // The fixed true is the blend flag; otherwise this is stretchBlit.
    stretch(true, source, sourceStride, sourceHeight, sourceRect, destination, destinationStride,
            destinationHeight, destinationRect, clip, true, alpha, interpolation);
}

void boxAveragePixel(const std::uint32_t* source, int sourceStride, std::uint32_t* destination,
                     int destinationStride, int firstColumn, int lastColumn, int firstRow, int lastRow,
                     int destinationColumn, int destinationRow, bool blend, std::uint8_t alpha) noexcept {
    // Nothing is checked or clipped here: the caller supplies valid pointers, non-empty inclusive
    // ranges inside the source and a destination position inside its buffer.
    std::uint32_t& out = destination[std::int64_t(destinationRow) * destinationStride + destinationColumn];
    // A box of one pixel would average to itself, so the sums and the rounding are skipped.
    if (firstColumn == lastColumn && firstRow == lastRow) {
        copyPixel(out, source[std::int64_t(firstRow) * sourceStride + firstColumn], blend, alpha);
        return;
    }
    copyPixel(out, boxAverage(source, sourceStride, firstColumn, lastColumn, firstRow, lastRow), blend,
              alpha);
}

void copyPixel(std::uint32_t& destination, std::uint32_t p, bool blend, std::uint8_t alpha) noexcept {
    // Without blending the pixel is stored with its own alpha and the alpha argument is ignored.
    // At 255 the pixel's own alpha alone decides the blend; below that the two are combined first.
    if (!blend) {
        destination = p;
        return;
    }
    if (alpha == 255)
        destination = blendStraightAlphaPixel(destination, p);
    else
        destination = blendColors(destination, p, effectiveAlpha(p >> 24, alpha));
}

void copyRect(const DIBits* source, const Rect& sourceRect, DIBits* destination, const Rect& destinationRect,
              int interpolation) {
    if (!source || !destination)
        return;
    // The alpha flag is carried over before the rectangles are checked, so it changes even when no
    // pixel is copied.
    destination->setHasAlpha(source->hasAlpha());
    // Each rectangle is cut to its own bitmap independently, and the ratio follows from what is
    // left. Ten source columns onto -5..4 are squeezed into 0..4, not cropped.
    const Rect s = sourceRect.intersected(source->bounds());
    const Rect d = destinationRect.intersected(destination->bounds());
    if (s.isEmpty() || d.isEmpty())
        return;
    // Overwrites without a clip; with blending off, the 255 has no effect.
    stretchBlit(source->pixels(), source->stride(), source->height(), s, destination->pixels(),
                destination->stride(), destination->height(), d, std::nullopt, false, 255, interpolation);
}

} // namespace UI::PixelOps
