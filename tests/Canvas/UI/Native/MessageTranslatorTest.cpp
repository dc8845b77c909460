/*
 * Checks how platform window events turn into the Windows-style messages a window procedure
 * expects, and which virtual key each platform key maps to. Small helpers build the events; a test
 * passes them to a translator and compares the messages' ids, parameters or areas. The translator
 * remembers things between calls, such as the last press and the area of an unfinished expose
 * burst. Tests of that memory therefore feed one translator in a fixed order, while table cases
 * each get a new one.
 */
#include "Canvas/UI/Native/windows/MessageTranslator.h"
#include "Canvas/UI/Native/windows/WindowMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace UI::Native;
using namespace UI::Native::Msg;
using Event = Platform::WindowEvent;

Event keyDown(Platform::Keys::Key key, std::string text = {}, std::uint32_t state = 0) {
    Event event;
    event.type = Event::KeyDown;
    event.key = key;
    event.text = std::move(text);
    event.state = state;
    return event;
}

// The root position is the window position moved by (1000, 500), so a test can tell which of the
// two a message carries. `state` holds the buttons and modifiers as they were before the event.
Event button(Event::Type type, int number, int x, int y, std::uint64_t timeMs, std::uint32_t state = 0) {
    Event event;
    event.type = type;
    event.button = number;
    event.x = x;
    event.y = y;
    event.rootX = x + 1000;
    event.rootY = y + 500;
    event.timeMs = timeMs;
    event.state = state;
    return event;
}

std::vector<std::uint32_t> ids(const std::vector<WindowMessage>& messages) {
    std::vector<std::uint32_t> out;
    for (const WindowMessage& message : messages)
        out.push_back(message.message);
    return out;
}

// What a key press becomes: the key message with its virtual key, then the
// characters it types, as the window procedure was written to receive them.
TEST(MessageTranslator, KeyPressesBecomeKeyAndCharacterMessages) {
    struct Case {
        const char* name;
        Event event;
        std::vector<WindowMessage> expected;
    };
    // Each expected message lists id, wParam, lParam, area and modifier state. The 1 in lParam is
    // the repeat count. Letters and function keys are reached by offset: LetterA + 2 is C and F1 +
    // 9 is F10.
    const Case cases[] = {
        {"Tab types its control character", keyDown(Platform::Keys::Tab),
         {{WM_KEYDOWN, VK_TAB, 1, {}, 0}, {WM_CHAR, 9, 1, {}, 0}}},
        {"keypad Enter is Return with the extended bit", keyDown(Platform::Keys::KeypadEnter),
         {{WM_KEYDOWN, VK_RETURN, 1 | kExtendedKeyBit, {}, 0}, {WM_CHAR, 13, 1 | kExtendedKeyBit, {}, 0}}},
        {"a letter", keyDown(Platform::Keys::LetterA, "a"), {{WM_KEYDOWN, 'A', 1, {}, 0}, {WM_CHAR, 'a', 1, {}, 0}}},
        {"e acute arrives as its code point, not a byte", keyDown(Platform::Keys::NoKey, "\xC3\xA9"),
         {{WM_CHAR, 0xE9, 1, {}, 0}}},
        {"a character beyond the first plane", keyDown(Platform::Keys::NoKey, "\xF0\x9F\x8E\xB5"),
         {{WM_CHAR, 0x1F3B5, 1, {}, 0}}},
        {"Ctrl+C types nothing", keyDown(static_cast<Platform::Keys::Key>(Platform::Keys::LetterA + 2), "c", Platform::ControlDown),
         {{WM_KEYDOWN, 'C', 1, {}, Platform::ControlDown}}},
        {"Alt makes system keys", keyDown(static_cast<Platform::Keys::Key>(Platform::Keys::LetterA + 3), "d", Platform::AltDown),
         {{WM_SYSKEYDOWN, 'D', 1 | kContextBit, {}, Platform::AltDown},
          {WM_SYSCHAR, 'd', 1 | kContextBit, {}, Platform::AltDown}}},
        {"F10 is a system key", keyDown(static_cast<Platform::Keys::Key>(Platform::Keys::F1 + 9)),
         {{WM_SYSKEYDOWN, VK_F10, 1, {}, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new translator for each case, so that no key of one case can affect the next.
        MessageTranslator translator;
        const std::vector<WindowMessage> got = translator.translate(c.event);
        // Stops the test on a different count, as the loop below indexes both lists by it.
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Only id, wParam and lParam are compared; the area and the modifier state written in
            // the table are not checked.
            EXPECT_EQ(got[i].message, c.expected[i].message) << i;
            EXPECT_EQ(got[i].wParam, c.expected[i].wParam) << i;
            EXPECT_EQ(got[i].lParam, c.expected[i].lParam) << i;
        }
    }
}

TEST(MessageTranslator, ARepeatedKeyAndAReleaseCarryTheirStateBits) {
    MessageTranslator translator;
    Event repeat = keyDown(Platform::Keys::Left);
    repeat.repeat = true;
    const auto down = translator.translate(repeat);
    // An arrow key types no character, so the key message stands alone.
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].wParam, VK_LEFT);
    EXPECT_NE(down[0].lParam & kPreviousStateBit, 0);
    Event release = keyDown(Platform::Keys::Left);
    release.type = Event::KeyUp;
    const auto up = translator.translate(release);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].message, WM_KEYUP);
    // Masked to the two bits under test, so the repeat count and the extended bit do not matter
    // here.
    EXPECT_EQ(static_cast<std::uint32_t>(up[0].lParam) & (kPreviousStateBit | kTransitionBit),
              kPreviousStateBit | kTransitionBit);
}

