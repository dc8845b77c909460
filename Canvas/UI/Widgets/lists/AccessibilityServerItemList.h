#pragma once

#include "Canvas/UI/Native/accessibility/AccessibilityServer.h"

#include "kvbase/util/checked_value.h"

#include <cstddef>
#include <optional>

namespace UI::Native {

// What the servers of widgets that draw their own rows share: the rows are
// simple elements of the server, child ids 1 to n for rows 0 to n - 1, and
// the server answers every question about them itself from what the widget
// tells through the hooks below. For its own window (id 0) it answers as a
// plain server. Every hook is called only once the window test passed.
//
// User-interface thread only.
class AccessibilityServerItemList : public AccessibilityServer {
public:
    using AccessibilityServer::AccessibilityServer;

    HResult get_accChildCount(std::int32_t* count) override;
    HResult get_accChild(Variant childId, IAccessible** child) override;
    HResult get_accName(Variant childId, BStr* name) override;
    HResult get_accDescription(Variant childId, BStr* description) override;
    HResult get_accRole(Variant childId, Variant* role) override;
    HResult get_accState(Variant childId, Variant* state) override;
    HResult get_accKeyboardShortcut(Variant childId, BStr* shortcut) override;
    HResult accLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width, std::int32_t* height,
                        Variant childId) override;
    HResult accHitTest(std::int32_t x, std::int32_t y, Variant* child) override;

protected:
    static bool isItemId(const Variant& childId) {
        return childId.type == Variant::VT_I4 && childId.lVal > 0;
    }
    static Rect movedBy(const Rect& rect, Point by) {
        return Rect(rect.left + by.x, rect.right + by.x, rect.top + by.y, rect.bottom + by.y);
    }
    static unsigned int rowOf(const Variant& itemId) { return static_cast<unsigned int>(itemId.lVal - 1); }

    // Whether the server is attached to a window of the widget's class.
    virtual bool hasWidget() const = 0;
    virtual std::size_t rowCount() const = 0;
    // The row's text; none answers E_INVALIDARG.
    virtual std::optional<String> rowText(unsigned int row) const = 0;
    virtual bool isRowSelected(unsigned int row) const = 0;
    // The row's screen rectangle; none past the last row.
    virtual checked_value<Rect> rowScreenRect(unsigned int row) const = 0;
    // Whether a hit test may answer the row.
    virtual bool isRowShown(unsigned int) const { return true; }

    // S_OK for an id of the VT_I4 type on a server with its widget;
    // E_INVALIDARG, E_FAIL otherwise.
    HResult itemCheck(const Variant& childId) const;
};

} // namespace UI::Native
