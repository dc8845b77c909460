#include "Canvas/UI/TestAutomation.h"

#include "Canvas/UI/Frame.h"

#include "kvbase/util/ScopeExit.h"

#include <iterator>
#include <utility>

namespace TestAutomation {

namespace {

// Process-wide, as there is one server for every instance of the plug-in.
struct AutomationState {
    ServerStarter starter;
    std::unique_ptr<Listener> server;
    UI::Canvas* canvas = nullptr;
    UI::MainPluginWindow* mainPluginWindow = nullptr;
    // A request may open a modal box, whose loop ticks again: the server is
    // not polled from inside its own poll.
    bool polling = false;
};

AutomationState& automationState() {
    static AutomationState state;
    return state;
}

String mouseEventName(std::int32_t kind) {
    static const char* const names[] = {"LeftDown", "LeftUp",      "LeftDblClk", "RightDown",
                                        "RightUp",  "RightDblClk", "Move",       "Wheel"};
    if (kind < 0 || kind >= static_cast<std::int32_t>(std::size(names)))
        return String();
    return String(names[kind]);
}

} // namespace

void setServerStarter(ServerStarter starter) {
    automationState().starter = std::move(starter);
}

void reset() {
    AutomationState& state = automationState();
    std::unique_ptr<Listener> server = std::move(state.server);
    server.reset();
    state = AutomationState{};
}

bool isEnabled() {
    return automationState().server != nullptr;
}

UI::Canvas* registeredCanvas() {
    return isEnabled() ? automationState().canvas : nullptr;
}

UI::MainPluginWindow* registeredMainPluginWindow() {
    return isEnabled() ? automationState().mainPluginWindow : nullptr;
}

void enable(const String& serverName) {
    AutomationState& state = automationState();
    if (state.server || !state.starter)
        return;
    state.server = state.starter(serverName);
}

void setCanvas(UI::Canvas* canvas) {
    AutomationState& state = automationState();
    if (state.server)
        state.canvas = canvas;
}

void setMainPluginWindow(UI::MainPluginWindow* window) {
    AutomationState& state = automationState();
    if (state.server)
        state.mainPluginWindow = window;
}

void tick() {
    AutomationState& state = automationState();
    if (!state.server || state.polling)
        return;
    state.polling = true;
    const Util::ScopeExit end([] { automationState().polling = false; });
    state.server->poll();
}

void reportKeyEvent(std::int32_t kind, std::uint32_t keyCode, bool handled) {
    AutomationState& state = automationState();
    if (!state.server || !handled || (kind != 0 && kind != 1))
        return;
    state.server->logEvent(String("KeyboardEvent"), String(kind == 0 ? "KeyPress" : "KeyRelease"), keyCode);
}

void reportMouseEvent(std::int32_t kind, UI::Point position, std::int32_t value, bool handled,
                      const UI::Frame* frame) {
    AutomationState& state = automationState();
    if (!state.server || !handled)
        return;
    const String name = mouseEventName(kind);
    if (name.isNull())
        return;
    UI::Point screen{};
    if (frame && frame->nativeWindow())
        screen = frame->frameToScreen(position);
    const String text = String("%1(%2,%3)").args({name, String::number(screen.x), String::number(screen.y)});
    state.server->logEvent(String("MouseEvent"), text, static_cast<std::uint32_t>(value));
}

void reportDialogShown(const String& caption, const String& text) {
    if (Listener* server = automationState().server.get())
        server->reportDialog(caption, text);
}

String passText(const String& category, const String& text, std::uint32_t value) {
    if (Listener* server = automationState().server.get())
        return server->logEvent(category, text, value);
    return text;
}

void passNamedValue(const String& eventName, const String& windowTitle, const String& windowName) {
    if (Listener* server = automationState().server.get())
        server->reportWindowEvent(windowTitle, windowName, eventName);
}

} // namespace TestAutomation
