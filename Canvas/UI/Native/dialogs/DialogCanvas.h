#pragma once

#include "kvbase/util/String.h"

namespace UI {
class Canvas;
class Frame;
}

namespace UI::Native {

// The canvas of the toolkit's own dialogs and popups (message boxes, file
// choosers, popup menus), one per name and thread, made on first use with
// its default fonts: they need no editor to exist.
//
// Threads: the user-interface thread that shows the dialog.
Canvas& dialogCanvas(const String& name);

// Has the frame's draw context lay its texts out as the platform lays out
// the texts of its own dialogs and edit controls (PlatformTextPainter): for
// the frames of the toolkit's message boxes and text entry, which stand in
// for the system's. Call once the frame's host window is made.
void useDialogTextLayout(Frame& frame);

} // namespace UI::Native
