/*
 * Supplies a test window whose input, focus, timer and change callbacks all pass through one
 * private function, which logs a line, runs an optional handler and answers from a set of event
 * names. Windows given the same log leave their events in one sequence, so a test can check the
 * order between them. Drawing takes its own path: it is logged and handed on to the base class,
 * and the handler does not run.
 */
#pragma once

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Window.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace UITest {

// A window that writes every event it receives into a shared log ("name
// event ...") and answers true for the events named in `handles`. `onEvent`
// runs after the event is logged and before the answer, and may delete the
// window: nothing of it is touched afterwards.
class RecordingWindow : public UI::Window {
public:
    // The log is held by pointer and belongs to the caller, so it must outlive every window that
    // writes to it.
    RecordingWindow(UI::Frame& frame, UI::Window* parent, const String& name, std::vector<std::string>& log,
                    std::int32_t layoutOrigin = 3)
        : UI::Window(frame, parent, name, layoutOrigin)
        , m_log(&log)
        , m_name(name.toStdString()) {}

    // Holds bare event names such as "leftDown", "keyDown" or "timer", without coordinates, key
    // codes or ids; naming "keyDown" therefore answers true for every key.
    std::set<std::string> handles;
    std::function<void(const std::string& event)> onEvent;
    // This and the next two fields are handed back unchanged by the overrides at the end of the
    // public part, so a test can change them at any time.
    int focusStyle = 0;
    UI::Window* proxy = nullptr;
    bool dialog = false;

    // Logs before the base class draws, so this line precedes whatever that drawing adds to the
    // log.
    void draw(UI::DrawContext& dc) override {
        const UI::Rect clip = dc.clipRect();
        m_log->push_back(m_name + " draw at " + std::to_string(dc.origin().x) + "," +
                         std::to_string(dc.origin().y) + " clip " + clip.toString().toStdString());
        UI::Window::draw(dc);
    }
    bool leftButtonDown(UI::Point p, std::uint32_t flags) override { return event("leftDown", p, flags); }
    bool leftButtonUp(UI::Point p, std::uint32_t flags) override { return event("leftUp", p, flags); }
    bool rightButtonDown(UI::Point p, std::uint32_t flags) override { return event("rightDown", p, flags); }
    bool rightButtonUp(UI::Point p, std::uint32_t flags) override { return event("rightUp", p, flags); }
    bool mouseMove(UI::Point p, std::uint32_t flags) override { return event("move", p, flags); }
    bool mouseWheel(UI::Point p, std::int32_t delta, std::uint32_t flags) override {
        return event("wheel", p, flags, " delta " + std::to_string(delta));
    }
    // These callbacks have no result, so listing their names in the set has no effect; the handler
    // still runs for them.
    void mouseEnter() override { (void)event("enter"); }
    void mouseLeave() override { (void)event("leave"); }
    bool keyDown(std::uint32_t key, std::uint32_t, bool) override {
        return event("keyDown " + std::to_string(key));
    }
    bool keyUp(std::uint32_t key, std::uint32_t) override { return event("keyUp " + std::to_string(key)); }
    bool character(std::uint32_t codePoint, std::uint32_t, bool) override {
        return event("char " + std::to_string(codePoint));
    }
    void timerFired(std::uint32_t id) override { (void)event("timer " + std::to_string(id)); }
    void focusGained() override { (void)event("focusGained"); }
    void focusLost() override { (void)event("focusLost"); }
    void focusDisplayChanged() override { (void)event("focusDisplayChanged"); }
    void scaleChanged() override { (void)event("scaleChanged"); }
    void colorChanged() override { (void)event("colorChanged"); }
    int focusIndicatorStyle() override { return focusStyle; }
    UI::Window* focusProxy() override { return proxy; }
    bool isDialog() const override { return dialog; }

private:
    // Passes the bare name along as the kind: a press at (5, 7) is logged as "leftDown 5,7 flags
    // 0" after the window's name, while its key stays "leftDown".
    bool event(const std::string& what, UI::Point p, std::uint32_t flags, const std::string& extra = "") {
        return event(what + " " + std::to_string(p.x) + "," + std::to_string(p.y) + " flags " +
                         std::to_string(flags) + extra,
                     what);
    }
    // Without a kind, the key is the text up to its first space: "keyUp 13" gives "keyUp", and
    // "enter", which has no space, is taken whole.
    bool event(const std::string& text, const std::string& kind = "") {
        m_log->push_back(m_name + " " + text);
        const std::string key = kind.empty() ? text.substr(0, text.find(' ')) : kind;
        // Read before the handler runs, since the set dies with the window; a handler that changes
        // the set affects only later events.
        const bool answer = handles.count(key) != 0;
        if (onEvent) {
            // A copy: the handler may delete this window, and with it onEvent.
            const std::function<void(const std::string&)> handler = onEvent;
            handler(key);
        }
        return answer;
    }

    std::vector<std::string>* m_log;
    std::string m_name;
};

} // namespace UITest
