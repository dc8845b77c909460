#pragma once

#include "Canvas/UI/Native/text/TextPainter.h"

namespace UI {

// The painter of the toolkit's message boxes and text entry, which stand in
// for the system's own: the font draws each text as the platform would lay
// it out (Font::drawPlatformText).
class PlatformTextPainter final : public TextPainter {
public:
    Rect drawText(const Font& font, Point point, const String& text, std::uint32_t color, std::uint8_t alpha,
                  const Rect& clip, Native::DIBSection& target, int horizontalAlignment,
                  int verticalAlignment, const Rect& box) override;
};

} // namespace UI
