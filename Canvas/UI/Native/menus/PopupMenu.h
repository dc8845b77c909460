#pragma once

#include "Canvas/UI/DrawContext.h"

#include "params/UI/Point.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/Trackable.h"
#include "kvbase/util/checked_value.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Language {
class Translator;
}

namespace UI::Native {

class Menu;
class PopupMenu;

// The modifier bits of a menu item's key: the host window's key-state bits.
enum MenuKeyModifiers : std::uint32_t { MenuKeyCtrl = 0x08, MenuKeyShift = 0x10 };

// One entry of an accelerator table: flags, virtual-key code and the
// command it sends.
struct AcceleratorEntry {
    enum Flags : std::uint8_t { VirtualKey = 0x01, Shift = 0x04, Control = 0x08 };
    std::uint8_t flags = 0;
    std::uint16_t key = 0;
    std::uint16_t command = 0;
    bool operator==(const AcceleratorEntry&) const = default;
};

// One item of a popup menu.
struct PopupMenuItem {
    enum Kind : std::int32_t { Command = 0, Separator = 1 };
    Kind kind = Command;
    // The number the menu reports when the item is chosen (0 for a
    // separator); assigned afresh before each tracking.
    std::int32_t commandId = 0;
    // The label, with a tab and the key's text when added with a key.
    String text;
    // Fires when the item is chosen; lives as long as the item.
    std::shared_ptr<Signal<>> chosen;
    std::uint32_t modifiers = 0;
    std::uint32_t key = 0;
    std::shared_ptr<PopupMenu> submenu;
    bool enabled = true;
    bool checked = false;
    // The caller's, not interpreted here.
    std::array<std::int32_t, 2> tag{};
    // The shortcut shown after a tab (setItemShortcut); it changes no
    // accelerator.
    std::array<bool, 4> shortcutFlags{};
    std::uint16_t shortcutKey = 0;
    bool hasShortcut = false;
    String shortcutText;
};

// A popup menu (a context menu, or a menu of a menu bar) whose items carry
// signals: callers connect to an item's signal rather than switching on
// command numbers. Command numbers exist for the menu's tracking and for
// accelerator tables: they are assigned depth first, separators counted,
// just before a popup is tracked or when the menu bar rebuilds its
// accelerators. Index arguments count items from 0 in display order; an
// index past the last item does nothing.
//
// Threads: the user-interface thread.
class PopupMenu : public Trackable {
public:
    PopupMenu() = default;
    virtual ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    virtual void setItemText(std::size_t index, const String& text) = 0;
    virtual void setItemEnabled(std::size_t index, bool enabled) = 0;
    virtual void setItemChecked(std::size_t index, bool checked) = 0;
    virtual void setItemShortcut(std::size_t index, bool flag0, bool flag1, bool flag2, bool flag3,
                                 std::uint16_t key, const String& text) = 0;
    virtual void clearItemShortcut(std::size_t index) = 0;
    virtual void removeAllItems() = 0;
    // Shows the menu at a screen point and runs it until the user chooses
    // or dismisses it: the chosen item's index in command-number order
    // (its command id - 1), its signal fired before the return; empty when
    // dismissed.
    virtual checked_value<std::int32_t> track(WindowHandle owner, Point screenPoint) = 0;
    // Gives the items command ids from the running number on (depth
    // first, separators counted) and appends an accelerator entry for each
    // item with a key.
    virtual void assignCommandIds(std::int32_t& next, std::vector<AcceleratorEntry>& accelerators) = 0;
    // A separator (answers none), or a command item whose signal it
    // answers.
    virtual std::shared_ptr<Signal<>>
    addItem(bool separator, const String& text, bool checked, std::uint32_t modifiers, std::uint32_t key,
            std::shared_ptr<PopupMenu> submenu, std::array<std::int32_t, 2> tag,
            checked_value<std::int32_t> commandId, const Language::Translator* translator) = 0;

    const std::vector<PopupMenuItem>& items() const { return m_items; }
    bool shownInBar() const { return m_shownInBar; }
    void setShownInBar(bool shown) { m_shownInBar = shown; }
    Menu* menuBar() const { return m_menuBar; }
    void setMenuBar(Menu* bar) { m_menuBar = bar; }
    PopupMenu* parentPopup() const { return m_parentPopup; }
    void setParentPopup(PopupMenu* parent) { m_parentPopup = parent; }

    // The label of an item added with a key: the text, a tab and the key's
    // name ("Del", "Backspace", or the Ctrl and Shift prefixes and one
    // character: A-Z, 0-9 and "," as they are, "?" for any other key).
    static String labelWithKey(const String& text, std::uint32_t modifiers, std::uint32_t key,
                               const Language::Translator* translator);
    // What an item shows: its text, and its shortcut text after a tab.
    static String displayLabel(const PopupMenuItem& item);

protected:
    std::vector<PopupMenuItem> m_items;
    bool m_shownInBar = true;
    Menu* m_menuBar = nullptr;
    PopupMenu* m_parentPopup = nullptr;
};

} // namespace UI::Native
