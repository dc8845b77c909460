#pragma once

#include "Canvas/UI/Native/menus/PopupMenu.h"

#include <functional>
#include <optional>

namespace UI::Native {

// The popup menu of this toolkit: tracked in override-redirect windows it
// draws itself (MenuTracker), with the pointer and keyboard grabbed while it
// is up. A popup that is the submenu of an item belongs to that item.
//
// Threads: the user-interface thread.
class NativePopupMenu : public PopupMenu {
public:
    NativePopupMenu() = default;
    ~NativePopupMenu() override;

    void setItemText(std::size_t index, const String& text) override;
    void setItemEnabled(std::size_t index, bool enabled) override;
    void setItemChecked(std::size_t index, bool checked) override;
    void setItemShortcut(std::size_t index, bool flag0, bool flag1, bool flag2, bool flag3, std::uint16_t key,
                         const String& text) override;
    void clearItemShortcut(std::size_t index) override;
    void removeAllItems() override;
    checked_value<std::int32_t> track(WindowHandle owner, Point screenPoint) override;
    void assignCommandIds(std::int32_t& next, std::vector<AcceleratorEntry>& accelerators) override;
    std::shared_ptr<Signal<>> addItem(bool separator, const String& text, bool checked,
                                      std::uint32_t modifiers, std::uint32_t key,
                                      std::shared_ptr<PopupMenu> submenu, std::array<std::int32_t, 2> tag,
                                      checked_value<std::int32_t> commandId,
                                      const Language::Translator* translator) override;

    // Scripted answers in place of the drawn menu (tests, automation): the
    // function answers the chosen command id (0 for dismissed), or nothing
    // to show the menu after all. An empty function removes it.
    using TrackScript = std::function<std::optional<std::int32_t>(const PopupMenu& menu)>;
    static void setTrackScript(TrackScript script);

private:
    void barItemsChanged();
};

} // namespace UI::Native
