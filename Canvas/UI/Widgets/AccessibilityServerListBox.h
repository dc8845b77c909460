#pragma once

#include "Canvas/UI/Native/AccessibilityServer.h"

namespace UI {

class ListBox;

namespace Native {

// The server of a UI::ListBox: its rows are drawn by the list rather than
// served one by one, so they are simple elements of this server, child ids
// 1 to n for rows 0 to n - 1, and it answers every question about them
// itself. For its own window (id 0) it answers as a plain server.
//
// User-interface thread only.
class AccessibilityServerListBox : public AccessibilityServer {
public:
    AccessibilityServerListBox(AccessibilityServer& parent, ListBox& list,
                               AccessibilityServerRootWin32& root);

    HResult get_accChildCount(std::int32_t* count) override;
    HResult get_accChild(Variant childId, IAccessible** child) override;
    HResult get_accName(Variant childId, BStr* name) override;
    HResult get_accValue(Variant childId, BStr* value) override;
    HResult get_accDescription(Variant childId, BStr* description) override;
    HResult get_accRole(Variant childId, Variant* role) override;
    HResult get_accState(Variant childId, Variant* state) override;
    HResult get_accKeyboardShortcut(Variant childId, BStr* shortcut) override;
    HResult get_accSelection(Variant* children) override;
    HResult get_accDefaultAction(Variant childId, BStr* action) override;
    HResult accLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                        Variant childId) override;
    HResult accHitTest(std::int32_t x, std::int32_t y, Variant* child) override;
    HResult accDoDefaultAction(Variant childId) override;

private:
    static bool isItemId(const Variant& childId) {
        return childId.type == Variant::VT_I4 && childId.lVal > 0;
    }
    // The list, or null when detached or the window is not one (both
    // answered E_FAIL).
    ListBox* list() const;
    // S_OK with the list for an item id; E_INVALIDARG, E_FAIL otherwise.
    HResult itemCheck(const Variant& childId, ListBox*& list) const;
    // The answer about the row an item id names: E_INVALIDARG for a null
    // result, the checks of itemCheck, else S_OK with answer (list, row).
    template <typename Result, typename Answer>
    HResult answerItem(const Variant& childId, Result* result, Answer answer) const {
        if (!result)
            return E_INVALIDARG;
        *result = Result{};
        ListBox* found = nullptr;
        if (HResult hr = itemCheck(childId, found); hr != S_OK)
            return hr;
        *result = answer(*found, static_cast<unsigned int>(childId.lVal - 1));
        return S_OK;
    }
};

} // namespace Native
} // namespace UI
