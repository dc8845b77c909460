/*
 * Sizes and paints a plain tool tip with ToolTip's shared helpers, then lets Window draw over it.
 */
#include "Canvas/UI/Widgets/popups/SimpleToolTip.h"

namespace UI {

SimpleToolTip::SimpleToolTip(Frame& frame)
    : ToolTip(frame, nullptr) {}

void SimpleToolTip::layout() {
    fitToLines();
}

void SimpleToolTip::draw(DrawContext& dc) {
    drawBoxedLines(dc, kFrameColor, kFillColor, kTextColor);
    Window::draw(dc);
}

} // namespace UI
