#pragma once

#include "params/UI/Rect.h"

#include <cstdint>
#include <optional>

namespace UI {
class DIBits;
}

// Resampling of 32-bit pictures into rectangles of another size, with box
// averaging or bilinear interpolation, and the bitmap-to-bitmap copy built on
// it. Buffers, rectangles and pixels as in PixelOps. Plain functions without
// state or allocation; any thread on buffers it owns.
namespace UI::PixelOps {

enum Interpolation : int { BoxAveraging = 0, Bilinear = 1 };

// A source rectangle is clamped to the source buffer (stride x height);
// destination pixels are drawn only inside the destination buffer and the
// clip, keeping the ratio of the rectangles as given, so a picture partly
// outside the buffer is cut rather than squeezed. Equal sizes go through
// blitKernel. Any other interpolation draws nothing.
void stretchBlit(const std::uint32_t* source, int sourceStride, int sourceHeight, const Rect& sourceRect,
                 std::uint32_t* destination, int destinationStride, int destinationHeight,
                 const Rect& destinationRect, const std::optional<Rect>& clip, bool blend, std::uint8_t alpha,
                 int interpolation) noexcept;
// stretchBlit with every pixel computed one channel at a time: the
// reference the vector paths must equal bit for bit.
void stretchBlitReference(const std::uint32_t* source, int sourceStride, int sourceHeight,
                          const Rect& sourceRect, std::uint32_t* destination, int destinationStride,
                          int destinationHeight, const Rect& destinationRect, const std::optional<Rect>& clip,
                          bool blend, std::uint8_t alpha, int interpolation) noexcept;
// stretchBlit with blend on.
void stretchBlitBlended(const std::uint32_t* source, int sourceStride, int sourceHeight,
                        const Rect& sourceRect, std::uint32_t* destination, int destinationStride,
                        int destinationHeight, const Rect& destinationRect, const std::optional<Rect>& clip,
                        std::uint8_t alpha, int interpolation) noexcept;

// One destination pixel from the average of the source box (inclusive
// columns and rows), each channel rounded to nearest even.
void boxAveragePixel(const std::uint32_t* source, int sourceStride, std::uint32_t* destination,
                     int destinationStride, int firstColumn, int lastColumn, int firstRow, int lastRow,
                     int destinationColumn, int destinationRow, bool blend, std::uint8_t alpha) noexcept;

// Stores p, or with blend: straight-alpha source-over at alpha 255, else
// blendColors by p's alpha scaled by alpha.
void copyPixel(std::uint32_t& destination, std::uint32_t p, bool blend, std::uint8_t alpha) noexcept;

// Resamples the part of `source` into the part of `destination`, each
// rectangle first cut to its own bitmap; the destination takes the source's
// has-alpha flag. Nothing happens when either bitmap is missing or a cut
// rectangle is empty. (The bitmap's own copyRect; it lives with the
// resampling it needs.)
void copyRect(const DIBits* source, const Rect& sourceRect, DIBits* destination, const Rect& destinationRect,
              int interpolation);

} // namespace UI::PixelOps
