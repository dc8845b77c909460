#include "Canvas/UI/Native/dialogs/TextEntryPopup.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/dialogs/DialogCanvas.h"
#include "Canvas/UI/Native/dialogs/TextEntryBuffer.h"
#include "Canvas/UI/Native/dialogs/TextEntryLayout.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Native/text/PlatformTextLayout.h"
#include "Canvas/UI/Native/windows/KeyboardMessageHandler.h"
#include "Canvas/UI/Native/windows/ModalLoop.h"
#include "Canvas/UI/Native/windows/ModalWindowDisabler.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Native/windows/WindowMessages.h"
#include "Canvas/UI/PixelGeometry.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/Clipboard.h"
#include "kvbase/util/DeletionChecker.h"
#include "kvbase/util/ScopeExit.h"
#include "kvbase/util/Trackable.h"
#include "kvtext/Utf8.h"

#include "platform/TextLayout.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace UI::Native {

namespace {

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
    TextEntryBuffer buffer;
    std::int32_t alignment = 0;
    bool done = false;
    bool confirmed = false;
    KeyCapture capture;
    NativeHostWindow* popup = nullptr;
    // Times the entry took the focus back since the user's last key or
    // press in it.
    int focusRetakes = 0;

    void finish(bool ok) {
        if (done)
            return;
        done = true;
        confirmed = ok;
    }
};

// The mouse flags as the frame hands them on.
constexpr std::uint32_t kEntryLeftButton = 0x01;
constexpr std::uint32_t kEntryShift = 0x10;
constexpr std::uint32_t kEntryHighlight = 0xFF3399FFu;
constexpr std::uint32_t kEntryInk = 0xFF000000u;
constexpr std::uint32_t kEntryPaper = 0xFFFFFFFFu;

// The field: a white box with a black border, the text, its selection on a
// blue ground and, when nothing is selected, the caret as a black column.
// The caret does not blink: a timer for it would wake an idle entry twice a
// second. A text with right-to-left or joining characters is laid out as
// the platform lays out an edit control's text (the frame draws it with
// PlatformTextPainter), whole at each edit, since a character's place
// depends on its neighbours; so is a text with characters the font's face
// lacks, which the platform draws from another face or as missing glyphs.
// Caret, selection and deletion stay logical.
class EntryField final : public Window {
public:
    EntryField(Frame& frame, EntrySession& session)
        : Window(frame, nullptr, "Text Entry")
        , m_session(session) {}

    // The whole text measured again (a new size).
    void textChanged() {
        const std::u32string& text = m_session.buffer.text();
        if (needsLayout(text)) {
            placeLaidOutText();
        } else {
            m_line.reset();
            m_layout.setText(text, [this](char32_t code) { return codeWidth(code); });
        }
        caretMoved();
    }
    // After an edit: only what came in is measured, unless the text is or
    // becomes one the platform lays out.
    void textEdited(const TextEntryBuffer::Change& change) {
        const std::u32string_view inserted =
            std::u32string_view(m_session.buffer.text()).substr(change.start, change.inserted);
        if (m_layout.hasPlaces() || needsLayout(inserted)) {
            textChanged();
            return;
        }
        m_layout.replace(change.start, change.removed, inserted,
                         [this](char32_t code) { return codeWidth(code); });
        caretMoved();
    }
    // The caret scrolled into view and the field shown again.
    void caretMoved() {
        m_layout.update(width(), m_session.alignment, m_session.buffer.caret());
        invalidate();
    }

    void geometryChanged() override { textChanged(); }

    void draw(DrawContext& dc) override {
        const int right = width() - 1;
        const int bottom = height() - 1;
        const Rect box(0, right, 0, bottom);
        dc.drawRect(box, DrawContext::DrawMode::Fill, kEntryPaper, 255);
        const TextEntryBuffer& buffer = m_session.buffer;
        // What the selection covers: one stretch, or several where it
        // crosses a change of direction.
        std::vector<Rect> selected;
        for (const auto& [from, to] : m_layout.spansOf(buffer.selectionStart(), buffer.selectionEnd())) {
            const int left = std::max(1, from);
            const int end = std::min(right - 1, to - 1);
            if (left <= end)
                selected.emplace_back(left, end, 2, bottom - 2);
        }
        for (const Rect& rect : selected)
            dc.drawRect(rect, DrawContext::DrawMode::Fill, kEntryHighlight, 255);
        drawVisibleText(dc, bottom / 2, selected);
        if (!buffer.hasSelection()) {
            const int x = m_layout.xOf(buffer.caret());
            if (x > 0 && x < right)
                dc.drawRect(Rect(x, x, 3, bottom - 3), DrawContext::DrawMode::Fill, kEntryInk, 255);
        }
        dc.drawRect(box, DrawContext::DrawMode::Outline, kEntryInk, 255);
    }

