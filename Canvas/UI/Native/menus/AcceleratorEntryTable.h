#pragma once

#include "Canvas/UI/Native/menus/PopupMenu.h"
#include "Canvas/UI/Native/windows/ApplicationMainWindow.h"

#include <vector>

namespace UI::Native {

// The accelerator table a menu bar hands to the application's main window:
// its entries in the order the bar's items gave them.
class AcceleratorEntryTable final : public AcceleratorTable {
public:
    explicit AcceleratorEntryTable(std::vector<AcceleratorEntry> entries)
        : m_entries(std::move(entries)) {}
    const std::vector<AcceleratorEntry>& entries() const { return m_entries; }

private:
    std::vector<AcceleratorEntry> m_entries;
};

} // namespace UI::Native
