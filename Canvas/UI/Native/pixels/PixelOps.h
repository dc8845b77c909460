#pragma once

#include "params/UI/Point.h"
#include "params/UI/Rect.h"
#include "params/UI/Size.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Util {
class Random;
}

namespace UI {
class DIBits;
namespace Native {
class DIBSection;
}
} // namespace UI

// The routines that change 32-bit pixel buffers directly: fills, frames,
// rounded rectangles, one-pixel lines and clipped copies between bitmaps and
// native pixel buffers. A buffer is a pointer to its first pixel and a
// stride in pixels; rectangles are inclusive and in buffer pixels. The fill
// and shape routines stay inside their clip, which the caller keeps inside
// the buffer; the copy routines clip against both buffers themselves.
//
// Plain functions without state or allocation, for the user-interface
// thread's repaints (any thread may call them on buffers it owns).
namespace UI::PixelOps {

// Blends with explicit weights: a = 255 gives s, a = 0 gives d, otherwise
// each channel is (d x weight + s x a + 128) >> 8 and alpha 0xFF.
std::uint32_t blendColorsFrame(std::uint32_t d, std::uint32_t s, std::uint32_t a,
                               std::uint32_t destinationWeight) noexcept;
// blendColors with a random rounding offset from the generator's next two
// numbers.
std::uint32_t blendColorsDithered(std::uint32_t d, std::uint32_t s, std::uint32_t a,
                                  Util::Random& random) noexcept;

// The colour blended at alpha into rect ∩ clip (255 stores it).
void fillRect(std::uint32_t* buffer, int stride, const Rect& clip, const Rect& rect, std::uint32_t color,
              std::uint8_t alpha) noexcept;
void fillRectOpaque(std::uint32_t* buffer, int stride, const Rect& clip, const Rect& rect,
                    std::uint32_t color) noexcept;
// A one-pixel border; sides lying outside the clip are not drawn.
void frameRect(std::uint32_t* buffer, int stride, const Rect& clip, const Rect& rect, std::uint32_t color,
               std::uint8_t alpha) noexcept;
// A band as wide as the radius with anti-aliased round corners, and the
// interior inset by the radius when filling.
void roundRect(std::uint32_t* buffer, int stride, const Rect& clip, const Rect& rect, int radius, bool fill,
               std::uint32_t color, std::uint8_t alpha) noexcept;
void roundRectBand(std::uint32_t* buffer, int stride, const Rect& clip, const Rect& rect, int radius,
                   std::uint32_t color, std::uint8_t alpha) noexcept;
// Straight strips `thickness` pixels thick joined by one-pixel anti-aliased
// arcs; radius 0 draws nothing.
void roundRectOutline(std::uint32_t* buffer, int stride, const Rect& clip, const Rect& rect, int radius,
                      int thickness, std::uint32_t color, std::uint8_t alpha) noexcept;
// A one-pixel line including both end points.
void drawLine(std::uint32_t* buffer, int stride, const Rect& clip, int x0, int y0, int x1, int y1,
              std::uint32_t color, std::uint8_t alpha) noexcept;

// Clips a copy of `source` (in a buffer of sourceSize) to `destination` (in a
// buffer of destinationSize, same size as source) against both buffers and
// the clip, keeping the two rectangles aligned and equally large.
void clipBlitRects(Rect& source, Rect& destination, Size sourceSize, Size destinationSize,
                   const std::optional<Rect>& clip) noexcept;

// Copies or blends the source rectangle to the destination point. Both
// rectangles are first clamped to their buffers (stride x height). Alpha 255
// with blend blends by each source pixel's alpha; alpha 255 without blend
// copies (alpha bytes included); any other alpha blends by the source alpha
// scaled by it, whatever the blend flag says. The blending rows run four
// pixels per SSE2 register, sixteen per round, once the destination is
// aligned.
void blitKernel(bool blend, const std::uint32_t* source, int sourceStride, int sourceHeight,
                const Rect& sourceRect, std::uint32_t* destination, int destinationStride,
                int destinationHeight, Point destinationPoint, std::uint8_t alpha) noexcept;
// The same, one pixel at a time: the reference the vector path must equal
// bit for bit.
void blitKernelReference(bool blend, const std::uint32_t* source, int sourceStride, int sourceHeight,
                         const Rect& sourceRect, std::uint32_t* destination, int destinationStride,
                         int destinationHeight, Point destinationPoint, std::uint8_t alpha) noexcept;

// Container copies: the destination rectangle is the point with the source
// rectangle's size; nothing happens when the clipped copy is empty or either
// side has no pixels.
void blitSectionToBitmap(const Native::DIBSection& section, const Rect& source, DIBits& bitmap, Point point,
                         bool blend, std::uint8_t alpha, const std::optional<Rect>& clip);
// These two blend when the source bitmap has alpha.
void blitBitmapToBitmap(const DIBits& source, const Rect& sourceRect, DIBits& destination, Point point,
                        std::uint8_t alpha, const std::optional<Rect>& clip);
void blitBitmapToSection(const DIBits& bitmap, const Rect& source, Native::DIBSection& section, Point point,
                         std::uint8_t alpha, const std::optional<Rect>& clip);
void blitBitmapToSectionShared(const std::shared_ptr<const DIBits>& bitmap, const Rect& source,
                               const std::shared_ptr<Native::DIBSection>& section, Point point,
                               std::uint8_t alpha, const std::optional<Rect>& clip);
void blitSectionToSection(const Native::DIBSection& source, Point sourcePosition, Size size,
                          Native::DIBSection& destination, Point point, bool blend, std::uint8_t alpha,
                          const std::optional<Rect>& clip);
// As blitSectionToSection, one pixel at a time, and blending at alpha 255 by
// the layer rule (blendCoveragePixel) instead of blendColors.
void blitSectionToSectionScalar(const Native::DIBSection& source, Point sourcePosition, Size size,
                                Native::DIBSection& destination, Point point, bool blend, std::uint8_t alpha,
                                const std::optional<Rect>& clip);
// Alpha 0 means the bitmap's own alpha: blended with a random rounding
// offset (a generator seeded with 1 on every call, so the result repeats)
// when the bitmap has alpha, copied when it has none. Any other alpha blends
// as blitKernel does.
void blitBitmapDithered(const DIBits& bitmap, const Rect& source, Native::DIBSection& section, Point point,
                        std::uint8_t alpha, const std::optional<Rect>& clip);

} // namespace UI::PixelOps
