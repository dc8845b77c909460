/*
 * Answers accessibility questions about a list box and its rows, which are addressed by number.
 * For names, values, descriptions, roles, states and locations, an id above 0 is handled here and
 * any other goes to the base server. Where a row has to be read, itemCheck supplies the list and
 * the id less one gives the row, so id 1 is row 0. The list is looked up anew through list()
 * rather than stored, so that a detached server can answer E_FAIL.
 */
#include "Canvas/UI/Widgets/AccessibilityServerListBox.h"

#include "Canvas/UI/Accessible.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Widgets/ListBox.h"

namespace UI::Native {

AccessibilityServerListBox::AccessibilityServerListBox(AccessibilityServer& parent, ListBox& list,
                                                       AccessibilityServerRootWin32& root)
    : AccessibilityServer(parent, list, root) {}

// m_frame is null once the server is detached, and it is tested first so that m_window is not
// touched after that. The cast yields null for a window of another class.
ListBox* AccessibilityServerListBox::list() const {
    return m_frame ? dynamic_cast<ListBox*>(m_window) : nullptr;
}

HResult AccessibilityServerListBox::itemCheck(const Variant& childId, ListBox*& found) const {
    found = nullptr;
    // The type is judged before the attachment: an id that is not a number gives E_INVALIDARG even
    // when detached. The caller's pointer is null after each failure.
    if (childId.type != Variant::VT_I4)
        return E_INVALIDARG;
    if (!m_frame)
        return E_FAIL;
    found = list();
    return found ? S_OK : E_FAIL;
}

HResult AccessibilityServerListBox::get_accChildCount(std::int32_t* count) {
    if (!count)
        return E_INVALIDARG;
    ListBox* box = list();
    if (!box)
        return E_FAIL;
    *count = static_cast<std::int32_t>(box->itemCount());
    return S_OK;
}

HResult AccessibilityServerListBox::get_accChild(Variant childId, IAccessible** child) {
    if (!child)
        return E_INVALIDARG;
    *child = nullptr;
    // Rows are no objects of their own.
    return childId.type == Variant::VT_I4 ? S_FALSE : E_INVALIDARG;
}

HResult AccessibilityServerListBox::get_accName(Variant childId, BStr* name) {
    if (!isItemId(childId))
        return AccessibilityServer::get_accName(childId, name);
    return answerItem(childId, name, [](ListBox& box, unsigned int row) { return box.getItemText(row); });
}

HResult AccessibilityServerListBox::get_accValue(Variant childId, BStr* value) {
    if (!isItemId(childId))
        return AccessibilityServer::get_accValue(childId, value);
    // A row's value is its text, the same answer as its name.
    return get_accName(childId, value);
}

HResult AccessibilityServerListBox::get_accDescription(Variant childId, BStr* description) {
    if (!isItemId(childId))
        return AccessibilityServer::get_accDescription(childId, description);
    if (!description)
        return E_INVALIDARG;
    *description = std::nullopt;
    return S_FALSE;
}

HResult AccessibilityServerListBox::get_accRole(Variant childId, Variant* role) {
    if (!isItemId(childId))
        return AccessibilityServer::get_accRole(childId, role);
    return answerItem(childId, role,
                      [](ListBox&, unsigned int) { return Variant::i4(Accessible::RoleListItem); });
}

HResult AccessibilityServerListBox::get_accState(Variant childId, Variant* state) {
    if (!isItemId(childId))
        return AccessibilityServer::get_accState(childId, state);
    return answerItem(childId, state, [](ListBox& box, unsigned int row) {
        std::uint32_t bits = Accessible::StateSelectable;
        if (box.isItemSelected(row))
            bits |= Accessible::StateSelected;
        return Variant::i4(static_cast<std::int32_t>(bits));
    });
}

HResult AccessibilityServerListBox::get_accKeyboardShortcut(Variant childId, BStr* shortcut) {
    // The window and its rows are answered alike, so the id is checked for its type but not for
    // its sign. S_FALSE with an empty result tells that there is no shortcut.
    if (childId.type != Variant::VT_I4 || !shortcut)
        return E_INVALIDARG;
    *shortcut = std::nullopt;
    return m_frame ? S_FALSE : E_FAIL;
}

HResult AccessibilityServerListBox::get_accSelection(Variant* children) {
    if (!children)
        return E_INVALIDARG;
    *children = Variant{};
    ListBox* box = list();
    if (!box)
        return E_FAIL;
    const std::vector<unsigned int> selected = box->selectedIndices();
    // The answer has room for a single id: with two or more rows selected the call fails and the
    // result stays empty.
    if (selected.size() > 1)
        return DISP_E_MEMBERNOTFOUND;
    // Row 3 selected gives id 4. With nothing selected the result stays empty and the call still
    // succeeds.
    if (selected.size() == 1)
        *children = Variant::i4(static_cast<std::int32_t>(selected.front()) + 1);
    return S_OK;
}

HResult AccessibilityServerListBox::get_accDefaultAction(Variant childId, BStr* action) {
    if (childId.type != Variant::VT_I4 || !action)
        return E_INVALIDARG;
    *action = std::nullopt;
    return m_frame ? S_FALSE : E_FAIL;
}

HResult AccessibilityServerListBox::accLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width,
                                                std::int32_t* height, Variant childId) {
    if (!isItemId(childId))
        return AccessibilityServer::accLocation(left, top, width, height, childId);
    if (!left || !top || !width || !height)
        return E_INVALIDARG;
    ListBox* box = nullptr;
    // Success here also proves that m_frame is set, which the screen position below relies on.
    if (HResult hr = itemCheck(childId, box); hr != S_OK)
        return hr;
    const ListBoxItem* item = box->getItem(static_cast<unsigned int>(childId.lVal - 1));
    if (!item)
        return E_INVALIDARG;
    // Row rectangles are shifted by the frame's place on the screen: left 10 in a client area that
    // starts at 200 is reported as 210.
    const Point origin = m_frame->clientScreenPosition();
    const Rect rect = item->frameRect();
    *left = rect.left + origin.x;
    *top = rect.top + origin.y;
    *width = static_cast<std::int32_t>(rect.width());
    *height = static_cast<std::int32_t>(rect.height());
    return S_OK;
}

