#pragma once

#include "Canvas/UI/DrawContext.h"

#include "params/UI/Point.h"

namespace UI {

class Design;
class DesignAid;

namespace Native {
class PopupMenu;
}

// The design aid's options menu: every command of design mode, with its
// shortcut in its text, enabled and checked by the state of the design at
// the moment the menu opens. A chosen entry runs on the design of the frame
// that was live when the menu opened, and only while it still is.
//
// User-interface thread only.
class DesignAidOptionsMenu {
public:
    // Appends the entries, with their states and actions (tracked by the
    // design aid).
    static void fill(Native::PopupMenu& menu, Design& design, DesignAid& aid);
    // Builds the menu, runs it at the screen point owned by the native
    // window, and destroys it; a chosen entry's action has run on return.
    static void show(Design& design, DesignAid& aid, Native::WindowHandle owner, Point screenPoint);
};

} // namespace UI
