#pragma once

#include "Canvas/UI/Window.h"

#include "params/UI/Size.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>

namespace UI {

class ComboBox;

namespace Native {
class HostWindow;
}

// The list a combo box shows while it is open: one row per item of the
// combo box, each as high as the combo box, a hovered row that follows the
// pointer (once it has moved 3 pixels since opening) and the arrow keys, and
// a choice by click, Enter or press-drag-release, reported through
// itemChosen. It keeps no items of its own: it reads the combo box's on
// every use. It lives in the frame of the combo box's popup host window,
// as the content of the combo box's popup scroll view.
//
// User-interface thread only.
class ComboBoxPopup : public Window {
public:
    ComboBoxPopup(Native::HostWindow& host, ComboBox& comboBox);
    ~ComboBoxPopup() override;

    Signal<unsigned int> itemChosen;
    Signal<> hoverMoved;

    ComboBox& comboBox() const { return *m_comboBox; }
    bool isOpen() const { return m_open; }
    void setOpen(bool open) { m_open = open; }
    // Chooses the row under the point, if any, then closes.
    void clickAt(Point point);
    // Closes as the combo box does; nothing while closed.
    void close();

    std::uint32_t frameColor = 0xff888888;
    std::uint32_t backgroundColor = 0xff222222;
    std::uint32_t highlightColor = 0xff888888;
    Point highlightInset;
    bool centreTexts = false;
    checked_value<int> fontIndex;

    // Operations a look replaces.
    virtual Size preferredSize();
    virtual Point offsetFromComboBox();
    virtual checked_value<unsigned int> hoveredIndex() { return m_hovered; }
    virtual void setHoveredIndex(checked_value<unsigned int> row);
    // Rows 17 pixels apart, whatever the row height: what accessibility
    // clients are told.
    virtual Rect accessibleItemRect(unsigned int row);
    virtual void emitItemChosen(unsigned int row) { itemChosen.emit(row); }
    virtual int rowHeight();
    virtual checked_value<unsigned int> indexAtPoint(Point point);
    virtual void hoverMovedByKey(unsigned int) {}
    virtual void opened() {}
    virtual void closing() {}

    bool accessibilityIgnored() override { return false; }
    std::int32_t accessibleRole() override { return Accessible::RoleList; }
    Native::AccessibilityServer*
    createAccessibilityServer(Native::AccessibilityServer& parent,
                              Native::AccessibilityServerRootWin32& root) override;

    void draw(DrawContext& dc) override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool mouseMove(Point point, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t modifiers, bool repeat) override;

private:
    // The width of the popup scroll view's vertical bar while it shows.
    int visibleBarWidth() const;
    String rowText(unsigned int row) const;

    Native::HostWindow* m_host;
    ComboBox* m_comboBox;
    checked_value<unsigned int> m_hovered;
    bool m_open = false;
};

} // namespace UI
