#pragma once

#include "Canvas/UI/Widgets/lists/AccessibilityServerItemList.h"

namespace UI {

class ComboBoxPopup;

namespace Native {

// The server of a UI::ComboBoxPopup: the combo box's items are simple
// elements of this server, the popup's current (hovered) item is the
// selected one, and the default action of an item chooses it and closes the
// popup. Items lie one under the other, 17 pixels apart, as the popup's
// accessible item rectangles tell.
//
// User-interface thread only.
class AccessibilityServerComboBoxPopup : public AccessibilityServerItemList {
public:
    AccessibilityServerComboBoxPopup(AccessibilityServer& parent, ComboBoxPopup& popup,
                                     AccessibilityServerRootWin32& root);

    HResult get_accValue(Variant childId, BStr* value) override;
    HResult get_accSelection(Variant* children) override;
    HResult get_accDefaultAction(Variant childId, BStr* action) override;
    HResult accDoDefaultAction(Variant childId) override;

protected:
    bool hasWidget() const override { return popup() != nullptr; }
    std::size_t rowCount() const override;
    std::optional<String> rowText(unsigned int row) const override;
    bool isRowSelected(unsigned int row) const override;
    checked_value<Rect> rowScreenRect(unsigned int row) const override;

private:
    // The popup, or null when detached or the window is not one.
    ComboBoxPopup* popup() const;
};

} // namespace Native
} // namespace UI
