#pragma once

#include "Canvas/UI/Native/menus/Menu.h"

namespace UI::Native {

// The menu bar of this toolkit. Nothing attaches it to a window yet: it
// keeps its popups, runs commands and builds the accelerator table of the
// application's main window (one table per process; none is made while no
// main window is registered).
//
// Threads: the user-interface thread.
class NativeMenu : public Menu {
public:
    NativeMenu() = default;
    ~NativeMenu() override;

    void addSubMenu(const String& title, std::shared_ptr<PopupMenu> submenu, bool shownInBar) override;
    HostWindow* hostWindow() const override { return m_hostWindow; }
    std::shared_ptr<PopupMenu> subMenu(std::size_t index) const override;
    void rebuildAccelerators() override;

    // The entries of the last rebuild, also when no main window took them.
    const std::vector<AcceleratorEntry>& accelerators() const { return m_accelerators; }

private:
    std::vector<AcceleratorEntry> m_accelerators;
};

} // namespace UI::Native
