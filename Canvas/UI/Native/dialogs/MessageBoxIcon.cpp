/*
 * Paints the icon from filled shapes scaled to the area's width: the coloured disc first, then,
 * for a warning only, the mark over it.
 */
#include "Canvas/UI/Native/dialogs/MessageBoxIcon.h"

#include "Canvas/UI/DrawContext.h"

#include <algorithm>

namespace UI::Native {

namespace {

constexpr std::uint32_t kWarningMark = 0xFF303030u;

std::uint32_t iconColor(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return 0xFFD03030u;
    case MessageIcon::Warning:
        return 0xFFE0B000u;
    case MessageIcon::Question:
    case MessageIcon::Information:
        return 0xFF2060C0u;
    // None does not get here: drawMessageBoxIcon returns before it asks for a colour.
    default:
        return 0;
    }
}

} // namespace

void drawMessageBoxIcon(DrawContext& dc, MessageIcon icon, const Rect& area) {
    if (icon == MessageIcon::None)
        return;
    const int size = static_cast<int>(area.width());
    dc.drawRoundRect(area, size / 2, DrawContext::DrawMode::Fill, iconColor(icon), 255);
    if (icon != MessageIcon::Warning)
        return;
    // The "!": a bar and, under a gap, a square dot down the middle, in
    // proportion to the disc (at 32 pixels: 4 wide, rows 6-19 and 23-26).
    const int stroke = std::max(2, size / 8);
    const int left = area.left + (size - stroke) / 2;
    const int barTop = area.top + size * 3 / 16;
    const int barBottom = area.top + size * 5 / 8 - 1;
    // The gap is a tenth of the size but at least 2: at 16 pixels the bar covers rows 3-9 and the
    // dot rows 12-13.
    const int dotTop = barBottom + 1 + std::max(2, size / 10);
    // Rect's edges are inclusive: at 32 pixels left is 14 and right 17.
    const int right = left + stroke - 1;
    dc.drawRect(Rect(left, right, barTop, barBottom), DrawContext::DrawMode::Fill, kWarningMark, 255);
    dc.drawRect(Rect(left, right, dotTop, dotTop + stroke - 1), DrawContext::DrawMode::Fill, kWarningMark, 255);
}

} // namespace UI::Native