    bool leftButtonDown(Point point, std::uint32_t flags) override {
        m_session.focusRetakes = 0;
        if (m_session.keyMode || m_session.done)
            return true;
        m_session.buffer.placeCaret(m_layout.positionAt(point.x), (flags & kEntryShift) != 0);
        frame().setMouseCapture(this);
        caretMoved();
        return true;
    }
    bool mouseMove(Point point, std::uint32_t flags) override {
        if (frame().captureWindow() != this || !(flags & kEntryLeftButton) || m_session.done)
            return false;
        m_session.buffer.placeCaret(m_layout.positionAt(point.x), true);
        caretMoved();
        return true;
    }
    bool leftButtonUp(Point, std::uint32_t) override {
        if (frame().captureWindow() == this)
            frame().releaseMouseCapture();
        return true;
    }

private:
    // Each code point on its own at its layout position, so that what is
    // drawn and where the caret goes agree; only those inside the field. A
    // laid-out text is drawn whole, and again in the selection's colours
    // inside the selection.
    void drawVisibleText(DrawContext& dc, int middle, const std::vector<Rect>& selected) {
        Font* font = canvas().font();
        if (!font)
            return;
        const TextEntryBuffer& buffer = m_session.buffer;
        const std::u32string& text = buffer.text();
        if (m_layout.hasPlaces()) {
            const String line(encode(text));
            const Point at{m_layout.lineStart(), middle};
            dc.drawTextInRect(*font, Rect(), at, line, kEntryInk, 255, 0, 1);
            const Rect clip = dc.clipRect();
            const Point origin = dc.origin();
            // The ink drawn over the selection goes under its ground again.
            for (const Rect& rect : selected) {
                dc.drawRect(rect, DrawContext::DrawMode::Fill, kEntryHighlight, 255);
                dc.setClipRect(clip.intersected(Rect(origin.x + rect.left, origin.x + rect.right,
                                                     origin.y + rect.top, origin.y + rect.bottom)));
                dc.drawTextInRect(*font, Rect(), at, line, kEntryPaper, 255, 0, 1);
                dc.setClipRect(clip);
            }
            return;
        }
        const std::size_t first = m_layout.positionAt(0);
        const std::size_t last = std::min(text.size(), m_layout.positionAt(width()) + 1);
        for (std::size_t i = first > 0 ? first - 1 : 0; i < last; ++i) {
            const bool selected = i >= buffer.selectionStart() && i < buffer.selectionEnd();
            dc.drawTextInRect(*font, Rect(), Point{m_layout.xOf(i), middle},
                              String(encode(text.substr(i, 1))), selected ? kEntryPaper : kEntryInk, 255, 0,
                              1);
        }
    }

    // Whether the platform lays the text out: right-to-left or joining
    // characters, or characters the font's face lacks (drawn from another
    // face or as missing glyphs).
    bool needsLayout(std::u32string_view text) const {
        const Font* font = canvas().font();
        return font ? font->needsPlatformLayout(text) : Platform::needsTextLayout(text);
    }

    // Each code point where the platform's layout of the whole text puts
    // it. The line is held until the text changes again: the font draws
    // it from the same layout, so that a key shapes the line once.
    void placeLaidOutText() {
        const Font* font = canvas().font();
        const std::u32string& text = m_session.buffer.text();
        m_line = font ? font->platformLine(text, 1.0f) : nullptr;
        std::vector<TextEntryLayout::Place> places;
        places.reserve(text.size());
        if (m_line) {
            for (const PlatformTextLayout::Character& character : m_line->layout.characters())
                places.push_back({character.left, character.right, character.rightToLeft});
        } else {
            places.resize(text.size());
        }
        m_layout.setPlaces(std::move(places));
    }

    // How far a code point moves the next one on: its advance. The font
    // measures a text from its first ink to its last, which would leave a
    // space no width at all, so the code point is measured between two bars
    // and the bars' own width taken away.
    int codeWidth(char32_t code) {
        const auto known = m_widths.find(code);
        if (known != m_widths.end())
            return known->second;
        const Font* font = canvas().font();
        const int width = font ? font->textWidth(String("|" + encode(std::u32string(1, code)) + "|")) -
                                     font->textWidth(String("||"))
                               : 0;
        m_widths.emplace(code, width);
        return width;
    }

    EntrySession& m_session;
    TextEntryLayout m_layout;
    std::shared_ptr<const Font::PlatformLine> m_line;
    std::unordered_map<char32_t, int> m_widths;
};

