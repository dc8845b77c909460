/*
 * Keeps the popups of a menu bar and turns their keyed items into one accelerator table. Adding a
 * popup links it back to the bar and rebuilds the table; destroying the bar cuts the links that
 * still point to it.
 */
#include "Canvas/UI/Native/menus/NativeMenu.h"

#include "Canvas/UI/Native/menus/AcceleratorEntryTable.h"
#include "Canvas/UI/Native/windows/ApplicationMainWindow.h"

namespace UI::Native {

NativeMenu::~NativeMenu() {
    // The popups outlive the bar when others still hold them.
    for (const std::shared_ptr<PopupMenu>& popup : m_subMenus)
        if (popup && popup->menuBar() == this)
            popup->setMenuBar(nullptr);
}

void NativeMenu::addSubMenu(const String&, std::shared_ptr<PopupMenu> submenu, bool shownInBar) {
    if (!submenu)
        return;
    submenu->setShownInBar(shownInBar);
    submenu->setMenuBar(this);
    m_subMenus.push_back(std::move(submenu));
    rebuildAccelerators();
}

std::shared_ptr<PopupMenu> NativeMenu::subMenu(std::size_t index) const {
    return index < m_subMenus.size() ? m_subMenus[index] : nullptr;
}

void NativeMenu::rebuildAccelerators() {
    // One counter runs across the popups, so the ids of the second continue where the first
    // stopped.
    std::int32_t next = 1;
    std::vector<AcceleratorEntry> entries;
    for (const std::shared_ptr<PopupMenu>& popup : m_subMenus)
        if (popup && popup->shownInBar())
            popup->assignCommandIds(next, entries);
    // Copied before the entries are moved into the table below.
    m_accelerators = entries;
    ApplicationMainWindow* main = ApplicationMainWindow::registered();
    if (!main)
        return;
    main->setAcceleratorTable(entries.empty() ? nullptr
                                              : std::make_unique<AcceleratorEntryTable>(std::move(entries)));
}

} // namespace UI::Native
