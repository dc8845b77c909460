/*
 * Answers accessibility queries about a list box by reading the list on each call, with no copy of
 * rows or selection kept here. The row functions turn a zero-based row into a text, a flag or a
 * rectangle, while the get_acc functions work with child ids, where rows start at 1. Both lean on
 * list(), and the row functions use its result unchecked, so hasWidget() has to hold before they
 * are called.
 */
#include "Canvas/UI/Widgets/lists/AccessibilityServerListBox.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Widgets/lists/ListBox.h"

namespace UI::Native {

AccessibilityServerListBox::AccessibilityServerListBox(AccessibilityServer& parent, ListBox& list,
                                                       AccessibilityServerRootWin32& root)
    : AccessibilityServerItemList(parent, list, root) {}

// A null m_frame means detached, so m_window is not touched in that case.
ListBox* AccessibilityServerListBox::list() const {
    return m_frame ? dynamic_cast<ListBox*>(m_window) : nullptr;
}

std::size_t AccessibilityServerListBox::rowCount() const {
    return list()->itemCount();
}

std::optional<String> AccessibilityServerListBox::rowText(unsigned int row) const {
    // The empty text past the end.
    return list()->getItemText(row);
}

bool AccessibilityServerListBox::isRowSelected(unsigned int row) const {
    return list()->isItemSelected(row);
}

// An unknown row gives an invalid rectangle rather than an empty valid one.
checked_value<Rect> AccessibilityServerListBox::rowScreenRect(unsigned int row) const {
    const ListBoxItem* item = list()->getItem(row);
    if (!item)
        return {};
    return m_frame->frameToScreen(item->frameRect());
}

bool AccessibilityServerListBox::isRowShown(unsigned int row) const {
    // A row scrolled out of view keeps its last place, which may lie under
    // a shown row.
    const ListBoxItem* item = list()->getItem(row);
    return item && item->isVisible();
}

HResult AccessibilityServerListBox::get_accValue(Variant childId, BStr* value) {
    // A row has no value apart from its text, so its name serves as both; other ids go to the base
    // class.
    if (!isItemId(childId))
        return AccessibilityServer::get_accValue(childId, value);
    return get_accName(childId, value);
}

HResult AccessibilityServerListBox::get_accSelection(Variant* children) {
    if (!children)
        return E_INVALIDARG;
    *children = Variant{};
    ListBox* box = list();
    if (!box)
        return E_FAIL;
    // Only zero or one selected row fits in the single id returned here. No selection leaves the
    // variant empty and still succeeds.
    const std::vector<unsigned int> selected = box->selectedIndices();
    if (selected.size() > 1)
        return DISP_E_MEMBERNOTFOUND;
    // Child id 0 stands for the list itself, so row 0 is reported as 1 and row 4 as 5.
    if (selected.size() == 1)
        *children = Variant::i4(static_cast<std::int32_t>(selected.front()) + 1);
    return S_OK;
}

HResult AccessibilityServerListBox::get_accDefaultAction(Variant childId, BStr* action) {
    if (childId.type != Variant::VT_I4 || !action)
        return E_INVALIDARG;
    *action = std::nullopt;
    // S_FALSE tells the client that the request was valid but there is no default action to name.
    return m_frame ? S_FALSE : E_FAIL;
}

HResult AccessibilityServerListBox::accDoDefaultAction(Variant childId) {
    if (childId.type != Variant::VT_I4)
        return E_INVALIDARG;
    return m_frame ? DISP_E_MEMBERNOTFOUND : E_FAIL;
}

} // namespace UI::Native