class EntryKeys final : public KeyboardMessageHandler {
public:
    EntryKeys(EntrySession& session, Platform::WindowSystem& system, EntryField& field)
        : m_session(session)
        , m_system(system)
        , m_field(field) {}

    bool handleKeyboardMessage(std::int32_t phase, std::int32_t kind, std::uint32_t key, std::uint8_t,
                               std::uint8_t modifiers, bool, bool&) override {
        if (phase != 0 || m_session.done)
            return true;
        m_session.focusRetakes = 0;
        if (m_session.keyMode) {
            captureKey(kind, key);
            return true;
        }
        const bool control = (modifiers & kControlModifier) != 0;
        if (kind == 2) {
            // A Control chord is a command, not a character.
            if (key >= 0x20 && key != 0x7F && !control)
                m_field.textEdited(m_session.buffer.insert(std::u32string(1, static_cast<char32_t>(key))));
            return true;
        }
        if (kind == 0)
            editKey(key, (modifiers & kShiftModifier) != 0, control);
        else if (key == Msg::VK_MENU && m_altAlone && m_system.pointerButtonChanges() == m_buttonsAtAlt)
            m_session.finish(false);
        return true;
    }

private:
    // The key handler's modifier bits.
    static constexpr std::uint8_t kControlModifier = 0x08;
    static constexpr std::uint8_t kShiftModifier = 0x10;

    void captureKey(std::int32_t kind, std::uint32_t key) {
        using namespace Msg;
        // Key 0 is a shift that picks characters (AltGr): a modifier too.
        if (kind != 0 || key == 0 || key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU ||
            key == VK_CAPITAL)
            return;
        const Platform::KeyboardState held = m_system.keyboardState();
        m_session.capture.control = held.control;
        m_session.capture.shift = held.shift;
        m_session.capture.alt = held.alt;
        m_session.capture.windowsKey = held.super;
        m_session.capture.key = key;
        m_session.finish(true);
    }

    void editKey(std::uint32_t key, bool shift, bool control) {
        using namespace Msg;
        TextEntryBuffer& buffer = m_session.buffer;
        // Alt ends the entry as it is released, unless another key went down
        // meanwhile (Alt then Shift may switch the layout), or a pointer
        // button went down or up: a window manager's move or raise with Alt
        // held takes the press, and the entry sees only Alt. Key 0 is a shift
        // that picks characters or switches the layout (AltGr, Shift then
        // Alt where that switches): a modifier, never a system key. A held
        // Alt's repeats keep the count of its first press.
        if (key == VK_MENU && !m_altAlone)
            m_buttonsAtAlt = m_system.pointerButtonChanges();
        m_altAlone = key == VK_MENU;
        if (key == VK_MENU || key == 0)
            return;
        // A system key other than Back ends the entry as cancelled; Back
        // with Alt held (the system's undo) changes nothing.
        if (key == VK_F10 || m_system.keyboardState().alt) {
            if (key != VK_BACK)
                m_session.finish(false);
            return;
        }
        switch (key) {
        case VK_TAB:
        case VK_RETURN:
        case kKeypadEnterKey:
            m_session.finish(true);
            return;
        case VK_ESCAPE:
            m_session.finish(false);
            return;
        case VK_LEFT:
            buffer.moveLeft(shift);
            break;
        case VK_RIGHT:
            buffer.moveRight(shift);
            break;
        case VK_HOME:
            buffer.moveHome(shift);
            break;
        case VK_END:
            buffer.moveEnd(shift);
            break;
        case VK_BACK:
            m_field.textEdited(buffer.deleteBackward());
            return;
        case VK_DELETE:
            m_field.textEdited(buffer.deleteForward());
            return;
        case 'V':
            if (control)
                paste();
            return;
        case VK_INSERT:
            if (shift && !control)
                paste();
            return;
        default:
            return;
        }
        m_field.caretMoved();
    }

    void paste() {
        // Only the start of a longer text is read, the bytes that could
        // hold what still fits (three at most a UTF-16 unit, with the
        // terminator): a paste into a full entry costs nothing, and one of
        // megabytes no more than what it brings in.
        const std::size_t room = m_session.buffer.room();
        if (room == 0)
            return;
        const WindowHandle owner = m_session.popup ? m_session.popup->nativeWindow() : 0;
        const String text = Util::Clipboard::getTextStart(owner, static_cast<unsigned int>(3 * room + 1));
        if (!text.isNull())
            m_field.textEdited(m_session.buffer.paste(decode(text)));
    }

