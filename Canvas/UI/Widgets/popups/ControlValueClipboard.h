#pragma once

#include "params/UI/Point.h"

#include "kvbase/util/Clipboard.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <functional>

class Trackable;

namespace UI {

class Frame;

// Copy and paste of a value control's number through the system clipboard,
// and the "Copy" / "Paste" / "Edit" context menu that offers them.
//
// A copy puts the value on the clipboard twice: exactly, as the 4 bytes of a
// 32-bit float (little-endian) under the control kind's private format, and
// readably, as text with 5 decimals in the user's decimal separator. A paste
// prefers the private payload; without it the text must parse as a number.
// A private payload outside 4 ... 10000 bytes, or one that is not a finite
// number, offers nothing (the text is then not consulted), and so does text
// longer than 1000 bytes or text that is not a finite number.
//
// Every registration of one format name gives the same id, so each control
// makes its own instance.
//
// User-interface thread only, like the clipboard.
class ControlValueClipboard {
public:
    enum MenuItem : unsigned int { CopyItem = 0, PasteItem = 1, EditItem = 2 };

    static constexpr unsigned int kMaxPrivateBytes = 10000;
    static constexpr unsigned int kMaxTextBytes = 1000;
    static constexpr int kTextDecimals = 5;

    explicit ControlValueClipboard(const String& formatName);

    Util::Clipboard::FormatId format() const { return m_format; }

    // False when the clipboard could not be taken.
    bool copy(std::uintptr_t owner, float value) const;
    // The value a paste would apply; absent when there is none.
    checked_value<float> pasteValue(std::uintptr_t owner) const;

    // Fills the frame's shared context menu with the items the switches
    // allow (Paste only when there is something to paste), connects each to
    // `onItem` with its id for as long as `tracker` lives, and opens it at
    // the frame point. False, touching nothing, when the frame has no context
    // menu; true otherwise, also when no item was allowed and nothing opened.
    bool openContextMenu(Frame& frame, Point framePoint, bool copyPasteEnabled, bool editEnabled,
                         std::function<void(unsigned int)> onItem, const Trackable& tracker) const;

private:
    Util::Clipboard::FormatId m_format;
};

} // namespace UI
