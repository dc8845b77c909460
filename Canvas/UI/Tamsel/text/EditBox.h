#pragma once

#include "Canvas/UI/Widgets/popups/ControlValueClipboard.h"
#include "Canvas/UI/Widgets/values/Edit.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"

#include <cstdint>

namespace UI::Tamsel {

class ControlBackground;

// The family's single-line field: the standard edit over a control
// background, its text centred in the palette's "ListBoxItemTextColor",
// 150 x 17 with the height locked. A right press opens the frame's context
// menu with "Copy" and, when the clipboard holds a number, "Paste": the value
// travels as the slider groups' private float format and as text with five
// decimals.
//
// User-interface thread only.
class EditBox : public Edit {
public:
    enum MenuItem : unsigned int { ITEM_COPY = 0, ITEM_PASTE = 1 };

    static constexpr const char* kClipboardFormatName = "Quorlan_Audio_SliderValue";

    EditBox(Frame& frame, Window* parent, const String& name, const String& text);
    ~EditBox() override;

    // Every left press in the box, before the edit handles it.
    Signal<> pressedSignal;

    ControlBackground* background() const { return m_background; }
    Util::Clipboard::FormatId clipboardFormat() const { return m_clipboard.format(); }

    void onMenuItem(unsigned int item);

    void geometryChanged() override;
    void colorsRefreshed() override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool rightButtonDown(Point point, std::uint32_t flags) override;
    checked_value<int> characterIndexAt(Point point) override;

private:
    ControlBackground* m_background = nullptr;
    ControlValueClipboard m_clipboard{kClipboardFormatName};
};

} // namespace UI::Tamsel