    EntrySession& m_session;
    Platform::WindowSystem& m_system;
    EntryField& m_field;
    // Alt is down, and no other key went down since.
    bool m_altAlone = false;
    // The window system's count of button presses and releases as Alt went
    // down.
    std::uint64_t m_buttonsAtAlt = 0;
};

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
    // The popup is a child of the host window: its place is in the client
    // area's pixels, where the frame's top-left pixel is (0, 0) plus the
    // frame's origin. It stays over its field wherever the window is: a
    // child is clipped by its parent, so a place fitted to a monitor would
    // put it beside its field and cut it off where the window crosses a
    // seam.
    const Point at = frameToScreen(
        Point{point.x + frame.origin().x - w / 2, point.y + frame.origin().y - TextEntryPopup::kHeight / 2},
        Point{}, host->scaleFactor());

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
    popup.create(0, owner, String("Text Entry"),
                 Rect(at.x, at.x + w - 1, at.y, at.y + TextEntryPopup::kHeight - 1), false, false, popupStyle,
                 false);
    if (!popup.nativeWindow())
        return false;
    useDialogTextLayout(*popupFrame);
    const WindowHandle popupWindow = popup.nativeWindow();
    // The connections end with this call.
    const Trackable lifetime;
    popup.mapped.connect([system, popupWindow] { system->setFocus(popupWindow); },
                         lifetime.trackableInternals());
    // A window manager may take the focus to the top-level window at a click
    // into the entry (openbox does, ahead of the click itself): the user is
    // still in the entry, which takes the focus back. Only the focus gone to
    // another top-level window ends it, or a program inside the top-level
    // window that takes it again and again with no key or press of the
    // user's between, which would otherwise keep both busy for ever.
    popup.focusLost.connect(
        [&session, system, popupWindow](bool staysInTopLevel) {
            constexpr int kMostRetakes = 3;
            if (staysInTopLevel && session.focusRetakes++ < kMostRetakes)
                system->setFocus(popupWindow);
            else
                session.finish(!session.keyMode);
        },
        lifetime.trackableInternals());
    // A press on another window ends the entry and is then handled as
    // usual, once the entry is over and its caller has the text: the window
    // holds it (and what follows it) until this call returns.
    std::vector<WindowHandle> holding;
    const Util::ScopeExit releaseHeld([&holding] {
        for (WindowHandle handle : holding)
            if (NativeHostWindow* window = NativeHostWindow::fromNativeWindow(handle))
                window->releaseHeldInput();
    });
    const NativeHostWindow::InputObserver previous = NativeHostWindow::setInputObserver(
        [&session, &popup, &holding](NativeHostWindow& window, const WindowMessage& message) {
            using namespace Msg;
            const bool press = message.message == WM_LBUTTONDOWN || message.message == WM_RBUTTONDOWN ||
                               message.message == WM_LBUTTONDBLCLK || message.message == WM_RBUTTONDBLCLK;
            if (!press || &window == &popup)
                return;
            session.finish(!session.keyMode);
            // A window another modal box disabled drops it, as ever.
            if (!window.isEnabled() || !window.nativeWindow())
                return;
            window.holdInput();
            if (std::find(holding.begin(), holding.end(), window.nativeWindow()) == holding.end())
                holding.push_back(window.nativeWindow());
        });
    Util::ScopeExit restore([&previous] { NativeHostWindow::setInputObserver(previous); });
    // The entry is modal: the window it was opened over takes no keys,
    // buttons or wheel until it ends, but pointer moves still reach it (a
    // press there ends the entry, through the observer above).
    const ModalWindowDisabler ownerInput(owner, ModalWindowDisabler::Targets::OwnerKeys);
    popup.show(true);
    ModalLoop::runUntil(
        [&session, &popup, &ownerGone] { return session.done || !popup.nativeWindow() || ownerGone(); });
    popup.destroyNativeWindow();
    // Whatever was typed belongs to a window that is no more: cancelled.
    if (ownerGone())
        return false;
    // The keyboard goes back to the window the entry was made over.
    system->setFocus(owner);
    return session.done && session.confirmed;
}

} // namespace

void TextEntryPopup::setTextScript(TextScript script) {
    textScript() = std::move(script);
}

void TextEntryPopup::setKeyScript(KeyScript script) {
    keyScript() = std::move(script);
}

bool TextEntryPopup::acceptTypedText(const std::u32string& typed, String& text) {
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
        String answer = text;
        if (!textScript()(answer))
            return false;
        return acceptTypedText(decode(answer), text);
    }
    EntrySession session;
    session.buffer = TextEntryBuffer(decode(text), kMaxUnits);
    session.alignment = alignment;
    if (!runPopup(frame, point, width, session))
        return false;
    return acceptTypedText(session.buffer.text(), text);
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
    if (!runPopup(frame, point, width, session))
        return false;
    capture = session.capture;
    return true;
}

} // namespace UI::Native
