/*
 * Runs a small modal popup over a frame in which the user types a text or presses one key
 * combination. An EntrySession on the caller's stack is the shared state: the key handler, the
 * focus signal and the input observer write to it, the field draws from it, and a nested loop
 * waits for its outcome. The first outcome stands, and the caller's value is replaced only after a
 * confirmed entry whose frame and host window still exist. A script set for the thread answers in
 * place of the popup.
 */
#include "Canvas/UI/Native/TextEntryPopup.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/KeyboardMessageHandler.h"
#include "Canvas/UI/Native/ModalLoop.h"
#include "Canvas/UI/Native/NativeHostWindow.h"
#include "Canvas/UI/Native/WindowMessages.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/DeletionChecker.h"
#include "kvbase/util/ScopeExit.h"
#include "kvbase/util/Trackable.h"
#include "kvtext/Utf8.h"

namespace UI::Native {

namespace {

// One script per thread, so a script set on one thread leaves entries on the others alone.
TextEntryPopup::TextScript& textScript() {
    thread_local TextEntryPopup::TextScript script;
    return script;
}

TextEntryPopup::KeyScript& keyScript() {
    thread_local TextEntryPopup::KeyScript script;
    return script;
}

std::u32string decode(const String& text) {
    return Util::decodeUtf8SkippingMalformed(text.toStdString());
}

std::string encode(const std::u32string& text) {
    std::string out;
    for (char32_t code : text)
        Util::appendUtf8(out, code);
    return out;
}

// One entry in progress.
struct EntrySession {
    bool keyMode = false;
    std::u32string typed;
    // While set, the next character, Back or Delete replaces or clears the whole text; an entry
    // opens this way so that typing overwrites the old value.
    bool allSelected = true;
    std::int32_t alignment = 0;
    bool done = false;
    bool confirmed = false;
    KeyCapture capture;
    NativeHostWindow* popup = nullptr;

    // Only the first call counts: a focus loss that follows Escape, for instance while the popup
    // closes, cannot turn the cancel into a confirmation.
    void finish(bool ok) {
        if (done)
            return;
        done = true;
        confirmed = ok;
    }
};

// The field: a white box with a black border and the text.
class EntryField final : public Window {
public:
    EntryField(Frame& frame, EntrySession& session)
        : Window(frame, nullptr, "Text Entry")
        , m_session(session) {}

    void draw(DrawContext& dc) override {
        // Edges are inclusive, so a field 60 wide has its right edge at 59.
        const Rect box(0, static_cast<int>(rect().width()) - 1, 0, static_cast<int>(rect().height()) - 1);
        dc.drawRect(box, DrawContext::DrawMode::Fill, 0xFFFFFFFFu, 255);
        dc.drawRect(box, DrawContext::DrawMode::Outline, 0xFF000000u, 255);
        if (m_session.allSelected && !m_session.typed.empty())
            dc.drawRect(Rect(2, box.right - 2, 2, box.bottom - 2), DrawContext::DrawMode::Fill, 0xFF3399FFu,
                        255);
        if (Font* font = canvas().font()) {
            const std::uint32_t ink = m_session.allSelected ? 0xFFFFFFFFu : 0xFF000000u;
            // Alignment 0 anchors the text 3 pixels from the left and 1 at the middle; any other
            // value anchors it 3 pixels from the right.
            const int mode = m_session.alignment == 0 ? 0 : (m_session.alignment == 1 ? 1 : 2);
            const int x = mode == 0 ? 3 : (mode == 1 ? box.right / 2 : box.right - 3);
            dc.drawTextInRect(*font, Rect(), Point{x, box.bottom / 2}, String(encode(m_session.typed)), ink,
                              255, mode, 1);
        }
    }

private:
    EntrySession& m_session;
};

class EntryKeys final : public KeyboardMessageHandler {
public:
    EntryKeys(EntrySession& session, Platform::WindowSystem& system, Window& field)
        : m_session(session)
        , m_system(system)
        , m_field(field) {}

