#pragma once

#include "Canvas/UI/Native/dialogs/MessageBoxes.h"

namespace UI::Native {

// The icon a message box shows left of its text, drawn to fill `area` (a
// square): a disc in the kind's colour, the warning's with a dark "!" on
// it. Nothing for MessageIcon::None.
//
// User-interface thread only, as the box that draws it.
void drawMessageBoxIcon(DrawContext& dc, MessageIcon icon, const Rect& area);

} // namespace UI::Native
