/*
 * Fixes a plain line's size and colour for use as a separator.
 */
#include "Canvas/UI/Tamsel/backgrounds/ControlBackgroundDivider.h"

namespace UI::Tamsel {

ControlBackgroundDivider::ControlBackgroundDivider(Frame& frame, Window* parent, const String& name)
    : Line(frame, parent, name, InternalPart) {
    setWidth(1);
    // Keeps the position the line already has and sets only its size.
    setGeometry(rect().left, rect().top, width(), 16);
    setColor(paletteColor("ComboBoxPopupFrameColor").valueOr(0u));
    setLayoutOrigin(LayoutCreated);
}

ControlBackgroundDivider::~ControlBackgroundDivider() = default;

} // namespace UI::Tamsel
