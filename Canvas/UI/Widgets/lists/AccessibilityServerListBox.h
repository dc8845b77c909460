#pragma once

#include "Canvas/UI/Widgets/lists/AccessibilityServerItemList.h"

namespace UI {

class ListBox;

namespace Native {

// The server of a UI::ListBox: its rows are drawn by the list rather than
// served one by one, so they are simple elements of this server (row text,
// selected flag, the screen rectangle of the row's item window).
//
// User-interface thread only.
class AccessibilityServerListBox : public AccessibilityServerItemList {
public:
    AccessibilityServerListBox(AccessibilityServer& parent, ListBox& list,
                               AccessibilityServerRootWin32& root);

    HResult get_accValue(Variant childId, BStr* value) override;
    HResult get_accSelection(Variant* children) override;
    HResult get_accDefaultAction(Variant childId, BStr* action) override;
    HResult accDoDefaultAction(Variant childId) override;

protected:
    bool hasWidget() const override { return list() != nullptr; }
    std::size_t rowCount() const override;
    std::optional<String> rowText(unsigned int row) const override;
    bool isRowSelected(unsigned int row) const override;
    checked_value<Rect> rowScreenRect(unsigned int row) const override;
    bool isRowShown(unsigned int row) const override;

private:
    // The list, or null when detached or the window is not one (both
    // answered E_FAIL).
    ListBox* list() const;
};

} // namespace Native
} // namespace UI
