#include "Canvas/UI/Native/dialogs/MessageBoxes.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/NativePlatformSupport.h"
#include "Canvas/UI/Native/dialogs/DialogCanvas.h"
#include "Canvas/UI/Native/dialogs/DialogControl.h"
#include "Canvas/UI/Native/dialogs/DialogLogRecord.h"
#include "Canvas/UI/Native/dialogs/FocusReturn.h"
#include "Canvas/UI/Native/dialogs/MessageBoxIcon.h"
#include "Canvas/UI/Native/dialogs/MessageBoxLayout.h"
#include "Canvas/UI/Native/text/FixedMetricsTextPainter.h"
#include "Canvas/UI/Native/windows/KeyboardMessageHandler.h"
#include "Canvas/UI/Native/windows/ModalLoop.h"
#include "Canvas/UI/Native/windows/ModalWindowDisabler.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Native/windows/WindowMessages.h"
#include "Canvas/UI/PixelGeometry.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/Trackable.h"

#include "platform/MonitorGeometry.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace UI::Native {

namespace {

constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 8;
constexpr int kIconSize = 32;
// Without a font (no font engine), a line is laid out with the fixed
// metrics.
constexpr int kLineHeight = FixedMetricsTextPainter::kLineHeight + 2;
constexpr std::uint32_t kAccent = 0xFF0078D7u;
constexpr std::uint32_t kFocusFrame = 0xFF000000u;
constexpr std::uint32_t kScrollTrack = 0xFFDADADAu;
constexpr std::uint32_t kScrollThumb = 0xFF8A8A8Au;
// The scroll bar of a text taller than its room, at the box's right edge.
constexpr int kScrollBarWidth = 6;
// Lines a notch of the wheel scrolls.
constexpr int kWheelLines = 3;
// The key handler's modifier bits.
constexpr std::uint8_t kShiftModifier = 0x10;

MessageBoxScript& script() {
    thread_local MessageBoxScript current;
    return current;
}

struct Button {
    String label;
    std::int32_t answer = 0;
    Rect rect;
    // What a screen reader reads of the button, and where the frame's
    // focus goes with the box's.
    DialogControl* control = nullptr;
};

struct Box {
    std::vector<String> lines;
    int lineHeight = kLineHeight;
    std::vector<Button> buttons;
    std::size_t defaultButton = 0;
    // The button Return and Space press; Tab, Shift+Tab and the arrow keys
    // move it, starting at the default one.
    std::size_t focused = 0;
    std::int32_t escapeAnswer = AnswerCancel;
    MessageIcon icon = MessageIcon::None;
    bool done = false;
    std::int32_t answer = 0;
    // The first line shown, where the text is taller than its room.
    int firstLine = 0;

    void finish(std::int32_t value) {
        if (!done) {
            done = true;
            answer = value;
        }
    }
};

std::vector<String> splitLines(const String& text) {
    std::vector<String> lines;
    std::string current;
    for (char c : text.toStdString()) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            lines.emplace_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    lines.emplace_back(current);
    return lines;
}

class BoxWindow final : public Window {
public:
    BoxWindow(Frame& frame, Box& box)
        : Window(frame, nullptr, "Message Box")
        , m_box(box) {}

    // The box's height as the window shows it: the work area may have
    // made the window shorter than its text wanted.
    int shownHeight() {
        const int own = static_cast<int>(rect().height());
        const int framed = frame().size().height;
        return framed > 0 ? std::min(own, framed) : own;
    }

    // The lines the room above the buttons shows at once.
    int visibleLines() {
        const int room = shownHeight() - 3 * kMargin - kButtonHeight;
        return std::max(1, room / std::max(1, m_box.lineHeight));
    }

    int lastFirstLine() { return std::max(0, static_cast<int>(m_box.lines.size()) - visibleLines()); }

    void scrollTo(int line) {
        const int first = std::clamp(line, 0, lastFirstLine());
        if (first == m_box.firstLine)
            return;
        m_box.firstLine = first;
        invalidate();
    }

    void scrollBy(int lines) { scrollTo(m_box.firstLine + lines); }

    bool scrolls() { return lastFirstLine() > 0; }

