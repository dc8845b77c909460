#pragma once

#include "FakeHostWindow.h"

#include "Canvas/UI/AccessibilityServerRoot.h"
#include "Canvas/UI/Cursor.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Window.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UITest {

class FakeAccessibilityRoot : public UI::Native::AccessibilityServerRoot {
public:
    void windowCreated(UI::Window& window) override {
        events.push_back("created " + window.getName().toStdString());
    }
    void windowRemoved(UI::Window& window, bool) override {
        events.push_back("removed " + window.getName().toStdString());
    }
    void focusChanged(UI::Window& window) override {
        events.push_back("focus " + window.getName().toStdString());
    }
    void syncNow() override { events.push_back("sync"); }
    void detach() override { events.push_back("detach"); }

    std::vector<std::string> events;
};

// The windowing system as the tests set it up: which keys are held, where
// the pointer is, which native window has the focus or lies under the
// pointer. It records the cursors shown, the pointer grabs and their
// releases, focus requests and the host windows it made.
class FakePlatformSupport : public UI::Native::PlatformSupport {
public:
    std::unique_ptr<UI::Native::HostWindow> createHostWindow(UI::Canvas& canvas, const String& name,
                                                             UI::Native::WindowHandle,
                                                             std::shared_ptr<Util::ConfigFile>) override {
        if (!makesHostWindows)
            return nullptr;
        auto host = std::make_unique<FakeHostWindow>(canvas, name);
        hostWindows.push_back(host.get());
        return host;
    }
    UI::Native::WindowHandle activeWindow() override { return active; }
    UI::Native::WindowHandle parentWindow(UI::Native::WindowHandle window) override {
        const auto it = parents.find(window);
        return it == parents.end() ? 0 : it->second;
    }
    UI::Native::WindowHandle windowFromPoint(UI::Point) override {
        ++pointerQueries;
        return windowUnderPointer;
    }
    checked_value<UI::Point> clientOriginOnScreen(UI::Native::WindowHandle window) override {
        const auto it = clientOrigins.find(window);
        return it == clientOrigins.end() ? checked_value<UI::Point>(UI::Point{}) : checked_value(it->second);
    }
    bool hasFocus(UI::Native::WindowHandle window) override { return window != 0 && window == focused; }
    void setFocus(UI::Native::WindowHandle window) override {
        focusRequests.push_back(window);
        focused = window;
    }
    bool isControlKeyDown() override { return control; }
    bool isShiftKeyDown() override { return shift; }
    bool isAltKeyDown() override { return alt; }
    bool isCapsLockOn() override { return capsLock; }
    checked_value<UI::Point> cursorScreenPosition() override {
        ++pointerQueries;
        return pointer;
    }
    void setCursor(const UI::Cursor& cursor) override { cursorsShown.push_back(cursor); }
    void captureMouse(UI::Native::WindowHandle window) override {
        captureEvents.push_back("capture");
        captured = window;
    }
    void releaseMouseCapture() override {
        captureEvents.push_back("release");
        captured = 0;
    }
    UI::Rect clampRectToWorkArea(const UI::Rect& rect) override {
        UI::Rect r = rect;
        if (r.width() > workArea.width())
            r.right = r.left + static_cast<int>(workArea.width()) - 1;
        if (r.height() > workArea.height())
            r.bottom = r.top + static_cast<int>(workArea.height()) - 1;
        int dx = 0;
        int dy = 0;
        if (r.left < workArea.left)
            dx = workArea.left - r.left;
        else if (r.right > workArea.right)
            dx = workArea.right - r.right;
        if (r.top < workArea.top)
            dy = workArea.top - r.top;
        else if (r.bottom > workArea.bottom)
            dy = workArea.bottom - r.bottom;
        return UI::Rect(r.left + dx, r.right + dx, r.top + dy, r.bottom + dy);
    }
    // The in-place text entry answers from the script in order: the typed
    // text, or cancelled when the answer is empty or the script has run out.
    bool runTextEntry(UI::Frame&, UI::Point point, String& text, checked_value<int> width,
                      std::int32_t alignment) override {
        textEntries.push_back({point, text, width, alignment});
        if (whileTextEntryRuns)
            whileTextEntryRuns();
        if (textEntryAnswers.empty())
            return false;
        const std::optional<String> answer = textEntryAnswers.front();
        textEntryAnswers.erase(textEntryAnswers.begin());
        if (!answer)
            return false;
        text = *answer;
        return true;
    }
    bool runKeyEntry(UI::Frame&, UI::Point, UI::Native::KeyCapture& capture, checked_value<int>) override {
        if (keyEntryAnswers.empty())
            return false;
        const std::optional<UI::Native::KeyCapture> answer = keyEntryAnswers.front();
        keyEntryAnswers.erase(keyEntryAnswers.begin());
        if (!answer)
            return false;
        capture = *answer;
        return true;
    }
    UI::Rect workAreaOfRect(const UI::Rect&) override { return workArea; }
    std::shared_ptr<UI::Native::AccessibilityServerRoot> createAccessibilityRoot(UI::Frame&) override {
        accessibilityRoot = std::make_shared<FakeAccessibilityRoot>();
        return accessibilityRoot;
    }

    bool control = false;
    bool shift = false;
    bool alt = false;
    bool capsLock = false;
    UI::Native::WindowHandle focused = 0;
    UI::Native::WindowHandle active = 0;
    UI::Native::WindowHandle windowUnderPointer = 0;
    // Each question about the pointer is a round trip to a real display.
    int pointerQueries = 0;
    UI::Native::WindowHandle captured = 0;
    checked_value<UI::Point> pointer{UI::Point{}};
    std::map<UI::Native::WindowHandle, UI::Point> clientOrigins;
    std::map<UI::Native::WindowHandle, UI::Native::WindowHandle> parents;
    UI::Rect workArea{0, 1919, 0, 1079};
    bool makesHostWindows = true;
    // What the user types into the next text and key entries (none: cancel).
    std::vector<std::optional<String>> textEntryAnswers;
    // Runs inside the entry's modal loop, before it answers (a timer of
    // the loop, say, that deletes the entry's caller).
    std::function<void()> whileTextEntryRuns;
    std::vector<std::optional<UI::Native::KeyCapture>> keyEntryAnswers;

    // The text entries asked for: where, with which text, width and
    // alignment.
    struct TextEntry {
        UI::Point point;
        String initialText;
        checked_value<int> width;
        std::int32_t alignment = 0;
    };
    std::vector<TextEntry> textEntries;

    std::vector<UI::Cursor> cursorsShown;
    std::vector<std::string> captureEvents;
    std::vector<UI::Native::WindowHandle> focusRequests;
    std::vector<FakeHostWindow*> hostWindows;
    std::shared_ptr<FakeAccessibilityRoot> accessibilityRoot;
};

} // namespace UITest
