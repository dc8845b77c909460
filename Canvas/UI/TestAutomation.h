#pragma once

#include "params/UI/Point.h"

#include "kvbase/util/String.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace UI {
class Canvas;
class Frame;
class MainPluginWindow;
} // namespace UI

// The hooks through which a UI test-automation server, when one runs, learns
// what the user interface does: registrations, ticks, handled keys and mouse
// events, dialogs and host-window changes. Automation is on only while a
// server runs; without one every hook costs one test of a flag: the
// registrations and reports do nothing, and passText hands its text back
// unchanged.
//
// The toolkit knows the server only as a Listener. The layer that can start
// one installs a ServerStarter; enable runs it once, when the first editor
// opens.
//
// Threads: setServerStarter and reset belong to library start and end (or a
// test's set-up and tear-down). Every user-interface thread's editors call
// the hooks, and the server is one for the process: it belongs to the thread
// whose editor started it (the first enable, behind a lock), and on every
// other thread automation reads as off (isEnabled false, the hooks do
// nothing), so the server and its registrations are only ever touched by
// their own thread.
namespace TestAutomation {

// A running automation server, as the hooks report to it.
class Listener {
public:
    virtual ~Listener() = default;
    // Runs the requests that arrived (from tick, never re-entered).
    virtual void poll() = 0;
    virtual void reportDialog(const String& caption, const String& text) = 0;
    // The server's answer.
    virtual String logEvent(const String& category, const String& text, std::uint32_t value) = 0;
    virtual void reportWindowEvent(const String& title, const String& name, const String& event) = 0;
};

// Starts a server under the name; null when none could start.
using ServerStarter = std::function<std::unique_ptr<Listener>(const String& serverName)>;

// Installed once by the library; an empty starter leaves automation off.
void setServerStarter(ServerStarter starter);
// Stops the server and forgets the registrations and the starter: the
// state of a process that never enabled automation.
void reset();

// Whether a server runs.
bool isEnabled();
// The registered canvas and main plug-in window; null while automation is
// off or none is registered.
UI::Canvas* registeredCanvas();
UI::MainPluginWindow* registeredMainPluginWindow();

// The plug-in calls it when its editor first opens; automation stays off
// when no server can be started.
void enable(const String& serverName);
// The canvas on construction (itself) and destruction (null).
void setCanvas(UI::Canvas* canvas);
// The main plug-in window on construction (itself) and destruction (null).
void setMainPluginWindow(UI::MainPluginWindow* window);
// Every canvas tick and every idle pass of the main plug-in window.
void tick();
// After a frame dispatched a key (kind 0 press, 1 release; character
// events are not reported).
void reportKeyEvent(std::int32_t kind, std::uint32_t keyCode, bool handled);
// After a frame dispatched a mouse event (frame point).
void reportMouseEvent(std::int32_t kind, UI::Point position, std::int32_t value, bool handled,
                      const UI::Frame* frame);
// Every message box as it opens.
void reportDialogShown(const String& caption, const String& text);
// An instrumented text (a closing message box, the inline text entry): the
// server's answer while automation is on, else the text itself.
String passText(const String& category, const String& text, std::uint32_t value);
// A host window's "Show", "Hide" and "Destroy".
void passNamedValue(const String& eventName, const String& windowTitle, const String& windowName);

} // namespace TestAutomation