    void draw(DrawContext& dc) override {
        placeButtons();
        const int width = static_cast<int>(rect().width());
        const int height = shownHeight();
        dc.drawRect(Rect(0, width - 1, 0, height - 1), DrawContext::DrawMode::Fill, 0xFFF0F0F0u, 255);
        int textLeft = kMargin;
        if (m_box.icon != MessageIcon::None) {
            drawMessageBoxIcon(dc, m_box.icon,
                               Rect(kMargin, kMargin + kIconSize - 1, kMargin, kMargin + kIconSize - 1));
            textLeft += kIconSize + kMargin;
        }
        Font* font = canvas().font();
        const int shown = visibleLines();
        m_box.firstLine = std::clamp(m_box.firstLine, 0, lastFirstLine());
        if (font) {
            const auto count = static_cast<int>(m_box.lines.size());
            for (int i = 0; i < shown && m_box.firstLine + i < count; ++i)
                dc.drawText(*font, Point{textLeft, kMargin + i * m_box.lineHeight},
                            m_box.lines[static_cast<std::size_t>(m_box.firstLine + i)], 0xFF000000u, 255);
        }
        if (scrolls()) {
            // Where the lines shown lie in the whole text.
            const int top = kMargin;
            const int track = shown * m_box.lineHeight;
            const auto count = static_cast<int>(m_box.lines.size());
            const int thumb = std::max(kScrollBarWidth, track * shown / count);
            const int thumbTop = top + (track - thumb) * m_box.firstLine / std::max(1, lastFirstLine());
            const int left = width - kMargin / 2 - kScrollBarWidth;
            dc.drawRect(Rect(left, left + kScrollBarWidth - 1, top, top + track - 1), DrawContext::DrawMode::Fill,
                        kScrollTrack, 255);
            dc.drawRect(Rect(left, left + kScrollBarWidth - 1, thumbTop, thumbTop + thumb - 1),
                        DrawContext::DrawMode::Fill, kScrollThumb, 255);
        }
        for (std::size_t i = 0; i < m_box.buttons.size(); ++i) {
            const Button& button = m_box.buttons[i];
            dc.drawRect(button.rect, DrawContext::DrawMode::Fill, 0xFFE1E1E1u, 255);
            // The focused button wears the accent outline the default one
            // wears at first, and a focus frame inside it.
            const bool focused = i == m_box.focused;
            dc.drawRect(button.rect, DrawContext::DrawMode::Outline, focused ? kAccent : 0xFFADADADu, 255);
            if (focused)
                dc.drawRect(Rect(button.rect.left + 3, button.rect.right - 3, button.rect.top + 3,
                                 button.rect.bottom - 3),
                            DrawContext::DrawMode::Outline, kFocusFrame, 255);
            if (font) {
                const Point centre{(button.rect.left + button.rect.right) / 2,
                                   (button.rect.top + button.rect.bottom) / 2};
                dc.drawTextInRect(*font, Rect(), centre, button.label, 0xFF000000u, 255, 1, 1);
            }
        }
    }

    // The button Return presses, shown and told to the frame.
    void focusButton(std::size_t index) {
        m_box.focused = index;
        frame().setFocusWindow(m_box.buttons[index].control);
        invalidate();
    }

    bool mouseWheel(Point, std::int32_t delta, std::uint32_t) override {
        if (!scrolls() || delta == 0)
            return false;
        // Away from the user shows the lines above.
        scrollBy(delta > 0 ? -kWheelLines : kWheelLines);
        return true;
    }

    // The row of buttons at the foot of the box as shown.
    void placeButtons() {
        const int top = shownHeight() - kMargin - kButtonHeight;
        for (Button& button : m_box.buttons) {
            button.rect = Rect(button.rect.left, button.rect.right, top, top + kButtonHeight - 1);
            button.control->setGeometry(button.rect.left, top, static_cast<int>(button.rect.width()),
                                        kButtonHeight);
        }
    }

private:
    Box& m_box;
};

class BoxKeys final : public KeyboardMessageHandler {
public:
    BoxKeys(Box& box, BoxWindow& view)
        : m_box(box)
        , m_view(view) {}

