#pragma once

#include "params/UI/Rect.h"
#include "platform/WindowSystem.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace UI::Native {

// One message for the window procedure. `area` carries what the window
// system's event said about the window's area: the rectangle to show again
// (WM_PAINT, inclusive edges) or the window's new position and size (WM_MOVE,
// WM_SIZE; a WM_SIZE without one: the window manager gave a new state).
struct WindowMessage {
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    Rect area;
    // Platform::ModifierBits as the event found them (input messages).
    std::uint32_t state = 0;
};

// Turns the window system's events of one window into the window
// procedure's messages, keeping what the system leaves to the receiver:
// double clicks are two presses of one button within 500 ms and 4 pixels;
// wheel buttons are notches of +-120; a burst of Expose areas becomes one
// paint of their union; a key press that types is followed by its
// characters, one WM_CHAR per Unicode code point (Tab, Return, Escape and
// Backspace type their control characters, as the system's translation
// does); keys pressed with Alt are system keys.
//
// Threads: the user-interface thread of the window.
class MessageTranslator {
public:
    static constexpr std::uint64_t kDoubleClickMs = 500;
    static constexpr std::int32_t kDoubleClickDistance = 4;

    std::vector<WindowMessage> translate(const Platform::WindowEvent& event);

private:
    struct Press {
        std::int32_t button = 0;
        std::uint64_t timeMs = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        bool wasDoubleClick = false;
    };

    std::optional<Press> m_lastPress;
    std::optional<Rect> m_exposed;
};

// The word of a mouse message's lParam: x in the low 16 bits, y in the high.
std::intptr_t packPoint(std::int32_t x, std::int32_t y);
// The sign-extended halves of a mouse message's lParam.
std::int32_t pointX(std::intptr_t lParam);
std::int32_t pointY(std::intptr_t lParam);

} // namespace UI::Native
