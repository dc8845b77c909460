/*
 * Keeps three palette colours and paints the base class's tool-tip box with them. The constructor
 * calls colorsRefreshed itself to fill them; draw reads the stored values, so a palette change
 * shows after the next colorsRefreshed.
 */
#include "Canvas/UI/Tamsel/panels/ToolTip.h"

#include "Canvas/UI/Canvas.h"

namespace UI::Tamsel {

ToolTip::ToolTip(Frame& frame)
    : UI::ToolTip(frame, nullptr) {
    colorsRefreshed();
}

ToolTip::~ToolTip() = default;

void ToolTip::colorsRefreshed() {
    const Canvas& owner = canvas();
    m_borderColor = owner.getPaletteColor("ToolTipBorderColor").valueOr(0);
    m_fillColor = owner.getPaletteColor("TooltTipFillColor").valueOr(0);
    m_textColor = owner.getPaletteColor("ToolTipTextColor").valueOr(0);
    invalidate();
}

void ToolTip::layout() {
    fitToLines();
}

void ToolTip::draw(DrawContext& dc) {
    drawBoxedLines(dc, m_borderColor, m_fillColor, m_textColor);
}

} // namespace UI::Tamsel
