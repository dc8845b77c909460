#pragma once

#include "platform/WindowSystem.h"

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <vector>

namespace Platform::X11 {

// Which key a key event names, read from the keyboard's XKB layout as a
// shortcut needs it and whatever the layout types:
// - a keypad key follows Num Lock (and Shift, which turns it round): a digit
//   or the decimal key with it on, a moving key with it off;
// - a key of a group with Latin letters is what its first level names
//   (A on the key that types a, also on AZERTY's), and a key whose first
//   level is no key of ours (a digit row's "&", an "ö") is the key of the
//   US layout at its place;
// - in a group without Latin letters (Cyrillic, Greek, Hebrew) a key is the
//   one it is in the layout's first Latin group, or, when the layout has
//   none, the US layout's key at its place (named by XKB, so whatever the
//   server's key codes), so that Ctrl+V is Ctrl+V in any layout;
// - a shift key that picks characters (AltGr, the level-five and group
//   shifts) is none of our keys: it is never Alt;
// - so is a key that switches the group at the level the modifiers pick
//   (ISO_Next_Group on Alt with Shift held, where Alt+Shift switches the
//   layout), whatever its first level is.
// The key is the same for a key's press and its release while the
// modifiers stay as they were.
//
// What it reads of the layout stays until layoutChanged().
//
// Threads: its connection's.
class KeyboardLayout {
public:
    explicit KeyboardLayout(Display* display)
        : m_display(display) {}

    Keys::Key keyOf(unsigned int keycode, unsigned int state);
    // The server's keyboard map changed (a new layout).
    void layoutChanged();

private:
    bool groupHasLatinLetters(unsigned int group);
    Keys::Key keyAtPlace(unsigned int keycode);

    Display* m_display;
    // Per group: unknown (-1), without (0) or with (1) Latin letters.
    std::array<std::int8_t, 4> m_latinGroups{-1, -1, -1, -1};
    // The US layout's key at each key code's place; empty until needed.
    std::vector<Keys::Key> m_keysByPlace;
};

} // namespace Platform::X11
