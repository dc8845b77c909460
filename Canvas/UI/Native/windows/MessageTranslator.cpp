/*
 * Turns one window-system event into a list of Windows-style messages, with parameters packed the
 * way such messages carry them. The list can be empty, and one event can give several messages: a
 * key press may yield a key message and characters, a Configure a move and a size. Two things are
 * remembered between calls, the last button press for double clicks and the exposed area collected
 * so far, so a translator has to be given its events in order. Every message finally receives the
 * event's raw state bits.
 */
#include "Canvas/UI/Native/windows/MessageTranslator.h"

#include "Canvas/UI/Native/windows/WindowMessages.h"
#include "kvtext/Utf8.h"

#include <cstdlib>

namespace UI::Native {

using namespace Msg;

namespace {

// The mouse-key flags as they are after the event: a press counts its
// button, a release no longer does.
std::uintptr_t mouseKeys(const Platform::WindowEvent& event) {
    std::uint32_t state = event.state;
    // Other buttons get no bit, so a wheel press leaves the held-button flags unchanged.
    const std::uint32_t buttonBit = event.button == 1   ? Platform::LeftButtonDown
                                    : event.button == 2 ? Platform::MiddleButtonDown
                                    : event.button == 3 ? Platform::RightButtonDown
                                                        : 0u;
    if (event.type == Platform::WindowEvent::ButtonDown)
        state |= buttonBit;
    else if (event.type == Platform::WindowEvent::ButtonUp)
        state &= ~buttonBit;
    std::uintptr_t keys = 0;
    if (state & Platform::LeftButtonDown)
        keys |= MK_LBUTTON;
    if (state & Platform::RightButtonDown)
        keys |= MK_RBUTTON;
    if (state & Platform::MiddleButtonDown)
        keys |= MK_MBUTTON;
    if (state & Platform::ShiftDown)
        keys |= MK_SHIFT;
    if (state & Platform::ControlDown)
        keys |= MK_CONTROL;
    return keys;
}


// The control character a key types when the input method names none.
std::uint32_t controlCharacterOf(Platform::Keys::Key key) {
    switch (key) {
    case Platform::Keys::Tab:
        return 9;
    case Platform::Keys::Return:
    case Platform::Keys::KeypadEnter:
        return 13;
    case Platform::Keys::Escape:
        return 27;
    case Platform::Keys::Backspace:
        return 8;
    default:
        return 0;
    }
}

} // namespace

// Each coordinate keeps its low 16 bits, y in the upper half: (-1, 5) packs to 0x0005FFFF. Masking
// keeps a negative x from spilling into y, and values outside the 16-bit range wrap.
std::intptr_t packPoint(std::int32_t x, std::int32_t y) {
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                      static_cast<std::uint32_t>(x & 0xFFFF));
}

std::int32_t pointX(std::intptr_t lParam) {
    // The signed 16-bit cast restores the sign: 0xFFFF reads back as -1, which occurs when the
    // pointer is left of the window.
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(lParam) & 0xFFFF);
}

std::int32_t pointY(std::intptr_t lParam) {
    return static_cast<std::int16_t>((static_cast<std::uint32_t>(lParam) >> 16) & 0xFFFF);
}

