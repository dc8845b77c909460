/*
 * Passes what the user interface does to one automation server per process and lets that server
 * run its waiting requests. A starter is stored first; enable runs it and records the calling
 * thread as owner. From then on the registrations, the reports and tick reach the server through
 * ownedState, which yields null on other threads. The registered pointers are held without
 * ownership and handed out only while a server runs. After reset a new starter is needed before
 * enable can work again.
 */
#include "Canvas/UI/TestAutomation.h"

#include "Canvas/UI/Frame.h"

#include "kvbase/util/ScopeExit.h"

#include <atomic>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

namespace TestAutomation {

namespace {

// Process-wide, as there is one server for every instance of the plug-in;
// the server and the registrations belong to the owner's thread.
struct AutomationState {
    ServerStarter starter;
    std::mutex enabling;
    // A default thread id belongs to no running thread, so until enable stores a real one the
    // comparison in ownedState fails everywhere.
    std::atomic<std::thread::id> owner{};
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

// The state when the calling thread owns the server, else null: every other
// thread sees automation off.
AutomationState* ownedState() {
    AutomationState& state = automationState();
    // The acquire load pairs with the release stores in enable and reset. Other threads stop here,
    // before they read the server and the pointers, which the hooks use without a lock.
    if (state.owner.load(std::memory_order_acquire) != std::this_thread::get_id())
        return nullptr;
    return &state;
}

String mouseEventName(std::int32_t kind) {
    static const char* const names[] = {"LeftDown", "LeftUp",      "LeftDblClk", "RightDown",
                                        "RightUp",  "RightDblClk", "Move",       "Wheel"};
    // The kind is an index into the table: 0 gives "LeftDown", 6 gives "Move". Below 0 or above 7
    // the result is a null string, which reportMouseEvent takes as nothing to report.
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
    const std::lock_guard<std::mutex> lock(state.enabling);
    // Moved out before it is destroyed, so a hook called from the server's destructor finds no
    // server and does nothing.
    std::unique_ptr<Listener> server = std::move(state.server);
    server.reset();
    state.starter = nullptr;
    state.owner.store(std::thread::id(), std::memory_order_release);
    state.canvas = nullptr;
    state.mainPluginWindow = nullptr;
    state.polling = false;
}

bool isEnabled() {
    const AutomationState* state = ownedState();
    return state && state->server != nullptr;
}

UI::Canvas* registeredCanvas() {
    return isEnabled() ? automationState().canvas : nullptr;
}

UI::MainPluginWindow* registeredMainPluginWindow() {
    return isEnabled() ? automationState().mainPluginWindow : nullptr;
}

void enable(const String& serverName) {
    AutomationState& state = automationState();
    const std::lock_guard<std::mutex> lock(state.enabling);
    if (state.server || !state.starter)
        return;
    // Runs with the mutex held, so a starter must not call enable or reset. When it returns null
    // the owner stays unset, and a later enable tries again.
    state.server = state.starter(serverName);
    if (state.server)
        state.owner.store(std::this_thread::get_id(), std::memory_order_release);
}

void setCanvas(UI::Canvas* canvas) {
    if (AutomationState* state = ownedState(); state && state->server)
        state->canvas = canvas;
}

void setMainPluginWindow(UI::MainPluginWindow* window) {
    if (AutomationState* state = ownedState(); state && state->server)
        state->mainPluginWindow = window;
}

void tick() {
    AutomationState* state = ownedState();
    if (!state || !state->server || state->polling)
        return;
    state->polling = true;
    // Clears the flag however poll ends, an exception included; left set, it would make later
    // ticks return early.
    const Util::ScopeExit end([] { automationState().polling = false; });
    state->server->poll();
}

void reportKeyEvent(std::int32_t kind, std::uint32_t keyCode, bool handled) {
    AutomationState* state = ownedState();
    if (!state || !state->server || !handled || (kind != 0 && kind != 1))
        return;
    state->server->logEvent(String("KeyboardEvent"), String(kind == 0 ? "KeyPress" : "KeyRelease"), keyCode);
}

void reportMouseEvent(std::int32_t kind, UI::Point position, std::int32_t value, bool handled,
                      const UI::Frame* frame) {
    AutomationState* owned = ownedState();
    if (!owned || !owned->server || !handled)
        return;
    AutomationState& state = *owned;
    const String name = mouseEventName(kind);
    if (name.isNull())
        return;
    UI::Point screen{};
    // Without a native window there is no screen position to work out, and the default point is
    // reported.
    if (frame && frame->nativeWindow())
        screen = frame->frameToScreen(position);
    // A kind 6 event at screen position 120, 45 is logged as "Move(120,45)".
    const String text = String("%1(%2,%3)").args({name, String::number(screen.x), String::number(screen.y)});
    state.server->logEvent(String("MouseEvent"), text, static_cast<std::uint32_t>(value));
}

void reportDialogShown(const String& caption, const String& text) {
    if (AutomationState* state = ownedState(); state && state->server)
        state->server->reportDialog(caption, text);
}

String passText(const String& category, const String& text, std::uint32_t value) {
    if (AutomationState* state = ownedState(); state && state->server)
        return state->server->logEvent(category, text, value);
    return text;
}

void passNamedValue(const String& eventName, const String& windowTitle, const String& windowName) {
    if (AutomationState* state = ownedState(); state && state->server)
        state->server->reportWindowEvent(windowTitle, windowName, eventName);
}

} // namespace TestAutomation
