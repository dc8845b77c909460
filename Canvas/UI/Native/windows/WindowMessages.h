#pragma once

#include "platform/WindowSystem.h"

#include <cstdint>

// The window procedure's vocabulary: the message, virtual-key and mouse-key
// numbers the toolkit's window logic was written in. The host windows turn
// the window system's events into these (MessageTranslator) and handle them
// in one procedure (NativeHostWindow::windowProc), so the rules of that
// procedure read as they were designed.
namespace UI::Native::Msg {

// Messages.
constexpr std::uint32_t WM_DESTROY = 0x0002;
constexpr std::uint32_t WM_MOVE = 0x0003;
constexpr std::uint32_t WM_SIZE = 0x0005;
constexpr std::uint32_t WM_ACTIVATE = 0x0006;
constexpr std::uint32_t WM_SETFOCUS = 0x0007;
constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
constexpr std::uint32_t WM_PAINT = 0x000F;
constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_QUIT = 0x0012;
constexpr std::uint32_t WM_ERASEBKGND = 0x0014;
constexpr std::uint32_t WM_SHOWWINDOW = 0x0018;
constexpr std::uint32_t WM_CANCELMODE = 0x001F;
constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_CHAR = 0x0102;
constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
constexpr std::uint32_t WM_SYSCHAR = 0x0106;
constexpr std::uint32_t WM_TIMER = 0x0113;
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
constexpr std::uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr std::uint32_t WM_MOUSEHWHEEL = 0x020E;
constexpr std::uint32_t WM_EXITSIZEMOVE = 0x0232;
constexpr std::uint32_t WM_MOUSELEAVE = 0x02A3;

// WM_ACTIVATE's low word.
constexpr std::uint32_t WA_INACTIVE = 0;
constexpr std::uint32_t WA_ACTIVE = 1;

// Mouse-key flags of a mouse message's wParam.
constexpr std::uint32_t MK_LBUTTON = 0x0001;
constexpr std::uint32_t MK_RBUTTON = 0x0002;
constexpr std::uint32_t MK_SHIFT = 0x0004;
constexpr std::uint32_t MK_CONTROL = 0x0008;
constexpr std::uint32_t MK_MBUTTON = 0x0010;

// A key message's lParam bits.
constexpr std::uint32_t kExtendedKeyBit = 1u << 24;
constexpr std::uint32_t kContextBit = 1u << 29;
constexpr std::uint32_t kPreviousStateBit = 1u << 30;
constexpr std::uint32_t kTransitionBit = 1u << 31;

// WM_KILLFOCUS's wParam when the focus went to another window inside the
// same top-level window (WindowEvent::focusStaysInTopLevel); 0 when it left.
constexpr std::uintptr_t kFocusStaysInTopLevel = 1;

// One notch of the wheel.
constexpr std::int32_t WHEEL_DELTA = 120;

// Virtual keys.
constexpr std::uint32_t VK_BACK = 0x08;
constexpr std::uint32_t VK_TAB = 0x09;
constexpr std::uint32_t VK_CLEAR = 0x0C;
constexpr std::uint32_t VK_RETURN = 0x0D;
constexpr std::uint32_t VK_SHIFT = 0x10;
constexpr std::uint32_t VK_CONTROL = 0x11;
constexpr std::uint32_t VK_MENU = 0x12;
constexpr std::uint32_t VK_PAUSE = 0x13;
constexpr std::uint32_t VK_CAPITAL = 0x14;
constexpr std::uint32_t VK_ESCAPE = 0x1B;
constexpr std::uint32_t VK_SPACE = 0x20;
constexpr std::uint32_t VK_PRIOR = 0x21;
constexpr std::uint32_t VK_NEXT = 0x22;
constexpr std::uint32_t VK_END = 0x23;
constexpr std::uint32_t VK_HOME = 0x24;
constexpr std::uint32_t VK_LEFT = 0x25;
constexpr std::uint32_t VK_UP = 0x26;
constexpr std::uint32_t VK_RIGHT = 0x27;
constexpr std::uint32_t VK_DOWN = 0x28;
constexpr std::uint32_t VK_SNAPSHOT = 0x2C;
constexpr std::uint32_t VK_INSERT = 0x2D;
constexpr std::uint32_t VK_DELETE = 0x2E;
constexpr std::uint32_t VK_LWIN = 0x5B;
constexpr std::uint32_t VK_APPS = 0x5D;
constexpr std::uint32_t VK_NUMPAD0 = 0x60;
constexpr std::uint32_t VK_MULTIPLY = 0x6A;
constexpr std::uint32_t VK_ADD = 0x6B;
constexpr std::uint32_t VK_SEPARATOR = 0x6C;
constexpr std::uint32_t VK_SUBTRACT = 0x6D;
constexpr std::uint32_t VK_DECIMAL = 0x6E;
constexpr std::uint32_t VK_DIVIDE = 0x6F;
constexpr std::uint32_t VK_F1 = 0x70;
constexpr std::uint32_t VK_F10 = 0x79;
constexpr std::uint32_t VK_NUMLOCK = 0x90;
constexpr std::uint32_t VK_SCROLL = 0x91;
constexpr std::uint32_t VK_OEM_1 = 0xBA;
constexpr std::uint32_t VK_OEM_PLUS = 0xBB;
constexpr std::uint32_t VK_OEM_COMMA = 0xBC;
constexpr std::uint32_t VK_OEM_MINUS = 0xBD;
constexpr std::uint32_t VK_OEM_PERIOD = 0xBE;
constexpr std::uint32_t VK_OEM_2 = 0xBF;
constexpr std::uint32_t VK_OEM_3 = 0xC0;
constexpr std::uint32_t VK_OEM_4 = 0xDB;
constexpr std::uint32_t VK_OEM_5 = 0xDC;
constexpr std::uint32_t VK_OEM_6 = 0xDD;
constexpr std::uint32_t VK_OEM_7 = 0xDE;

// The key code the keypad's Enter reaches the frame with.
constexpr std::uint32_t kKeypadEnterKey = 0x1000;

// The virtual key of a key; 0 for a key without one.
constexpr std::uint32_t virtualKeyFor(Platform::Keys::Key key) {
    using namespace Platform::Keys;
    if (key >= LetterA && key < LetterA + 26)
        return 'A' + (key - LetterA);
    if (key >= Digit0 && key < Digit0 + 10)
        return '0' + (key - Digit0);
    if (key >= Keypad0 && key < Keypad0 + 10)
        return VK_NUMPAD0 + (key - Keypad0);
    if (key >= F1 && key < F1 + 24)
        return VK_F1 + (key - F1);
    struct Row {
        Key key;
        std::uint32_t virtualKey;
    };
    // Tab and Menu are qualified: the widget classes UI::Tab and UI::Menu
    // hide them wherever a unity batch declares those before this header.
    constexpr Row rows[] = {
        {Backspace, VK_BACK},
        {Platform::Keys::Tab, VK_TAB},
        {Return, VK_RETURN},
        {KeypadEnter, VK_RETURN},
        {Escape, VK_ESCAPE},
        {Space, VK_SPACE},
        {PageUp, VK_PRIOR},
        {PageDown, VK_NEXT},
        {End, VK_END},
        {Home, VK_HOME},
        {Left, VK_LEFT},
        {Up, VK_UP},
        {Right, VK_RIGHT},
        {Down, VK_DOWN},
        {Insert, VK_INSERT},
        {Delete, VK_DELETE},
        {Pause, VK_PAUSE},
        {CapsLock, VK_CAPITAL},
        {ScrollLock, VK_SCROLL},
        {NumLock, VK_NUMLOCK},
        {PrintScreen, VK_SNAPSHOT},
        {Shift, VK_SHIFT},
        {Control, VK_CONTROL},
        {Alt, VK_MENU},
        {Super, VK_LWIN},
        {Platform::Keys::Menu, VK_APPS},
        {Clear, VK_CLEAR},
        {KeypadMultiply, VK_MULTIPLY},
        {KeypadAdd, VK_ADD},
        {KeypadSeparator, VK_SEPARATOR},
        {KeypadSubtract, VK_SUBTRACT},
        {KeypadDecimal, VK_DECIMAL},
        {KeypadDivide, VK_DIVIDE},
        {Semicolon, VK_OEM_1},
        {Equal, VK_OEM_PLUS},
        {Comma, VK_OEM_COMMA},
        {Minus, VK_OEM_MINUS},
        {Period, VK_OEM_PERIOD},
        {Slash, VK_OEM_2},
        {Grave, VK_OEM_3},
        {BracketLeft, VK_OEM_4},
        {Backslash, VK_OEM_5},
        {BracketRight, VK_OEM_6},
        {Apostrophe, VK_OEM_7},
    };
    for (const Row& row : rows) {
        if (row.key == key)
            return row.virtualKey;
    }
    return 0;
}

} // namespace UI::Native::Msg
