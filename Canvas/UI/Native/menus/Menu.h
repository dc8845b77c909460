#pragma once

#include "Canvas/UI/Native/menus/PopupMenu.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace UI::Native {

class HostWindow;

// A menu bar: its popups, and command handlers by command id. It shares
// ownership of its popups. Its accelerator table (the keys of the items of
// the popups shown in the bar) is rebuilt whenever a popup is added to it
// or one of its popups gains or loses items.
//
// Threads: the user-interface thread.
class Menu {
public:
    Menu() = default;
    virtual ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    virtual void addSubMenu(const String& title, std::shared_ptr<PopupMenu> submenu, bool shownInBar) = 0;
    // Runs the command: a registered handler, else the item with that id
    // in the popups (whatever their shown-in-bar flag), searched in order
    // and depth first. False when nothing claims the id. Every level of the
    // search writes a MenuInvokeLogRecord.
    virtual bool invokeCommand(std::uint32_t commandId);
    virtual HostWindow* hostWindow() const = 0;
    virtual std::shared_ptr<PopupMenu> subMenu(std::size_t index) const = 0;
    virtual void rebuildAccelerators() = 0;

    // A handler that invokeCommand prefers to the items.
    void setCommandHandler(std::uint32_t commandId, std::shared_ptr<Signal<>> handler);

protected:
    std::vector<std::shared_ptr<PopupMenu>> m_subMenus;
    std::map<std::uint32_t, std::shared_ptr<Signal<>>> m_commandHandlers;
    HostWindow* m_hostWindow = nullptr;
};

} // namespace UI::Native
