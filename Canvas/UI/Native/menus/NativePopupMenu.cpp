/*
 * Builds a popup's item list and runs the popup to a chosen command. Adding an item hands the
 * caller its signal; tracking renumbers the whole tree depth first, gets a command id from a
 * script or the drawn menu, finds the item with that id and fires its signal. Adding or removing
 * items also asks the owning bar, if there is one, to rebuild, while changes to text, state or
 * shortcut do not.
 */
#include "Canvas/UI/Native/menus/NativePopupMenu.h"

#include "Canvas/UI/Native/menus/Menu.h"
#include "Canvas/UI/Native/menus/MenuTracker.h"

namespace UI::Native {

namespace {

NativePopupMenu::TrackScript& trackScript() {
    // One script per thread: setting it on one thread does not answer for menus tracked on
    // another.
    thread_local NativePopupMenu::TrackScript script;
    return script;
}

// The signal of the item with a command id, searched depth first.
std::shared_ptr<Signal<>> signalOfCommand(const PopupMenu& menu, std::int32_t commandId) {
    for (const PopupMenuItem& item : menu.items()) {
        // The kind is tested too, so a separator finds nothing; an item is tested before its
        // submenu.
        if (item.kind == PopupMenuItem::Command && item.commandId == commandId)
            return item.chosen;
        if (item.submenu)
            if (std::shared_ptr<Signal<>> found = signalOfCommand(*item.submenu, commandId))
                return found;
    }
    return nullptr;
}

} // namespace

NativePopupMenu::~NativePopupMenu() = default;

void NativePopupMenu::setTrackScript(TrackScript script) {
    trackScript() = std::move(script);
}

void NativePopupMenu::barItemsChanged() {
    if (m_menuBar)
        m_menuBar->rebuildAccelerators();
}

std::shared_ptr<Signal<>> NativePopupMenu::addItem(bool separator, const String& text, bool checked,
                                                   std::uint32_t modifiers, std::uint32_t key,
                                                   std::shared_ptr<PopupMenu> submenu,
                                                   std::array<std::int32_t, 2> tag,
                                                   checked_value<std::int32_t> commandId,
                                                   const Language::Translator* translator) {
    std::shared_ptr<Signal<>> answer;
    PopupMenuItem item;
    if (separator) {
        item.kind = PopupMenuItem::Separator;
        item.text = String("");
    } else {
        item.kind = PopupMenuItem::Command;
        item.text = labelWithKey(text, modifiers, key, translator);
        // A given number is zero-based and stored one higher, so 4 becomes 5; without one the
        // position counts, so the third item gets 3. The next assignCommandIds replaces either.
        item.commandId =
            commandId.valid ? commandId.value + 1 : static_cast<std::int32_t>(m_items.size()) + 1;
        item.chosen = std::make_shared<Signal<>>();
        item.modifiers = modifiers;
        item.key = key;
        item.checked = checked;
        item.tag = tag;
        if (submenu) {
            submenu->setParentPopup(this);
            item.submenu = std::move(submenu);
        }
        answer = item.chosen;
    }
    m_items.push_back(std::move(item));
    barItemsChanged();
    return answer;
}

void NativePopupMenu::setItemText(std::size_t index, const String& text) {
    if (index < m_items.size())
        m_items[index].text = text;
}

void NativePopupMenu::setItemEnabled(std::size_t index, bool enabled) {
    if (index < m_items.size())
        m_items[index].enabled = enabled;
}

void NativePopupMenu::setItemChecked(std::size_t index, bool checked) {
    if (index < m_items.size())
        m_items[index].checked = checked;
}

void NativePopupMenu::setItemShortcut(std::size_t index, bool flag0, bool flag1, bool flag2, bool flag3,
                                      std::uint16_t key, const String& text) {
    if (index >= m_items.size())
        return;
    PopupMenuItem& item = m_items[index];
    item.shortcutFlags = {flag0, flag1, flag2, flag3};
    item.shortcutKey = key;
    item.hasShortcut = true;
    item.shortcutText = text;
}

void NativePopupMenu::clearItemShortcut(std::size_t index) {
    if (index >= m_items.size())
        return;
    PopupMenuItem& item = m_items[index];
    item.shortcutFlags = {};
    item.shortcutKey = 0;
    item.hasShortcut = false;
    item.shortcutText = String("");
}

void NativePopupMenu::removeAllItems() {
    // A submenu held elsewhere outlives its item, so its back pointer is cleared, unless it has
    // since been given another parent.
    for (PopupMenuItem& item : m_items)
        if (item.submenu && item.submenu->parentPopup() == this)
            item.submenu->setParentPopup(nullptr);
    m_items.clear();
    barItemsChanged();
}

// The recursion shares the counter, so ids are unique over the tree. Starting from 1, the items
// Open, separator, Recent with two children, and Quit get 1, none (2 is skipped), 3 with 4 and 5
// below it, and 6.
void NativePopupMenu::assignCommandIds(std::int32_t& next, std::vector<AcceleratorEntry>& accelerators) {
    for (PopupMenuItem& item : m_items) {
        if (item.kind == PopupMenuItem::Separator) {
            ++next;
            continue;
        }
        item.commandId = next++;
        if (item.key != 0) {
            AcceleratorEntry entry;
            // The item's modifier bits differ from the entry's flags, so they are mapped one by
            // one: Ctrl with Shift, 0x18 in the item, gives 0x0D together with VirtualKey.
            entry.flags = AcceleratorEntry::VirtualKey;
            if (item.modifiers & MenuKeyCtrl)
                entry.flags |= AcceleratorEntry::Control;
            if (item.modifiers & MenuKeyShift)
                entry.flags |= AcceleratorEntry::Shift;
            entry.key = static_cast<std::uint16_t>(item.key);
            entry.command = static_cast<std::uint16_t>(item.commandId);
            accelerators.push_back(entry);
        }
        if (item.submenu)
            item.submenu->assignCommandIds(next, accelerators);
    }
}

checked_value<std::int32_t> NativePopupMenu::track(WindowHandle owner, Point screenPoint) {
    std::int32_t next = 1;
    std::vector<AcceleratorEntry> unused;
    assignCommandIds(next, unused);

    std::int32_t chosen = 0;
    std::optional<std::int32_t> scripted;
    if (trackScript())
        scripted = trackScript()(*this);
    // An empty optional falls through to the drawn menu, while a scripted 0 counts as dismissed.
    chosen = scripted ? *scripted : MenuTracker::run(*this, owner, screenPoint);
    if (chosen <= 0)
        return {};
    // Holding the shared pointer keeps the signal alive even if a handler removes the items during
    // the emit. An id that no command item has ends like a dismissal.
    const std::shared_ptr<Signal<>> signal = signalOfCommand(*this, chosen);
    if (!signal)
        return {};
    signal->emit();
    return checked_value<std::int32_t>(chosen - 1);
}

} // namespace UI::Native