HResult AccessibilityServerListBox::accHitTest(std::int32_t x, std::int32_t y, Variant* child) {
    if (!child)
        return E_INVALIDARG;
    *child = Variant{};
    ListBox* box = list();
    if (!box)
        return E_FAIL;
    const Point point{x, y};
    const Rect own = screenRect();
    if (!(point.x >= own.left && point.x <= own.right && point.y >= own.top && point.y <= own.bottom))
        return S_FALSE;
    // A point inside the list that no visible row covers ends as a hit on the list itself.
    const auto count = static_cast<std::int32_t>(box->itemCount());
    for (std::int32_t id = 1; id <= count; ++id) {
        // A row scrolled out of view keeps its last place, which may lie
        // under a shown row.
        if (!box->getItem(static_cast<unsigned int>(id - 1))->isVisible())
            continue;
        std::int32_t left = 0, top = 0, width = 0, height = 0;
        if (accLocation(&left, &top, &width, &height, Variant::i4(id)) != S_OK)
            continue;
        // The right and bottom edges are left out, so two touching rows do not both claim a point:
        // a row at top 40 with height 20 covers 40 to 59.
        if (x >= left && x < left + width && y >= top && y < top + height) {
            *child = Variant::i4(id);
            return S_OK;
        }
    }
    *child = Variant::self();
    return S_OK;
}

HResult AccessibilityServerListBox::accDoDefaultAction(Variant childId) {
    if (childId.type != Variant::VT_I4)
        return E_INVALIDARG;
    // Neither the list nor its rows offer a default action, so an attached server answers that the
    // member is not there.
    return m_frame ? DISP_E_MEMBERNOTFOUND : E_FAIL;
}

} // namespace UI::Native
