#include "Canvas/UI/Native/dialogs/MessageBoxIcon.h"

#include "Canvas/UI/DrawContext.h"

namespace UI::Native {

namespace {

std::uint32_t iconColor(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return 0xFFD03030u;
    case MessageIcon::Warning:
        return 0xFFE0B000u;
    case MessageIcon::Question:
    case MessageIcon::Information:
        return 0xFF2060C0u;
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
}

} // namespace UI::Native
