#pragma once

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/OwnedPart.h"

#include "kvbase/util/String.h"
#include "kvbase/util/Trackable.h"
#include "kvbase/util/noncopyable.h"

#include <functional>
#include <memory>

namespace UI {

class Canvas;
class DesignAid;
class Frame;
class Window;

namespace Native {
class HostWindow;
}

// The design aid's tools that open in native host windows of their own.
enum class DesignTool : int { PropertyEditor = 0, WindowMaker = 1, WindowTree = 2 };

// One design tool in its own native host window, named "<tool> Host
// Window": made on the first show, then only shown and hidden (the close box
// hides it), and deleted with the design aid. The host window's position and
// size are saved under "HostWindowGeometry/<host window name>.Geometry".
//
// A tool plugs in by registering a maker for its slot (registerMaker) before
// the design aid first asks for it. The maker builds the tool's window as a
// top-level window of the given frame (the host window's own, excluded from
// design) and may open the host window itself (Frame::hostWindow,
// createWithSavedGeometry with its own default rectangle and minimum size).
// When it leaves the host window unopened, the host opens it as an owned,
// resizable tool window at a default rectangle, with the tool as the frame's
// full-frame window. Without a maker, or when the maker makes nothing,
// nothing opens.
//
// Threads: a host belongs to the user-interface thread of its frame;
// several such threads each have theirs. The makers are the process's:
// registerMaker belongs to library start (installDesignTools) or a test's
// set-up, and the hosts of every thread only read them afterwards.
class DesignToolHost : noncopyable, public Trackable {
public:
    using Maker = std::function<Window*(Frame& frame, DesignAid& aid)>;

    // Replaces the maker of a tool slot for the whole process; an empty
    // function removes it.
    static void registerMaker(DesignTool tool, Maker maker);
    static String hostWindowName(DesignTool tool);

    // The native window that tool windows of the canvas are owned by (their
    // WM_TRANSIENT_FOR): the top-level native window that holds the main
    // frame, or none.
    static Native::WindowHandle ownerWindowOf(const Canvas& canvas);

    DesignToolHost(DesignTool tool, DesignAid& aid);
    // The tool window first, then its host window.
    ~DesignToolHost();

    // Called after the close box hid the host window.
    std::function<void()> onClosed;

    // Makes the tool on first use, then brings its host window to the top
    // and shows it; false when no tool could be made.
    bool show();
    // Hides the host window when it exists.
    void hide();
    bool exists() const { return m_window != nullptr; }
    bool isShown() const;
    // What the host window's close box does: hides it, then onClosed.
    void closeBoxPressed();
    DesignTool tool() const { return m_tool; }
    Window* window() const { return m_window; }
    Native::HostWindow* hostWindow() const { return m_host.get(); }

private:
    bool make();
    void openDefault();

    DesignTool m_tool;
    DesignAid* m_aid;
    std::unique_ptr<Native::HostWindow> m_host;
    OwnedPart<Window> m_window;
};

} // namespace UI
