#pragma once

#include "Canvas/UI/Native/text/TextPainter.h"

namespace UI {

// The memory draw context's painter: the font draws the text itself.
class FontTextPainter final : public TextPainter {
public:
    Rect drawText(const Font& font, Point point, const String& text, std::uint32_t color, std::uint8_t alpha,
                  const Rect& clip, Native::DIBSection& target, int horizontalAlignment,
                  int verticalAlignment, const Rect& box) override;
};

} // namespace UI
