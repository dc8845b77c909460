/*
 * Puts a background child and a palette text colour on the standard edit, and adds a copy and
 * paste menu. Size changes run through geometryChanged, which refits both the text and the
 * background. A chosen menu item comes back to onMenuItem, which moves the value between the edit
 * and the clipboard.
 */
#include "Canvas/UI/Tamsel/text/EditBox.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Tamsel/backgrounds/ControlBackground.h"
#include "Canvas/UI/Widgets/display/Text.h"

namespace UI::Tamsel {

EditBox::EditBox(Frame& frame, Window* parent, const String& name, const String& text)
    : Edit(frame, parent, name, text, false) {
    m_background = new ControlBackground(frame, this, name + " Background", 1);
    setMargin(4);
    m_background->sendBehind(nullptr);
    setHeight(17);
    setGeometry(rect().left, rect().top, 150, height());
    setAlignment(1);
    invalidate();
    colorsRefreshed();
}

EditBox::~EditBox() = default;

void EditBox::geometryChanged() {
    Edit::geometryChanged();
    if (Text* text = textWindow()) {
        // A box 17 high with a text 14 high gives 8 - 6 = 2, as integer division drops the halves.
        const int top = height() / 2 - (text->height() - 1) / 2;
        text->move(text->rect().left, top);
    }
    // Null until the constructor has made the background.
    if (m_background)
        m_background->setGeometry(0, 0, width(), height());
}

void EditBox::colorsRefreshed() {
    if (Text* text = textWindow())
        text->setColor(paletteColor("ListBoxItemTextColor").valueOr(0u));
}

bool EditBox::leftButtonDown(Point point, std::uint32_t flags) {
    pressedSignal.emit();
    return Edit::leftButtonDown(point, flags);
}

checked_value<int> EditBox::characterIndexAt(Point point) {
    Text* text = textWindow();
    if (!text)
        return {};
    // Converts by way of frame coordinates: with the box at x 100 and the text at 104, point 10
    // becomes 10 + 100 - 104 = 6.
    const Point inText{point.x + framePosition().x - text->framePosition().x,
                       point.y + framePosition().y - text->framePosition().y};
    return text->characterIndexAt(inText);
}

bool EditBox::rightButtonDown(Point point, std::uint32_t) {
    // While a window holds the capture, the press is swallowed and no menu opens.
    if (frame().captureWindow())
        return true;
    const Point framePoint{point.x + framePosition().x, point.y + framePosition().y};
    return m_clipboard.openContextMenu(
        frame(), framePoint, true, false, [this](unsigned int item) { onMenuItem(item); }, *this);
}

void EditBox::onMenuItem(unsigned int item) {
    const std::uintptr_t owner = frame().nativeWindow();
    if (item == ITEM_COPY) {
        m_clipboard.copy(owner, value().valueOr(0.0f));
        return;
    }
    if (item != ITEM_PASTE)
        return;
    const checked_value<float> pasted = m_clipboard.pasteValue(owner);
    if (!pasted.valid)
        return;
    // The value is set before edited is emitted, so listeners find the pasted number in place.
    setValue(pasted.value);
    edited.emit();
}

} // namespace UI::Tamsel