std::vector<WindowMessage> MessageTranslator::translate(const Platform::WindowEvent& event) {
    using Event = Platform::WindowEvent;
    std::vector<WindowMessage> out;
    switch (event.type) {
    case Event::KeyDown:
    case Event::KeyUp: {
        const std::uint32_t virtualKey = virtualKeyFor(event.key);
        // The Alt key itself counts as Alt held whatever the state bits say, so its own press and
        // release are system key messages.
        const bool alt = (event.state & Platform::AltDown) != 0 || event.key == Platform::Keys::Alt;
        // F10 makes the key message a system one but sets no context bit and, without Alt, does
        // not turn characters into WM_SYSCHAR.
        const bool system = alt || virtualKey == VK_F10;
        // The low bits hold the repeat count, always 1 here; an auto-repeated press is marked by
        // the previous-state bit instead.
        std::uint32_t lParam = 1;
        if (event.key == Platform::Keys::KeypadEnter)
            lParam |= kExtendedKeyBit;
        if (alt)
            lParam |= kContextBit;
        if (event.type == Event::KeyUp) {
            // A release always reports the key as previously down and now changing, and yields no
            // characters.
            lParam |= kPreviousStateBit | kTransitionBit;
            out.push_back(
                {system ? WM_SYSKEYUP : WM_KEYUP, virtualKey, static_cast<std::intptr_t>(lParam), {}});
            break;
        }
        if (event.repeat)
            lParam |= kPreviousStateBit;
        // A key without a virtual code but with text sends only its characters; one with neither
        // still sends a key message with code 0.
        if (virtualKey != 0 || event.text.empty())
            out.push_back(
                {system ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, static_cast<std::intptr_t>(lParam), {}});
        // With Control held no character messages follow, not even the control characters below.
        if (event.state & Platform::ControlDown)
            break;
        std::u32string characters = Util::decodeUtf8SkippingMalformed(event.text);
        // Asked only when the event's text decodes to nothing, so a Return that brings its own
        // text is not typed twice.
        if (characters.empty()) {
            if (const std::uint32_t control = controlCharacterOf(event.key))
                characters.push_back(control);
        }
        for (std::uint32_t character : characters)
            out.push_back({alt ? WM_SYSCHAR : WM_CHAR, character, static_cast<std::intptr_t>(lParam), {}});
        break;
    }
    case Event::ButtonDown:
    case Event::ButtonUp: {
        const bool down = event.type == Event::ButtonDown;
        if (event.button >= 4 && event.button <= 7) {
            // The wheel: one notch per press, away from the user positive.
            if (!down)
                break;
            // Buttons 4 and 5 are the vertical wheel, 6 and 7 the horizontal one; 4 and 7 count as
            // positive.
            const std::int32_t delta = (event.button == 4 || event.button == 7) ? WHEEL_DELTA : -WHEEL_DELTA;
            // The delta goes through 16 unsigned bits so that a negative one fills just the high
            // word: -120 becomes 0xFF88 there, above the key flags.
            const std::uintptr_t wParam =
                (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(delta)) << 16) | mouseKeys(event);
            // Wheel messages carry root coordinates, unlike the other mouse messages, which use
            // the event's own x and y.
            out.push_back({event.button <= 5 ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL,
                           wParam,
                           packPoint(event.rootX, event.rootY),
                           {}});
            break;
        }
        std::uint32_t message = 0;
        if (event.button == 1)
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        else if (event.button == 3)
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        else if (event.button == 2)
            message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        else
            break;
        if (down) {
            bool doubleClick = false;
            // The time order is checked before subtracting, so a clock that went back cannot pass
            // as a short gap. A press that completed a double click cannot start another: four
            // quick presses give down, double, down, double.
            if (m_lastPress && m_lastPress->button == event.button && !m_lastPress->wasDoubleClick &&
                event.timeMs >= m_lastPress->timeMs && event.timeMs - m_lastPress->timeMs <= kDoubleClickMs &&
                std::abs(event.x - m_lastPress->x) <= kDoubleClickDistance &&
                std::abs(event.y - m_lastPress->y) <= kDoubleClickDistance)
                doubleClick = true;
            // Every press of buttons 1 to 3 is remembered, so pressing another button in between
            // breaks a double click.
            m_lastPress = Press{event.button, event.timeMs, event.x, event.y, doubleClick};
            if (doubleClick)
                message += 2; // the DBLCLK message follows each UP
        }
        out.push_back({message, mouseKeys(event), packPoint(event.x, event.y), {}});
        break;
    }
    case Event::Motion:
        out.push_back({WM_MOUSEMOVE, mouseKeys(event), packPoint(event.x, event.y), {}});
        break;
    case Event::PointerLeft:
        out.push_back({WM_MOUSELEAVE, 0, 0, {}});
        break;
    case Event::FocusGained:
        out.push_back({WM_SETFOCUS, 0, 0, {}});
        break;
    case Event::FocusLost:
        out.push_back({WM_KILLFOCUS, event.focusStaysInTopLevel ? kFocusStaysInTopLevel : 0, 0, {}});
        break;
    case Event::Exposed: {
        // The right and bottom edges reach one pixel past the area, as the
        // paint structure's exclusive edges read as inclusive do.
        const Rect area(event.x, event.x + event.width, event.y, event.y + event.height);
        // Areas are joined until an event announces no more to follow, and then a single paint
        // covers them all: 10x10 areas at (0, 0) and (20, 0) give columns 0 to 30 and rows 0 to
        // 10.
        m_exposed = m_exposed ? m_exposed->united(area) : area;
        if (event.count > 0)
            break;
        out.push_back({WM_PAINT, 0, 0, *m_exposed});
        // Cleared so that the next series of exposures starts afresh instead of growing this area.
        m_exposed.reset();
        break;
    }
    case Event::Configure: {
        // Edges are inclusive here: x 10 with width 100 gives 10 to 109. The area keeps the full
        // values, while the packed parameters hold only 16 bits each.
        const Rect area(event.x, event.x + event.width - 1, event.y, event.y + event.height - 1);
        out.push_back({WM_MOVE, 0, packPoint(event.x, event.y), area});
        out.push_back({WM_SIZE, 0, packPoint(event.width, event.height), area});
        break;
    }
    case Event::Mapped:
        out.push_back({WM_SHOWWINDOW, 1, 0, {}});
        break;
    case Event::Unmapped:
        out.push_back({WM_SHOWWINDOW, 0, 0, {}});
        break;
    case Event::CloseRequest:
        out.push_back({WM_CLOSE, 0, 0, {}});
        break;
    case Event::StateChanged:
        // A size message without an area: the window procedure reads the
        // new state from the window system.
        out.push_back({WM_SIZE, 0, 0, {}});
        break;
    case Event::Destroyed:
        out.push_back({WM_DESTROY, 0, 0, {}});
        break;
    // Entering produces no message, so the list stays empty.
    case Event::PointerEntered:
        break;
    }
    for (WindowMessage& message : out)
        message.state = event.state;
    return out;
}

} // namespace UI::Native
