/*
 * Composes the label strings of menu items, with the key or shortcut text after a tab. One
 * function works from a key and its modifiers when an item is added, the other from the shortcut
 * stored in an item.
 */
#include "Canvas/UI/Native/menus/PopupMenu.h"

#include "kvbase/util/Translator.h"

namespace UI::Native {

namespace {

constexpr std::uint32_t kDeleteKey = 0x2E;
constexpr std::uint32_t kBackspaceKey = 0x08;

} // namespace

PopupMenu::~PopupMenu() = default;

String PopupMenu::labelWithKey(const String& text, std::uint32_t modifiers, std::uint32_t key,
                               const Language::Translator* translator) {
    if (key == 0)
        return text;
    if (key == kDeleteKey)
        return text + String("\tDel");
    if (key == kBackspaceKey)
        return text + String("\tBackspace");
    String label = text + String("\t");
    if (modifiers & MenuKeyCtrl)
        label +=
            translator ? translator->translate(String("Ctrl"), String("")) + String("+") : String("Ctrl+");
    if (modifiers & MenuKeyShift)
        label += String("Shift+");
    // The codes of these keys equal their characters: S with Ctrl and Shift ends as "Ctrl+Shift+S"
    // when no translator is given.
    const bool plain = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == ',';
    label += String(plain ? static_cast<char>(key) : '?');
    return label;
}

String PopupMenu::displayLabel(const PopupMenuItem& item) {
    if (item.hasShortcut && !item.shortcutText.isEmpty())
        return item.text + String("\t") + item.shortcutText;
    return item.text;
}

} // namespace UI::Native
