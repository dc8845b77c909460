/*
 * Sizes a tool tip to its lines of text and paints it as a framed box. layout and draw must agree
 * on the line step, the font's line height plus 2.
 */
#include "Canvas/UI/Widgets/SimpleToolTip.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/Font.h"

namespace UI {

SimpleToolTip::SimpleToolTip(Frame& frame)
    : ToolTip(frame, nullptr) {}

void SimpleToolTip::layout() {
    const Font* measuring = font();
    const int lineHeight = measuring ? measuring->lineHeight() : 0;
    // With a line height of 12, three lines give a height of 14 * 3 + 2 = 44; without a font each
    // line still counts 2.
    setSize(maxLineWidth() + 8, (lineHeight + 2) * static_cast<int>(lines().size()) + 2);
}

void SimpleToolTip::draw(DrawContext& dc) {
    const std::uint8_t alpha = drawAlpha();
    const int right = width() - 1;
    const int bottom = height() - 1;
    dc.drawRect(Rect(0, right, 0, bottom), DrawContext::DrawMode::Outline, kFrameColor, alpha);
    // Inset by one pixel so that the fill leaves the outline visible.
    dc.drawRect(Rect(1, right - 1, 1, bottom - 1), DrawContext::DrawMode::Fill, kFillColor, alpha);
    const Font* drawing = font();
    if (drawing && !text().isEmpty()) {
        const int step = drawing->lineHeight() + 2;
        for (std::size_t i = 0; i < lines().size(); ++i)
            dc.drawText(*drawing, Point{4, 2 + static_cast<int>(i) * step}, lines()[i], kTextColor, alpha);
    }
    Window::draw(dc);
}

} // namespace UI
