#pragma once

#include "Canvas/UI/Native/text/TextPainter.h"

namespace UI {

// A painter of fixed metrics for tests: every byte of the text is kAdvance
// logical pixels wide and a line kLineHeight high, whatever the font; the
// text is placed by the alignment rules and nothing is painted. Draw
// contexts, the text-draw diagnostics and layout code can be tested against
// its bounds without a font.
class FixedMetricsTextPainter final : public TextPainter {
public:
    static constexpr int kAdvance = 7;
    static constexpr int kLineHeight = 13;

    Rect drawText(const Font& font, Point point, const String& text, std::uint32_t color, std::uint8_t alpha,
                  const Rect& clip, Native::DIBSection& target, int horizontalAlignment,
                  int verticalAlignment, const Rect& box) override;
};

} // namespace UI