TEST(MessageTranslator, WheelButtonsAreNotchesOf120AtTheScreenPosition) {
    MessageTranslator translator;
    // Buttons 4 and 5 are the wheel turned up and down.
    const auto up = translator.translate(button(Event::ButtonDown, 4, 10, 20, 0));
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].message, WM_MOUSEWHEEL);
    // The notch is the signed upper half of wParam: -120 is stored as 0xFF88 and reads as 65416
    // without the cast.
    EXPECT_EQ(static_cast<std::int16_t>(up[0].wParam >> 16), 120);
    // Wheel messages carry the screen position, 10 + 1000 and 20 + 500, unlike the other button
    // messages, which carry the position in the window.
    EXPECT_EQ(pointX(up[0].lParam), 1010);
    EXPECT_EQ(pointY(up[0].lParam), 520);
    const auto down = translator.translate(button(Event::ButtonDown, 5, 10, 20, 0));
    EXPECT_EQ(static_cast<std::int16_t>(down[0].wParam >> 16), -120);
    EXPECT_TRUE(translator.translate(button(Event::ButtonUp, 5, 10, 20, 0)).empty()) << "a notch is one press";
}

TEST(MessageTranslator, TwoPressesWithin500MsAnd4PixelsMakeADoubleClick) {
    struct Case {
        const char* name;
        int secondX;
        std::uint64_t secondMs;
        int secondButton;
        std::uint32_t expected;
    };
    // The first press is the left button at x 100 and time 0. Both limits are inclusive: 104 and
    // 500 ms still pair, 105 or 501 ms do not, and another button starts its own press.
    const Case cases[] = {
        {"same place at once", 100, 10, 1, WM_LBUTTONDBLCLK},
        {"4 pixels and 500 ms away", 104, 500, 1, WM_LBUTTONDBLCLK},
        {"5 pixels away", 105, 10, 1, WM_LBUTTONDOWN},
        {"501 ms later", 100, 501, 1, WM_LBUTTONDOWN},
        {"the other button", 100, 10, 3, WM_RBUTTONDOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageTranslator translator;
        translator.translate(button(Event::ButtonDown, 1, 100, 50, 0));
        // The state still names the left button, as it describes the moment before the release. A
        // release between two presses does not break the pair.
        translator.translate(button(Event::ButtonUp, 1, 100, 50, 5, Platform::LeftButtonDown));
        const auto second = translator.translate(button(Event::ButtonDown, c.secondButton, c.secondX, 50, c.secondMs));
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(second[0].message, c.expected);
    }
    // A third quick press starts over.
    MessageTranslator translator;
    translator.translate(button(Event::ButtonDown, 3, 0, 0, 0));
    EXPECT_EQ(translator.translate(button(Event::ButtonDown, 3, 0, 0, 100))[0].message, WM_RBUTTONDBLCLK);
    // Only 100 ms after the second press, yet a plain press: the double click used up the pair.
    // Otherwise quick clicking would give a double click on every press after the first.
    EXPECT_EQ(translator.translate(button(Event::ButtonDown, 3, 0, 0, 200))[0].message, WM_RBUTTONDOWN);
}

TEST(MessageTranslator, MouseKeysAreTheStateAfterTheEvent) {
    MessageTranslator translator;
    // The event's state has only Shift, since the left button was not yet down. The message must
    // add the button pressed, and below remove the one released, leaving just the right.
    const auto press = translator.translate(button(Event::ButtonDown, 1, -3, 7, 0, Platform::ShiftDown));
    EXPECT_EQ(press[0].wParam, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(pointX(press[0].lParam), -3) << "positions left of the window stay negative";
    const auto release = translator.translate(
        button(Event::ButtonUp, 1, 0, 0, 1, Platform::LeftButtonDown | Platform::RightButtonDown));
    EXPECT_EQ(release[0].wParam, MK_RBUTTON);
    const auto middle = translator.translate(button(Event::ButtonDown, 2, 0, 0, 2000));
    EXPECT_EQ(middle[0].message, WM_MBUTTONDOWN);
    EXPECT_EQ(middle[0].wParam, MK_MBUTTON);
}

TEST(MessageTranslator, AnExposeBurstIsOnePaintOfTheUnionReachingOnePixelFurther) {
    MessageTranslator translator;
    Event first;
    first.type = Event::Exposed;
    first.x = 10;
    first.y = 10;
    first.width = 5;
    first.height = 5;
    // `count` is the number of expose events still to follow in the burst. At 1 the area is only
    // kept; the 0 below closes the burst and yields the paint.
    first.count = 1;
    EXPECT_TRUE(translator.translate(first).empty());
    Event last = first;
    last.x = 30;
    last.count = 0;
    const auto paint = translator.translate(last);
    ASSERT_EQ(ids(paint), std::vector<std::uint32_t>{WM_PAINT});
    // Rect takes left, right, top, bottom with inclusive edges. The areas cover x 10 to 14 and 30
    // to 34, and y 10 to 14; the union ends at 34 and 14, and one pixel further gives 35 and 15.
    EXPECT_EQ(paint[0].area, UI::Rect(10, 35, 10, 15));
    // The next burst starts afresh.
    last.x = 0;
    // x 0 to 4 plus one pixel gives 5. Had the earlier burst been kept, the right edge would still
    // be 35.
    EXPECT_EQ(translator.translate(last)[0].area, UI::Rect(0, 5, 10, 15));
}

TEST(MessageTranslator, WindowEventsBecomeTheirMessages) {
    MessageTranslator translator;
    Event configure;
    configure.type = Event::Configure;
    configure.x = 5;
    configure.y = 6;
    configure.width = 470;
    configure.height = 223;
    const auto sized = translator.translate(configure);
    ASSERT_EQ(ids(sized), (std::vector<std::uint32_t>{WM_MOVE, WM_SIZE}));
    // Inclusive edges again: 5 + 470 - 1 = 474 and 6 + 223 - 1 = 228, without the extra pixel a
    // paint gets.
    EXPECT_EQ(sized[1].area, UI::Rect(5, 474, 6, 228));
    Event close;
    close.type = Event::CloseRequest;
    EXPECT_EQ(ids(translator.translate(close)), std::vector<std::uint32_t>{WM_CLOSE});
    Event state;
    state.type = Event::StateChanged;
    const auto restated = translator.translate(state);
    ASSERT_EQ(ids(restated), std::vector<std::uint32_t>{WM_SIZE});
    // A state change brings no new size, which the empty area tells the receiver.
    EXPECT_TRUE(restated[0].area.isEmpty());
    Event left;
    left.type = Event::PointerLeft;
    EXPECT_EQ(ids(translator.translate(left)), std::vector<std::uint32_t>{WM_MOUSELEAVE});
    Event focus;
    focus.type = Event::FocusGained;
    EXPECT_EQ(ids(translator.translate(focus)), std::vector<std::uint32_t>{WM_SETFOCUS});
}

TEST(WindowMessages, VirtualKeysOfTheKeys) {
    using namespace Platform::Keys;
    EXPECT_EQ(virtualKeyFor(Tab), 9u);
    EXPECT_EQ(virtualKeyFor(Left), 37u);
    EXPECT_EQ(virtualKeyFor(Up), 38u);
    EXPECT_EQ(virtualKeyFor(Right), 39u);
    EXPECT_EQ(virtualKeyFor(Down), 40u);
    // The offsets rely on letters, digits, keypad digits and function keys each being numbered in
    // a row: Keypad0 + 3 gives 0x60 + 3 = 0x63, and F1 + 11 gives 0x70 + 11 = 0x7B.
    EXPECT_EQ(virtualKeyFor(static_cast<Key>(LetterA + 25)), static_cast<std::uint32_t>('Z'));
    EXPECT_EQ(virtualKeyFor(static_cast<Key>(Digit0 + 7)), static_cast<std::uint32_t>('7'));
    EXPECT_EQ(virtualKeyFor(static_cast<Key>(Keypad0 + 3)), 0x63u);
    EXPECT_EQ(virtualKeyFor(static_cast<Key>(F1 + 11)), 0x7Bu);
    EXPECT_EQ(virtualKeyFor(Comma), 0xBCu);
    // Zero means no virtual key. That is why the text typed with NoKey above arrives as a
    // character message alone.
    EXPECT_EQ(virtualKeyFor(NoKey), 0u);
}

} // namespace
