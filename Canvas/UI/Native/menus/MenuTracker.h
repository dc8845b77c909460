#pragma once

#include "Canvas/UI/Native/menus/PopupMenu.h"

#include <cstdint>
#include <vector>

namespace UI::Native {

// Runs a popup menu on the screen: each open level is an override-redirect
// window the toolkit draws, the first one holding the pointer and keyboard
// grabs while a modal loop runs the thread's other work.
//
// Up and Down move through the enabled items of the innermost level, Right
// (or Return on an item with a submenu) opens the submenu, Left and Escape
// close the innermost submenu, Escape on the first level, Alt and F10
// dismiss, Return and Space choose. The pointer highlights what it is over
// and opens submenus; releasing either button over an item chooses it once
// the pointer has moved or a button went down over the menu; a press
// outside every level dismisses. Grey items and separators are never
// chosen.
//
// Threads: the user-interface thread.
class MenuTracker {
public:
    // The chosen item's command id, 0 when the menu was dismissed (or
    // cannot be shown).
    static std::int32_t run(PopupMenu& menu, WindowHandle owner, Point screenPoint);

    // The rows of one level as it is laid out: a row's top and height in
    // the level's window.
    struct Row {
        int top = 0;
        int height = 0;
    };
    struct Layout {
        int width = 0;
        int height = 0;
        std::vector<Row> rows;
        // The row under a point of the window; -1 for none.
        int rowAt(int x, int y) const;
    };
    static Layout layout(const PopupMenu& menu);
    // The next item the keys may highlight from a row, in a direction (+1
    // or -1), wrapping; -1 when there is none.
    static int nextSelectable(const PopupMenu& menu, int from, int direction);
};

} // namespace UI::Native
