#pragma once

#include "params/UI/Point.h"
#include "params/UI/Rect.h"

#include "kvbase/util/String.h"

#include <cstdint>

namespace UI {

class Font;
namespace Native {
class DIBSection;
}

// What a memory draw context needs of a font to draw text: lay the text out
// at the point (or in the box), draw it into the surface within the clip and
// tell which logical rectangle it covers. FontTextPainter lets the font do
// it; FixedMetricsTextPainter gives tests fixed metrics.
//
// Alignments: horizontal 0 starts the text at the point, 1 centres it on
// the point (in the box when the box is not empty), 2 ends it there;
// vertical 0 puts the top at the point, 1 centres, 2 puts the bottom there.
// The box is relative to the point.
//
// Threads: the user-interface thread that paints.
class TextPainter {
public:
    virtual ~TextPainter() = default;

    virtual Rect drawText(const Font& font, Point point, const String& text, std::uint32_t color,
                          std::uint8_t alpha, const Rect& clip, Native::DIBSection& target,
                          int horizontalAlignment, int verticalAlignment, const Rect& box) = 0;
};

} // namespace UI
