/*
 * Implements the accessibility calls for widgets whose rows are mere numbers instead of objects.
 * Most methods first split on the child id: a positive one is handled here as a row, anything else
 * goes to the plain server. Row calls then clear their output where they have one to clear, check
 * the id and the attachment with itemCheck, and only afterwards ask the derived class's hooks. Hit
 * testing builds on accLocation, so both agree on where a row lies.
 */
#include "Canvas/UI/Widgets/lists/AccessibilityServerItemList.h"

#include "Canvas/UI/Accessible.h"
#include "Canvas/UI/Frame.h"

namespace UI::Native {

// The id's type is tested before the attachment, so a wrong type gives E_INVALIDARG even on a
// detached server. The row's range is not tested here; that is left to the hooks.
HResult AccessibilityServerItemList::itemCheck(const Variant& childId) const {
    if (childId.type != Variant::VT_I4)
        return E_INVALIDARG;
    if (!m_frame)
        return E_FAIL;
    return hasWidget() ? S_OK : E_FAIL;
}

HResult AccessibilityServerItemList::get_accChildCount(std::int32_t* count) {
    if (!count)
        return E_INVALIDARG;
    if (!m_frame || !hasWidget())
        return E_FAIL;
    *count = static_cast<std::int32_t>(rowCount());
    return S_OK;
}

// A null child with S_FALSE tells the client to keep using this server with the same id.
HResult AccessibilityServerItemList::get_accChild(Variant childId, IAccessible** child) {
    if (!child)
        return E_INVALIDARG;
    *child = nullptr;
    // Rows are no objects of their own.
    return childId.type == Variant::VT_I4 ? S_FALSE : E_INVALIDARG;
}

HResult AccessibilityServerItemList::get_accName(Variant childId, BStr* name) {
    if (!isItemId(childId))
        return AccessibilityServer::get_accName(childId, name);
    if (!name)
        return E_INVALIDARG;
    *name = std::nullopt;
    if (HResult hr = itemCheck(childId); hr != S_OK)
        return hr;
    // Id 3 asks for row 2; an id past the last row comes back without text and is refused.
    std::optional<String> text = rowText(rowOf(childId));
    if (!text)
        return E_INVALIDARG;
    *name = std::move(*text);
    return S_OK;
}

HResult AccessibilityServerItemList::get_accDescription(Variant childId, BStr* description) {
    if (!isItemId(childId))
        return AccessibilityServer::get_accDescription(childId, description);
    if (!description)
        return E_INVALIDARG;
    *description = std::nullopt;
    // Rows have no description, so neither the hooks nor the attachment are consulted.
    return S_FALSE;
}

HResult AccessibilityServerItemList::get_accRole(Variant childId, Variant* role) {
    if (!isItemId(childId))
        return AccessibilityServer::get_accRole(childId, role);
    if (!role)
        return E_INVALIDARG;
    *role = Variant{};
    if (HResult hr = itemCheck(childId); hr != S_OK)
        return hr;
    *role = Variant::i4(Accessible::RoleListItem);
    return S_OK;
}

HResult AccessibilityServerItemList::get_accState(Variant childId, Variant* state) {
    if (!isItemId(childId))
        return AccessibilityServer::get_accState(childId, state);
    if (!state)
        return E_INVALIDARG;
    *state = Variant{};
    if (HResult hr = itemCheck(childId); hr != S_OK)
        return hr;
    // Each row can be selected; the selected bit is added only for the row the widget names.
    std::uint32_t bits = Accessible::StateSelectable;
    if (isRowSelected(rowOf(childId)))
        bits |= Accessible::StateSelected;
    *state = Variant::i4(static_cast<std::int32_t>(bits));
    return S_OK;
}

HResult AccessibilityServerItemList::get_accKeyboardShortcut(Variant childId, BStr* shortcut) {
    if (childId.type != Variant::VT_I4 || !shortcut)
        return E_INVALIDARG;
    *shortcut = std::nullopt;
    // The window and its rows are answered alike: no shortcut while attached, failure once
    // detached.
    return m_frame ? S_FALSE : E_FAIL;
}

HResult AccessibilityServerItemList::accLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width,
                                                 std::int32_t* height, Variant childId) {
    if (!isItemId(childId))
        return AccessibilityServer::accLocation(left, top, width, height, childId);
    if (!left || !top || !width || !height)
        return E_INVALIDARG;
    if (HResult hr = itemCheck(childId); hr != S_OK)
        return hr;
    // The outputs are written only after the rectangle proved valid, so a failed call leaves the
    // caller's four values untouched.
    const checked_value<Rect> rect = rowScreenRect(rowOf(childId));
    if (!rect.valid)
        return E_INVALIDARG;
    *left = rect.value.left;
    *top = rect.value.top;
    *width = static_cast<std::int32_t>(rect.value.width());
    *height = static_cast<std::int32_t>(rect.value.height());
    return S_OK;
}

HResult AccessibilityServerItemList::accHitTest(std::int32_t x, std::int32_t y, Variant* child) {
    if (!child)
        return E_INVALIDARG;
    *child = Variant{};
    if (!m_frame || !hasWidget())
        return E_FAIL;
    const Point point{x, y};
    // A point outside the window ends the search before any row is measured.
    if (!screenRect().contains(point))
        return S_FALSE;
    const auto count = static_cast<std::int32_t>(rowCount());
    for (std::int32_t id = 1; id <= count; ++id) {
        // Rows the widget reports as not shown can't be hit, even where their rectangle would
        // contain the point.
        if (!isRowShown(static_cast<unsigned int>(id - 1)))
            continue;
        std::int32_t left = 0, top = 0, width = 0, height = 0;
        // A row without a location is passed over instead of failing the whole test.
        if (accLocation(&left, &top, &width, &height, Variant::i4(id)) != S_OK)
            continue;
        // The right and bottom edges are excluded, so a row at left 10 with width 50 covers x from
        // 10 to 59 and adjoining rows don't both claim a point. Should rows overlap, the lowest id
        // wins.
        if (x >= left && x < left + width && y >= top && y < top + height) {
            *child = Variant::i4(id);
            return S_OK;
        }
    }
    *child = Variant::self();
    // Inside the window but on no row, the window itself is the answer.
    return S_OK;
}

} // namespace UI::Native
