#pragma once

#include "kvbase/util/String.h"

namespace UI {
class Canvas;
}

namespace UI::Native {

// The canvas of the toolkit's own dialogs and popups (message boxes, file
// choosers, popup menus), one per name and thread, made on first use: they
// need no editor to exist.
//
// Threads: the user-interface thread that shows the dialog.
Canvas& dialogCanvas(const String& name);

} // namespace UI::Native
