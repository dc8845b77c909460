/*
 * Finds what claims a command id and runs it. A lookup in the handler map comes first; failing
 * that, the popups are walked recursively, each level keeping its own log record on the stack, so
 * nested records close innermost first.
 */
#include "Canvas/UI/Native/menus/Menu.h"

#include "Canvas/UI/Native/menus/MenuInvokeLogRecord.h"

namespace UI::Native {

namespace {

bool invokeInPopup(const PopupMenu& popup, std::uint32_t commandId) {
    MenuInvokeLogRecord record(commandId);
    for (const PopupMenuItem& item : popup.items()) {
        if (item.kind == PopupMenuItem::Command && static_cast<std::uint32_t>(item.commandId) == commandId) {
            // A copy: the handler may remove the item.
            if (const std::shared_ptr<Signal<>> chosen = item.chosen)
                chosen->emit();
            return true;
        }
        // An item is tested before its own submenu. A failed branch closes its record as not
        // handled, and the walk goes on with the next item.
        if (item.submenu && invokeInPopup(*item.submenu, commandId))
            return true;
    }
    record.setClosingText(String("Not Handled"));
    return false;
}

} // namespace

Menu::~Menu() = default;

void Menu::setCommandHandler(std::uint32_t commandId, std::shared_ptr<Signal<>> handler) {
    m_commandHandlers[commandId] = std::move(handler);
}

bool Menu::invokeCommand(std::uint32_t commandId) {
    MenuInvokeLogRecord record(commandId);
    const auto handler = m_commandHandlers.find(commandId);
    if (handler != m_commandHandlers.end()) {
        // A copy: the handler may replace itself.
        const std::shared_ptr<Signal<>> signal = handler->second;
        // An entry with an empty signal still claims the id: nothing is emitted, the popups are
        // not searched and the result is true.
        if (signal)
            signal->emit();
        return true;
    }
    // A copy too: a handler may change the bar.
    const std::vector<std::shared_ptr<PopupMenu>> subMenus = m_subMenus;
    for (const std::shared_ptr<PopupMenu>& popup : subMenus)
        if (popup && invokeInPopup(*popup, commandId))
            return true;
    record.setClosingText(String("Not Handled"));
    return false;
}

} // namespace UI::Native