    bool handleKeyboardMessage(std::int32_t phase, std::int32_t kind, std::uint32_t key, std::uint8_t,
                               std::uint8_t modifiers, bool, bool&) override {
        if (phase != 0 || kind != 0)
            return true;
        using namespace Msg;
        switch (key) {
        case VK_RETURN:
        case kKeypadEnterKey:
        case VK_SPACE:
            m_box.finish(m_box.buttons[m_box.focused].answer);
            break;
        case VK_ESCAPE:
            m_box.finish(m_box.escapeAnswer);
            break;
        case VK_TAB:
            moveFocus((modifiers & kShiftModifier) != 0 ? -1 : 1);
            break;
        case VK_UP:
        case VK_DOWN:
            // A text taller than its room scrolls with the keys a text
            // view takes; the buttons keep Tab and the other arrows.
            if (m_view.scrolls())
                m_view.scrollBy(key == VK_UP ? -1 : 1);
            else
                moveFocus(key == VK_UP ? -1 : 1);
            break;
        case VK_PRIOR:
        case VK_NEXT:
            m_view.scrollBy((key == VK_PRIOR ? -1 : 1) * std::max(1, m_view.visibleLines() - 1));
            break;
        case VK_HOME:
            m_view.scrollTo(0);
            break;
        case VK_END:
            m_view.scrollTo(m_view.lastFirstLine());
            break;
        case VK_LEFT:
            moveFocus(-1);
            break;
        case VK_RIGHT:
            moveFocus(1);
            break;
        default:
            break;
        }
        return true;
    }

private:
    // Round the row of buttons, as a dialog's tab order goes.
    void moveFocus(int step) {
        const auto count = static_cast<int>(m_box.buttons.size());
        m_view.focusButton(
            static_cast<std::size_t>((static_cast<int>(m_box.focused) + step + count) % count));
    }

    Box& m_box;
    BoxWindow& m_view;
};

Box makeBox(const MessageBoxRequest& request) {
    Box box;
    box.lines = splitLines(request.text);
    box.icon = request.icon;
    switch (request.buttons) {
    case MessageButtons::RetryCancel:
        box.buttons = {{String("Retry"), AnswerRetry, {}}, {String("Cancel"), AnswerCancel, {}}};
        box.escapeAnswer = AnswerCancel;
        break;
    case MessageButtons::YesNo:
        box.buttons = {{String("Yes"), AnswerYes, {}}, {String("No"), AnswerNo, {}}};
        box.escapeAnswer = AnswerNo;
        break;
    default:
        box.buttons = {{String("OK"), AnswerOk, {}}};
        box.escapeAnswer = AnswerOk;
        break;
    }
    box.defaultButton = request.secondIsDefault && box.buttons.size() > 1 ? 1 : 0;
    box.focused = box.defaultButton;
    return box;
}

} // namespace

void setMessageBoxScript(MessageBoxScript newScript) {
    script() = std::move(newScript);
}