    bool handleKeyboardMessage(std::int32_t phase, std::int32_t kind, std::uint32_t key, std::uint8_t,
                               std::uint8_t, bool, bool&) override {
        if (phase != 0 || m_session.done)
            return true;
        using namespace Msg;
        if (m_session.keyMode) {
            // Modifiers alone do not end the entry. For Ctrl+Shift+K the first two presses are
            // passed over, and K finishes it with both read from the keyboard at that moment.
            // Escape and Tab are captured here like other keys.
            if (kind != 0 || key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_CAPITAL)
                return true;
            const Platform::KeyboardState held = m_system.keyboardState();
            m_session.capture.control = held.control;
            m_session.capture.shift = held.shift;
            m_session.capture.alt = held.alt;
            m_session.capture.windowsKey = held.super;
            m_session.capture.key = key;
            m_session.finish(true);
            return true;
        }
        if (kind == 2) {
            // Kind 2 carries a character, kind 0 a key. Control characters are dropped here
            // because Back, Tab, Return and Escape are handled as keys below; taking both would
            // act twice or put them into the text.
            if (key >= 0x20 && key != 0x7F) {
                if (m_session.allSelected)
                    m_session.typed.clear();
                m_session.allSelected = false;
                m_session.typed.push_back(static_cast<char32_t>(key));
                m_field.invalidate();
            }
            return true;
        }
        if (kind != 0)
            return true;
        // A system key other than Back ends the entry as cancelled.
        if (key == VK_MENU || key == VK_F10 || (m_system.keyboardState().alt && key != VK_BACK)) {
            m_session.finish(false);
            return true;
        }
        switch (key) {
        case VK_TAB:
        case VK_RETURN:
        case kKeypadEnterKey:
            m_session.finish(true);
            break;
        case VK_ESCAPE:
            m_session.finish(false);
            break;
        case VK_BACK:
        case VK_DELETE:
            // Editing happens only at the end of the text, so Delete without a selection removes
            // nothing, while Back takes off one whole code point.
            if (m_session.allSelected)
                m_session.typed.clear();
            else if (key == VK_BACK && !m_session.typed.empty())
                m_session.typed.pop_back();
            m_session.allSelected = false;
            m_field.invalidate();
            break;
        // There is no caret to move; these keys only drop the selection, so that typing appends.
        // With "12" selected, End and then 3 gives "123", where 3 alone gives "3".
        case VK_LEFT:
        case VK_RIGHT:
        case VK_HOME:
        case VK_END:
            m_session.allSelected = false;
            m_field.invalidate();
            break;
        default:
            break;
        }
        return true;
    }

private:
    EntrySession& m_session;
    Platform::WindowSystem& m_system;
    Window& m_field;
};

// Blocks until the entry ends. The answer is true only for a confirmed entry whose owner is still
// there; failing to open the popup counts as cancelled.
bool runPopup(Frame& frame, Point point, checked_value<int> width, EntrySession& session) {
    NativeHostWindow* host = dynamic_cast<NativeHostWindow*>(frame.hostWindow());
    const std::shared_ptr<Platform::WindowSystem> system = Platform::WindowSystem::forCurrentThread();
    if (!host || !host->nativeWindow() || !system)
        return false;
    // A timer of the loop below may delete the frame or its host window (an
    // editor opened again from another thread's request): both are held by
    // what tells whether they are still there, never by pointer.
    const WindowHandle owner = host->nativeWindow();
    const Util::DeletionChecker frameChecker(frame);
    const auto ownerGone = [owner, &frameChecker] {
        return frameChecker.wasDeleted() || !NativeHostWindow::fromNativeWindow(owner);
    };
    const int w = width.valid && width.value > 0 ? width.value : TextEntryPopup::kDefaultWidth;
    // The point in the host window's client area: the frame's origin there
    // plus the point.
    const int x = point.x + frame.origin().x - w / 2;
    // Taking off half the size centres the popup on the point: point.x 100, frame origin 20 and w
    // 60 give x 90 and a right edge of 149.
    const int y = point.y + frame.origin().y - TextEntryPopup::kHeight / 2;

    NativeHostWindow popup(frame.canvas(), String("TextEntry HostWindow"), nullptr, nullptr, system);
    session.popup = &popup;
    Frame* popupFrame = popup.frame();
    popupFrame->setPaintingEnabled(true);
    popupFrame->setDesignExcluded(true);
    auto* field = new EntryField(*popupFrame, session);
    field->setGeometry(0, 0, w, TextEntryPopup::kHeight);
    field->show();
    EntryKeys keys(session, *system, *field);
    popup.setKeyboardHandlers(&keys, nullptr);

    const WindowStyleFlags popupStyle{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    popup.create(0, owner, String("Text Entry"), Rect(x, x + w - 1, y, y + TextEntryPopup::kHeight - 1), false,
                 false, popupStyle, false);
    if (!popup.nativeWindow())
        return false;
    const WindowHandle popupWindow = popup.nativeWindow();
    // The connections end with this call.
    const Trackable lifetime;
    // The focus is requested once the window is mapped, not right after creation, as a window
    // system may refuse it to a window that is not yet shown.
    popup.mapped.connect([system, popupWindow] { system->setFocus(popupWindow); },
                         lifetime.trackableInternals());
    // Leaving the popup accepts a typed text but cancels a key entry, which has no key to give
    // yet.
    popup.focusLost.connect([&session] { session.finish(!session.keyMode); }, lifetime.trackableInternals());
    // A press in another of the toolkit's windows ends the entry too, even if the focus does not
    // move.
    const NativeHostWindow::InputObserver previous = NativeHostWindow::setInputObserver(
        [&session, &popup](NativeHostWindow& window, const WindowMessage& message) {
            using namespace Msg;
            const bool press = message.message == WM_LBUTTONDOWN || message.message == WM_RBUTTONDOWN ||
                               message.message == WM_LBUTTONDBLCLK || message.message == WM_RBUTTONDBLCLK;
            if (press && &window != &popup)
                session.finish(!session.keyMode);
        });
    // The observer refers to locals of this call, so the previous one must be back before they go,
    // also when the loop throws.
    Util::ScopeExit restore([&previous] { NativeHostWindow::setInputObserver(previous); });
    popup.show(true);
    ModalLoop::runUntil(
        [&session, &popup, &ownerGone] { return session.done || !popup.nativeWindow() || ownerGone(); });
    popup.destroyNativeWindow();
    // Whatever was typed belongs to a window that is no more: cancelled.
    if (ownerGone())
        return false;
    // The keyboard goes back to the window the entry was made over.
    system->setFocus(owner);
    // If the popup's window vanished without an outcome, both flags are still false and the entry
    // reads as cancelled.
    return session.done && session.confirmed;
}

} // namespace

// Affects the calling thread only; an empty script brings the real popup back.
void TextEntryPopup::setTextScript(TextScript script) {
    textScript() = std::move(script);
}

void TextEntryPopup::setKeyScript(KeyScript script) {
    keyScript() = std::move(script);
}

bool TextEntryPopup::acceptTypedText(const std::u32string& typed, String& text) {
    // Length is counted in UTF-16 units, not characters or UTF-8 bytes: "abc" followed by U+1F600
    // counts as 5. A text over the limit is refused whole, not cut, and the caller's string stays
    // as it was.
    std::size_t units = 0;
    for (char32_t code : typed)
        units += code >= 0x10000 ? 2 : 1;
    if (units > kMaxUnits)
        return false;
    text = typed.empty() ? String() : String(encode(typed));
    return true;
}

bool TextEntryPopup::runText(Frame& frame, Point point, String& text, checked_value<int> width,
                             std::int32_t alignment) {
    if (textScript()) {
        // The script works on a copy, so a refusal or an overlong answer leaves the caller's text
        // alone.
        String answer = text;
        if (!textScript()(answer))
            return false;
        return acceptTypedText(decode(answer), text);
    }
    EntrySession session;
    session.typed = decode(text);
    session.alignment = alignment;
    if (!runPopup(frame, point, width, session))
        return false;
    return acceptTypedText(session.typed, text);
}

bool TextEntryPopup::runKey(Frame& frame, Point point, KeyCapture& capture, checked_value<int> width) {
    if (keyScript()) {
        KeyCapture answer;
        if (!keyScript()(answer))
            return false;
        capture = answer;
        return true;
    }
    EntrySession session;
    session.keyMode = true;
    session.typed.clear();
    // With nothing selected, the empty field is drawn without a highlight while it waits for the
    // key.
    session.allSelected = false;
    if (!runPopup(frame, point, width, session))
        return false;
    capture = session.capture;
    return true;
}

} // namespace UI::Native
