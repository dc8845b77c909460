#pragma once

#include "Canvas/UI/PlatformSupport.h"

#include "params/UI/Point.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstddef>
#include <functional>
#include <string>

namespace UI {

class Frame;

namespace Native {

// Typing a value in place: a small popup (18 pixels high, 29 wide unless
// given, its top 9 pixels above the point and centred on it) inside the
// frame's host window, drawn by the toolkit, holding the keyboard focus
// while a modal loop runs the thread's other work; the host window it is
// over takes no input meanwhile (ModalWindowDisabler). Text mode: the initial
// text starts selected; Tab, Return and the keypad's Enter confirm, Escape
// cancels, F10 or a key pressed with Alt held cancels, and so does Alt
// released with no other key pressed since it went down (Alt then Shift may
// switch the keyboard's layout, which keeps the entry) and no pointer button
// pressed or released (a window manager's Alt+drag or Alt+click, whose press
// the manager takes, keeps it too); a button pressed in
// another host window or the focus gone to another top-level window
// confirms. Key mode catches the first key other than Shift, Ctrl, Alt and
// Caps Lock with the modifiers held then (Alt included); a press elsewhere
// or the focus gone cancels. A window manager that takes the focus to the
// top-level window at a click into the entry ends neither: the entry takes
// the focus back.
//
// The text is edited as in a one-line edit control (TextEntryBuffer): Left,
// Right, Home and End move the caret, with Shift they select; Back and
// Delete delete the selection or the character before or after the caret;
// Ctrl+V and Shift+Insert paste the clipboard's first line over the
// selection; a click places the caret, a drag or a Shift+click selects.
// Typing and pasting stop at 100,000 UTF-16 units (kMaxUnits): what goes
// past them is left out as it comes in, and a paste reads no more of the
// clipboard's text than could go in, however long that text is.
//
// A confirmed text longer than that (one given longer at the start) is
// refused as a failed read: the call answers false and the caller's text
// stays. An empty entry confirms empty.
//
// The frame and its host window may go while the entry runs (a timer of the
// loop deletes them): the entry then ends at once as cancelled and touches
// neither again. The caller must check the same for itself before it
// touches anything of its own (Util::DeletionChecker).
//
// Threads: the user-interface thread of the frame.
class TextEntryPopup {
public:
    static constexpr int kDefaultWidth = 29;
    static constexpr int kHeight = 18;
    static constexpr std::size_t kMaxUnits = 100000;

    static bool runText(Frame& frame, Point point, String& text, checked_value<int> width,
                        std::int32_t alignment);
    static bool runKey(Frame& frame, Point point, KeyCapture& capture, checked_value<int> width);

    // Scripted answers in place of the popup (tests, automation); an empty
    // function shows the popup again.
    using TextScript = std::function<bool(String& text)>;
    using KeyScript = std::function<bool(KeyCapture& capture)>;
    static void setTextScript(TextScript script);
    static void setKeyScript(KeyScript script);

    // The read of a confirmed entry: the typed text replaces the caller's
    // when it fits; false, leaving the text, when it does not.
    static bool acceptTypedText(const std::u32string& typed, String& text);
};

} // namespace Native
} // namespace UI
