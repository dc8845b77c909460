#pragma once

#include "Canvas/UI/DrawContext.h"

#include "params/UI/Point.h"
#include "params/UI/Rect.h"

#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>

namespace Util {
class ConfigFile;
}

namespace UI {

class Canvas;
class CanvasUICodeToken;
class Cursor;
class Frame;

namespace Native {

class AccessibilityServerRoot;
class HostWindow;
class Menu;

// The key a key-capture popup caught, with the modifiers held then.
struct KeyCapture {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool windowsKey = false;
    std::uint32_t key = 0;
};

// What the toolkit core asks of the windowing system: host windows, the
// keyboard focus and modifier state, the pointer (position, picture,
// capture), the work area and the accessibility bridge. One object serves the
// whole process; the platform layer installs its own at library start, and
// until then (and in headless tests that install nothing) the answers are
// those of a machine without a display: no windows, no focus, no keys held,
// nothing under the pointer. Every operation here is such a default, so an
// implementation overrides what its system can do.
//
// Threads: install() belongs to library start and end (or a test's set-up
// and tear-down) while no toolkit code runs; every other operation is called
// on a user-interface thread. The installed object is one for the process
// and several such threads call it at once: an implementation keeps no state
// of its own and acts on the calling thread's windows and connection.
class PlatformSupport {
public:
    PlatformSupport() = default;
    PlatformSupport(const PlatformSupport&) = delete;
    PlatformSupport& operator=(const PlatformSupport&) = delete;
    virtual ~PlatformSupport();

    // The installed object, or the headless one.
    static PlatformSupport& current();
    // Replaces the installed object; null puts the headless one back.
    static void install(std::shared_ptr<PlatformSupport> support);

    // A new host window of the canvas (not yet opened); its frame registers
    // with the canvas. Null when the system has no windows.
    virtual std::unique_ptr<HostWindow> createHostWindow(Canvas& canvas, const String& name,
                                                         WindowHandle parent,
                                                         std::shared_ptr<Util::ConfigFile> settings);
    // Told of a host window just opened as a popup (a combo box's list).
    virtual void popupWindowCreated(HostWindow& host);
    // A new menu bar; null when the system has none. Shared: the toolkit
    // core knows menus only by name.
    virtual std::shared_ptr<Menu> createMenu();

    virtual WindowHandle activeWindow();
    // The native parent of a window, null for a top-level one.
    virtual WindowHandle parentWindow(WindowHandle window);
    // The top-level window that holds a window, as the window manager
    // manages it: the window itself when it is top-level, the host's window
    // for an editor embedded in one, never a manager's frame around it.
    // Boxes, choosers and tool windows name it as their owner, as a window
    // manager keeps a window above its owner only when it manages that
    // owner. This default walks up the parents to the last one.
    virtual WindowHandle topLevelWindow(WindowHandle window);
    // The native window under a screen point.
    virtual WindowHandle windowFromPoint(Point screenPoint);
    // The screen position of the window's client area; nothing when the
    // system cannot tell.
    virtual checked_value<Point> clientOriginOnScreen(WindowHandle window);

    virtual bool hasFocus(WindowHandle window);
    virtual void setFocus(WindowHandle window);

    // The keys as they are now, not as an event recorded them.
    virtual bool isControlKeyDown();
    virtual bool isShiftKeyDown();
    virtual bool isAltKeyDown();
    virtual bool isCapsLockOn();

    // The pointer position in screen pixels; nothing when the system cannot
    // tell.
    virtual checked_value<Point> cursorScreenPosition();
    // Makes the cursor the one the system shows.
    virtual void setCursor(const Cursor& cursor);
    // Every pointer event goes to the window until released; one capture at
    // a time in the whole process.
    virtual void captureMouse(WindowHandle window);
    virtual void releaseMouseCapture();

    // The rectangle shrunk to the work area of the nearest monitor and moved
    // inside it.
    virtual Rect clampRectToWorkArea(const Rect& rect);
    // The work area of the monitor nearest the rectangle; the rectangle
    // itself when the system cannot tell.
    virtual Rect workAreaOfRect(const Rect& rect);
    // The work area of the monitor that holds the point (screen pixels), or
    // of the nearest one; empty when the system cannot tell. A popup is kept
    // inside the one of what it was opened from (clampRectToArea), however
    // far it would reach onto another monitor.
    Rect workAreaAt(Point anchor);

    // A text typed in place over the frame, in a popup centred on the point
    // (frame pixels) that the call waits for: true when the user confirmed,
    // with the typed text; false (text untouched) when cancelled or when no
    // popup can be made.
    virtual bool runTextEntry(Frame& frame, Point point, String& text, checked_value<int> width,
                              std::int32_t alignment);
    // One key press with the modifiers held, caught by the same popup.
    virtual bool runKeyEntry(Frame& frame, Point point, KeyCapture& capture, checked_value<int> width);

    // The accessibility bridge of a frame, made on the frame's first request.
    virtual std::shared_ptr<AccessibilityServerRoot> createAccessibilityRoot(Frame& frame);

    // The user-interface code token of the application's registered main
    // window; none inside a plug-in host.
    virtual std::shared_ptr<CanvasUICodeToken> applicationUICodeToken();

    // Hands a message to the window procedure of the window (a host window
    // of the calling thread) and returns its answer once it has run; 0 for
    // any other window.
    virtual std::intptr_t sendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam);
    // The empty rectangle: left 0, right -1, top 0, bottom -1.
    virtual Rect emptyRect();
};

// The work area clamp of host windows: the rectangle shrunk to the work
// area's size and moved inside it. An empty work area leaves it alone.
Rect clampRectToArea(const Rect& rect, const Rect& workArea);

} // namespace Native
} // namespace UI
