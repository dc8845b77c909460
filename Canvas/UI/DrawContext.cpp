/*
 * The shared part of a draw context: drawDottedLine works through drawPixel, the shared-pointer
 * overloads forward to their reference versions, and drawImageBitmap chooses a bitmap and passes
 * it to drawBitmap. Clipping, origin and scaling are left to the implementation behind those
 * calls.
 */
#include "Canvas/UI/DrawContext.h"

#include "Canvas/UI/DIBits.h"

#include <utility>

namespace UI {

DrawContext::DrawContext(String name)
    : name_(std::move(name)) {}

DrawContext::~DrawContext() = default;

void DrawContext::drawDottedLine(bool vertical, int fixed, int first, int last,
                                 std::uint32_t color, std::uint8_t alpha) {
    // 64-bit steps: last may sit at INT_MAX.
    for (std::int64_t at = first; at <= last; at += 2) {
        // The cast cannot overflow, as at lies between first and last here; first 3 and last 8
        // light 3, 5 and 7.
        const int along = static_cast<int>(at);
        drawPixel(vertical ? Point{fixed, along} : Point{along, fixed}, color, alpha);
    }
}

void DrawContext::drawImage(const std::shared_ptr<const Image>& image, Point point,
                            std::uint8_t alpha) {
    if (image)
        drawImage(*image, point, alpha);
}

void DrawContext::drawImageRect(const std::shared_ptr<const Image>& image, const Rect& source,
                                Point point, std::uint8_t alpha) {
    if (image)
        drawImageRect(*image, source, point, alpha);
}

void DrawContext::drawBitmapScaled(const std::shared_ptr<const DIBits>& bitmap,
                                   const Rect& source, const Rect& target, std::uint8_t alpha) {
    if (bitmap)
        drawBitmapScaled(*bitmap, source, target, alpha);
}

void DrawContext::drawImageBitmap(const ImageBitmapLookup& bitmapForScale, const Rect* source, Point point,
                                  std::uint8_t alpha) {
    const float scale = scaleFactor();
    std::shared_ptr<const DIBits> bitmap = bitmapForScale(scale);
    // At scale 1.0 a second lookup would only repeat the first.
    if (!bitmap && scale != 1.0f)
        bitmap = bitmapForScale(1.0f);
    if (!bitmap)
        return;
    // The logical bounds come from the bitmap found, so the choice must be made first.
    drawBitmap(*bitmap, source ? *source : bitmap->logicalBounds(), point, alpha);
}

} // namespace UI
