/*
 * Hands each drawing call unchanged to the font, which does the layout and blending and whose
 * returned rectangle goes straight back to the caller; the painter adds no state of its own.
 */
#include "Canvas/UI/Native/text/PlatformTextPainter.h"

#include "Canvas/UI/Native/text/Font.h"

namespace UI {

Rect PlatformTextPainter::drawText(const Font& font, Point point, const String& text, std::uint32_t color,
                                   std::uint8_t alpha, const Rect& clip, Native::DIBSection& target,
                                   int horizontalAlignment, int verticalAlignment, const Rect& box) {
    return font.drawPlatformText(point, text, color, alpha, clip, target, horizontalAlignment,
                                 verticalAlignment, box);
}

} // namespace UI