std::int32_t runMessageBox(const MessageBoxRequest& request) {
    const DialogLogRecord record(request.caption, request.text);
    Box box = makeBox(request);
    if (script()) {
        if (const std::optional<std::int32_t> answer = script()(request))
            return *answer;
    }
    const std::shared_ptr<Platform::WindowSystem> system = Platform::WindowSystem::forCurrentThread();
    if (!system)
        return box.escapeAnswer;

    // The text wrapped to fit the work area, measured with the font the
    // box draws it with (the dialogs' canvas has its fonts before its first
    // frame) and laid out as the box draws it.
    const Platform::ScreenRect area = Platform::workAreaOfWindow(*system, request.owner);
    const float scale = system->scaleFactor();
    const Font* font = dialogCanvas(String("MessageBox")).font();
    MessageBoxLayout::Metrics metrics{kMargin,    kButtonWidth, kButtonHeight,
                                      kButtonGap, kIconSize,    kLineHeight};
    if (font)
        metrics.lineHeight = std::max(kLineHeight, font->lineHeight() + 2);
    const MessageBoxLayout::Measure measure = [font, scale](const String& line) {
        return font ? font->platformTextWidth(line, scale)
                    : static_cast<int>(line.length()) * FixedMetricsTextPainter::kAdvance;
    };
    // Each paragraph laid out once, though the text may be wrapped twice.
    std::map<std::u32string, std::vector<int>, std::less<>> advancesOf;
    const MessageBoxLayout::Advances advances = [font, scale, &advancesOf](std::u32string_view paragraph) {
        if (!font)
            return std::vector<int>();
        auto known = advancesOf.find(paragraph);
        if (known == advancesOf.end())
            known = advancesOf.emplace(paragraph, font->platformAdvances(paragraph, scale)).first;
        return known->second;
    };
    const bool icon = box.icon != MessageIcon::None;
    MessageBoxLayout layout = MessageBoxLayout::make(
        request.text, measure, advances, MessageBoxLayout::maxTextWidthFor(area.width, scale, icon, metrics),
        icon, box.buttons.size(), metrics);
    // The box never grows past the work area: a text too tall for it is
    // first wrapped wider, up to the whole work area, and what is still too
    // tall scrolls above the buttons.
    const Point room = screenToFrame(Point{area.width, area.height}, Point{}, scale);
    if (layout.height > room.y) {
        const MessageBoxLayout wider =
            MessageBoxLayout::make(request.text, measure, advances,
                                   MessageBoxLayout::maxTextWidthFor(area.width, scale, icon, metrics, 1.0),
                                   icon, box.buttons.size(), metrics);
        if (wider.lines.size() < layout.lines.size())
            layout = wider;
    }
    box.lines = layout.lines;
    box.lineHeight = layout.lineHeight;
    const int width = std::min(layout.width, std::max(1, room.x));
    const int height = std::min(layout.height, std::max(1, room.y));
    for (std::size_t i = 0; i < box.buttons.size() && i < layout.buttons.size(); ++i)
        box.buttons[i].rect = layout.buttons[i];

    // Centred on the work area of its owner's monitor, at its size there.
    const Point onScreen = frameToScreen(Point{width, height}, Point{}, system->scaleFactor());
    const int left = area.x + (area.width - onScreen.x) / 2;
    const int top = area.y + (area.height - onScreen.y) / 2;

    const FocusReturn focusReturn(system);
    const ModalWindowDisabler disabler(request.owner);
    // The system's box disables its owner itself; this one stands in for it.
    const ModalWindowDisabler ownerInput(request.owner, ModalWindowDisabler::Targets::Owner);
    NativeHostWindow window(dialogCanvas(String("MessageBox")), String("MessageBox HostWindow"), nullptr,
                            nullptr, system);
    Frame* frame = window.frame();
    frame->setPaintingEnabled(true);
    frame->setDesignExcluded(true);
    auto* content = new BoxWindow(*frame, box);
    for (Button& button : box.buttons) {
        button.control = new DialogControl(*frame, content, button.label, Accessible::RolePushButton,
                                           [&box, answer = button.answer] { box.finish(answer); });
    }
    content->setGeometry(0, 0, width, height);
    content->placeButtons();
    content->show();
    BoxKeys keys(box, *content);
    window.setKeyboardHandlers(&keys, nullptr);
    const Trackable lifetime;
    window.closeRequested.connect(
        [&box, &window] {
            window.vetoClose();
            box.finish(box.escapeAnswer);
        },
        lifetime.trackableInternals());
    // Flag [7]: a dialog window, kept above its owner.
    WindowStyleFlags style{0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(request.systemModal ? 1 : 0),
                           1, 0, 0, 0};
    window.create(request.owner, 0, request.caption, Rect(left, left + width - 1, top, top + height - 1),
                  false, false, style, true);
    if (!window.nativeWindow())
        return box.escapeAnswer;
    useDialogTextLayout(*frame);
    const WindowHandle native = window.nativeWindow();
    // The default button has the focus once the box has the keyboard.
    content->focusButton(box.focused);
    window.mapped.connect([system, native] { system->setFocus(native); }, lifetime.trackableInternals());
    window.show(true);
    ModalLoop::runUntil([&box, &window] { return box.done || !window.nativeWindow(); });
    window.destroyNativeWindow();
    return box.done ? box.answer : box.escapeAnswer;
}

void showMessageBox(WindowHandle owner, const String& caption, const String& text, bool systemModal,
                    MessageIcon icon) {
    runMessageBox({owner, caption, text, MessageButtons::Ok, false, systemModal, icon});
}

bool askRetryCancel(WindowHandle owner, const String& caption, const String& text, bool secondIsDefault,
                    bool systemModal, MessageIcon icon) {
    return runMessageBox({owner, caption, text, MessageButtons::RetryCancel, secondIsDefault, systemModal,
                          icon}) == AnswerRetry;
}

bool askYesNo(WindowHandle owner, const String& caption, const String& text, bool secondIsDefault,
              bool systemModal, MessageIcon icon) {
    return runMessageBox({owner, caption, text, MessageButtons::YesNo, secondIsDefault, systemModal, icon}) ==
           AnswerYes;
}

} // namespace UI::Native
