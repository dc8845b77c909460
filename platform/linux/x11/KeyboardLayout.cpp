#include "platform/linux/x11/KeyboardLayout.h"

#include "platform/linux/x11/X11Keys.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace Platform::X11 {

namespace {

constexpr unsigned int kMaxGroups = 4;

// Keysyms that type something (dead keys among them), as against the keys
// that move, edit, shift or switch.
bool typesCharacter(KeySym symbol) {
    return (symbol >= 0x20 && symbol < 0xFE00) || (symbol >= XK_dead_grave && symbol <= 0xFE8F) ||
           (symbol >= 0x01000000 && symbol <= 0x0110FFFF);
}

// The keysyms that shift, latch, lock or switch the layout's group.
bool switchesGroup(KeySym symbol) {
    return symbol == XK_Mode_switch || (symbol >= XK_ISO_Group_Latch && symbol <= XK_ISO_Last_Group_Lock);
}

} // namespace

Keys::Key KeyboardLayout::keyOf(unsigned int keycode, unsigned int state) {
    const auto code = static_cast<KeyCode>(keycode);
    const unsigned int group = XkbGroupForCoreState(state);
    unsigned int consumed = 0;
    // The first level in the event's group, which XKB wraps into the key's
    // own groups as the server does.
    KeySym plain = NoSymbol;
    XkbLookupKeySym(m_display, code, XkbBuildCoreState(0, group), &consumed, &plain);
    // What the key is at the level the modifiers pick.
    KeySym shown = NoSymbol;
    XkbLookupKeySym(m_display, code, state, &consumed, &shown);
    // A key that the held modifiers make a group switch (Alt with Shift held,
    // where Alt+Shift switches the layout) does that alone, whatever its
    // first level is.
    if (switchesGroup(shown))
        return Keys::NoKey;
    if (IsKeypadKey(plain)) {
        // With Num Lock on, the decimal key types the layout's separator,
        // which is "," in many.
        if (plain == XK_KP_Delete && shown != NoSymbol && shown != XK_KP_Delete)
            return Keys::KeypadDecimal;
        return keyForKeysym(static_cast<std::uint32_t>(shown != NoSymbol ? shown : plain));
    }
    if (!typesCharacter(plain))
        return keyForKeysym(static_cast<std::uint32_t>(plain));
    if (groupHasLatinLetters(group)) {
        const Keys::Key named = keyForKeysym(static_cast<std::uint32_t>(plain));
        return named != Keys::NoKey ? named : keyAtPlace(keycode);
    }
    for (unsigned int other = 0; other < kMaxGroups; ++other) {
        if (other == group || !groupHasLatinLetters(other))
            continue;
        const Keys::Key latin =
            keyForKeysym(static_cast<std::uint32_t>(XkbKeycodeToKeysym(m_display, code, other, 0)));
        if (latin != Keys::NoKey)
            return latin;
    }
    return keyAtPlace(keycode);
}

void KeyboardLayout::layoutChanged() {
    m_latinGroups.fill(-1);
    m_keysByPlace.clear();
}

bool KeyboardLayout::groupHasLatinLetters(unsigned int group) {
    if (group >= kMaxGroups)
        return false;
    std::int8_t& known = m_latinGroups[group];
    if (known < 0) {
        int minCode = 0;
        int maxCode = 0;
        XDisplayKeycodes(m_display, &minCode, &maxCode);
        int letters = 0;
        for (int code = minCode; code <= maxCode; ++code) {
            const KeySym symbol = XkbKeycodeToKeysym(m_display, static_cast<KeyCode>(code), group, 0);
            if (symbol >= XK_a && symbol <= XK_z)
                ++letters;
        }
        // A layout for a Latin script has the alphabet on its first level;
        // others have none there, or a few borrowed ones.
        known = letters >= 13 ? 1 : 0;
    }
    return known == 1;
}

Keys::Key KeyboardLayout::keyAtPlace(unsigned int keycode) {
    if (m_keysByPlace.empty()) {
        m_keysByPlace.assign(256, Keys::NoKey);
        if (XkbDescPtr keyboard = XkbGetMap(m_display, 0, XkbUseCoreKbd)) {
            if (XkbGetNames(m_display, XkbKeyNamesMask, keyboard) == Success && keyboard->names &&
                keyboard->names->keys) {
                for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code)
                    m_keysByPlace[static_cast<std::size_t>(code)] =
                        keyForPlace(keyboard->names->keys[code].name);
            }
            XkbFreeKeyboard(keyboard, XkbAllComponentsMask, True);
        }
    }
    return keycode < m_keysByPlace.size() ? m_keysByPlace[keycode] : Keys::NoKey;
}

} // namespace Platform::X11
