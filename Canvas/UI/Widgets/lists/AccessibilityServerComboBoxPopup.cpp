/*
 * Answers accessibility queries about a combo box popup by reading the item texts and count from
 * the combo box, and the current row and item rectangles from the popup. The shared item list base
 * turns child ids into rows and calls the row methods here; the value, selection and default
 * action are answered directly. No row data is cached, so each answer reflects the widgets at the
 * time of the call.
 */
#include "Canvas/UI/Widgets/lists/AccessibilityServerComboBoxPopup.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Widgets/lists/ComboBox.h"
#include "Canvas/UI/Widgets/lists/ComboBoxPopup.h"

namespace UI::Native {

AccessibilityServerComboBoxPopup::AccessibilityServerComboBoxPopup(AccessibilityServer& parent,
                                                                   ComboBoxPopup& popup,
                                                                   AccessibilityServerRootWin32& root)
    : AccessibilityServerItemList(parent, popup, root) {}

ComboBoxPopup* AccessibilityServerComboBoxPopup::popup() const {
    return m_frame ? dynamic_cast<ComboBoxPopup*>(m_window) : nullptr;
}

// Dereferences the popup unchecked, as the other row methods do, so callers must first have
// established that the widget is there.
std::size_t AccessibilityServerComboBoxPopup::rowCount() const {
    return popup()->comboBox().itemCount();
}

std::optional<String> AccessibilityServerComboBoxPopup::rowText(unsigned int row) const {
    const ComboBox& combo = popup()->comboBox();
    if (row >= combo.itemCount())
        return std::nullopt;
    return combo.itemText(row);
}

bool AccessibilityServerComboBoxPopup::isRowSelected(unsigned int row) const {
    const checked_value<unsigned int> current = popup()->hoveredIndex();
    return current.valid && current.value == row;
}

// The item rectangle is relative to the popup, so it is moved by the popup's place in the frame
// before the conversion to the screen: an item at (0, 34) in a popup at (100, 50) lies at (100,
// 84) in the frame.
checked_value<Rect> AccessibilityServerComboBoxPopup::rowScreenRect(unsigned int row) const {
    if (row >= rowCount())
        return {};
    const Rect own = frameRect();
    return m_frame->frameToScreen(movedBy(popup()->accessibleItemRect(row), Point{own.left, own.top}));
}

HResult AccessibilityServerComboBoxPopup::get_accValue(Variant childId, BStr* value) {
    if (!value)
        return E_INVALIDARG;
    *value = std::nullopt;
    if (HResult hr = itemCheck(childId); hr != S_OK)
        return hr;
    // An item's value is its name; id 0 yields the hovered item's text, and a negative id is
    // refused.
    if (isItemId(childId))
        return get_accName(childId, value);
    if (childId.lVal != 0)
        return E_INVALIDARG;
    const checked_value<unsigned int> current = popup()->hoveredIndex();
    if (!current.valid)
        return S_FALSE;
    std::optional<String> text = rowText(current.value);
    if (!text)
        return S_FALSE;
    *value = std::move(*text);
    return S_OK;
}

HResult AccessibilityServerComboBoxPopup::get_accSelection(Variant* children) {
    if (!children)
        return E_INVALIDARG;
    *children = Variant{};
    ComboBoxPopup* shown = popup();
    if (!shown)
        return E_FAIL;
    // Rows count from 0 and child ids from 1, so hovered row 2 is reported as id 3. With nothing
    // hovered the answer stays an empty variant, still with S_OK.
    if (const checked_value<unsigned int> current = shown->hoveredIndex(); current.valid)
        *children = Variant::i4(static_cast<std::int32_t>(current.value) + 1);
    return S_OK;
}

HResult AccessibilityServerComboBoxPopup::get_accDefaultAction(Variant childId, BStr* action) {
    if (!action)
        return E_INVALIDARG;
    *action = std::nullopt;
    if (HResult hr = itemCheck(childId); hr != S_OK)
        return hr;
    *action = String("Select");
    return S_OK;
}

HResult AccessibilityServerComboBoxPopup::accDoDefaultAction(Variant childId) {
    if (HResult hr = itemCheck(childId); hr != S_OK)
        return hr;
    ComboBoxPopup& shown = *popup();
    checked_value<unsigned int> row;
    if (isItemId(childId))
        row = rowOf(childId);
    else if (childId.lVal == 0)
        row = shown.hoveredIndex();
    // Catches a negative id, which leaves the row unset, id 0 with nothing hovered, and an id past
    // the last item.
    if (!row.valid || row.value >= rowCount())
        return E_INVALIDARG;
    // The choice is announced while the popup is still open; closing comes second.
    shown.emitItemChosen(row.value);
    shown.close();
    return S_OK;
}

} // namespace UI::Native
