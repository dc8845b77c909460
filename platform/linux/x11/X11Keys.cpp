/*
 * Translates X11 keysyms and XKB key names into the platform's keys, and keysyms into UTF-8 text.
 * A keysym is first tested against contiguous ranges, where the key is the range's first key plus
 * an offset, and then against a table of single keys. A place on the keyboard is turned into the
 * US character printed there, which goes through the same keysym lookup, so both routes agree. The
 * functions share no mutable state and report an unknown key as NoKey and missing text as an empty
 * string.
 */
#include "platform/linux/x11/X11Keys.h"

#include "kvtext/Utf8.h"

#include <X11/keysym.h>

#include <cstring>
#include <string_view>

namespace Platform::X11 {

namespace {

struct KeyRow {
    std::uint32_t keysym;
    Keys::Key key;
};

// One row per named key; letters, digits, keypad digits and function keys
// are ranges below.
constexpr KeyRow kNamedKeys[] = {
    {XK_BackSpace, Keys::Backspace},
    {XK_Tab, Keys::Tab},
    {XK_ISO_Left_Tab, Keys::Tab},
    {XK_Return, Keys::Return},
    {XK_KP_Enter, Keys::KeypadEnter},
    {XK_Escape, Keys::Escape},
    {XK_space, Keys::Space},
    {XK_Prior, Keys::PageUp},
    {XK_Next, Keys::PageDown},
    {XK_End, Keys::End},
    {XK_Home, Keys::Home},
    {XK_Left, Keys::Left},
    {XK_Up, Keys::Up},
    {XK_Right, Keys::Right},
    {XK_Down, Keys::Down},
    {XK_Insert, Keys::Insert},
    {XK_Delete, Keys::Delete},
    {XK_Pause, Keys::Pause},
    {XK_Caps_Lock, Keys::CapsLock},
    {XK_Scroll_Lock, Keys::ScrollLock},
    {XK_Num_Lock, Keys::NumLock},
    {XK_Print, Keys::PrintScreen},
    {XK_Shift_L, Keys::Shift},
    {XK_Shift_R, Keys::Shift},
    {XK_Control_L, Keys::Control},
    {XK_Control_R, Keys::Control},
    {XK_Alt_L, Keys::Alt},
    {XK_Alt_R, Keys::Alt},
    {XK_Meta_L, Keys::Alt},
    {XK_Meta_R, Keys::Alt},
    {XK_Super_L, Keys::Super},
    {XK_Super_R, Keys::Super},
    {XK_Menu, Keys::Menu},
    {XK_Clear, Keys::Clear},
    {XK_KP_Begin, Keys::Clear},
    {XK_KP_Multiply, Keys::KeypadMultiply},
    {XK_KP_Add, Keys::KeypadAdd},
    {XK_KP_Separator, Keys::KeypadSeparator},
    {XK_KP_Subtract, Keys::KeypadSubtract},
    {XK_KP_Decimal, Keys::KeypadDecimal},
    {XK_KP_Delete, Keys::Delete},
    {XK_KP_Divide, Keys::KeypadDivide},
    {XK_KP_Home, Keys::Home},
    {XK_KP_End, Keys::End},
    {XK_KP_Prior, Keys::PageUp},
    {XK_KP_Next, Keys::PageDown},
    {XK_KP_Left, Keys::Left},
    {XK_KP_Up, Keys::Up},
    {XK_KP_Right, Keys::Right},
    {XK_KP_Down, Keys::Down},
    {XK_KP_Insert, Keys::Insert},
    {XK_semicolon, Keys::Semicolon},
    {XK_equal, Keys::Equal},
    {XK_comma, Keys::Comma},
    {XK_minus, Keys::Minus},
    {XK_period, Keys::Period},
    {XK_slash, Keys::Slash},
    {XK_grave, Keys::Grave},
    {XK_bracketleft, Keys::BracketLeft},
    {XK_backslash, Keys::Backslash},
    {XK_bracketright, Keys::BracketRight},
    {XK_apostrophe, Keys::Apostrophe},
};

} // namespace

// The offsets need Keys to number letters, digits, keypad digits and F1 to F24 without gaps and in
// keysym order. XK_c gives LetterA + 2, and so does XK_C.
Keys::Key keyForKeysym(std::uint32_t keysym) {
    if (keysym >= XK_a && keysym <= XK_z)
        return static_cast<Keys::Key>(Keys::LetterA + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return static_cast<Keys::Key>(Keys::LetterA + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9)
        return static_cast<Keys::Key>(Keys::Digit0 + (keysym - XK_0));
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return static_cast<Keys::Key>(Keys::Keypad0 + (keysym - XK_KP_0));
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return static_cast<Keys::Key>(Keys::F1 + (keysym - XK_F1));
    // Several keysyms may lead to one key, as the left and right Shift do, but each keysym has one
    // row, so the order of the rows does not matter.
    for (const KeyRow& row : kNamedKeys) {
        if (row.keysym == keysym)
            return row.key;
    }
    return Keys::NoKey;
}

Keys::Key keyForPlace(const char* name) {
    // Exactly four bytes are taken, so the name needs no terminator but must not be shorter.
    const std::string_view place(name, 4);
    if (place == "TLDE")
        return Keys::Grave;
    if (place == "BKSL")
        return Keys::Backslash;
    // The rows from the digits down, each from its first key.
    struct Row {
        char name;
        const char* keys;
    };
    constexpr Row kRows[] = {
        {'E', "1234567890-="}, {'D', "qwertyuiop[]"}, {'C', "asdfghjkl;'"}, {'B', "zxcvbnm,./"}};
    const auto digit = [](char c) {
        return c >= '0' && c <= '9';
    };
    if (place[0] != 'A' || !digit(place[2]) || !digit(place[3]))
        return Keys::NoKey;
    // Columns count from 1: "AD01" is the first key of row D, 'q', and "AE12" is '='. Column 0 or
    // one past the end of its row ends in NoKey.
    const std::size_t column = static_cast<std::size_t>((place[2] - '0') * 10 + (place[3] - '0'));
    for (const Row& row : kRows) {
        // The keysyms of ASCII characters are their codes.
        if (row.name == place[1] && column >= 1 && column <= std::strlen(row.keys))
            return keyForKeysym(static_cast<unsigned char>(row.keys[column - 1]));
    }
    return Keys::NoKey;
}

std::string textForKeysym(std::uint32_t keysym) {
    std::uint32_t code = 0;
    // These keysyms equal their code points. The Unicode keysyms below carry an offset instead:
    // 0x010020AC becomes 0x20AC, the euro sign.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        code = keysym;
    else if (keysym >= 0x01000100 && keysym <= 0x0110FFFF)
        code = keysym - 0x01000000;
    else if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        code = '0' + (keysym - XK_KP_0);
    // Zero means that no range matched. Surrogate values are refused because they are no
    // characters and have no valid UTF-8 form.
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    std::string text;
    Util::appendUtf8(text, static_cast<char32_t>(code));
    return text;
}

} // namespace Platform::X11
