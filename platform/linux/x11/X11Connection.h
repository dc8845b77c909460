#pragma once

#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"
#include "platform/linux/x11/KeyboardLayout.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Platform::X11 {

// Xlib has one error handler for the process. The connections' counts the
// errors of their own displays; this lets another display of ours (the
// clipboard's, which is no Connection) have its errors counted the same way
// rather than end the process, and its break noted in `broken` (below). A
// null counter forgets the display; do that after closing it.
//
// A connection breaks when the server goes or a client kills ours. Xlib then
// calls its I/O error handler, one for the process, whose default prints a
// line and exits, and then the display's exit handler, whose default exits.
// For the displays of ours the handler returns and the exit handler sets the
// display's flag; Xlib marks the display, answers every later request as
// failed and writes nothing more to its socket (XCloseDisplay then only frees
// it). The I/O errors of every other display of the process (a host's own)
// still go to the handler that was there before ours, which a host may have
// set to keep its own connection: it never hears of ours. A host that sets a
// handler after ours hears of ours too, and the process ends if that one
// exits.
void countErrorsOf(Display* display, std::atomic<unsigned long>* counter, std::atomic<bool>* broken);

// One Xlib display connection of one user-interface thread, as the
// WindowSystem the toolkit sees. Its descriptor sits in the thread's run
// loop; each drain reads every queued event, turns it into a WindowEvent and
// hands it to the handler of its window. Event filters (drag and drop) see
// each event first. Client messages other than the window manager's close
// request and what a filter takes are dropped: no other client can reach
// the toolkit's messages, which travel only through the run loop.
//
// Threads: the thread that made it (Xlib is used without its locks), or
// another thread while it holds the work lock of that thread's run loop
// (RunLoop::workLock): the loop's thread then runs nothing of ours, so the
// connection is never used by two threads at once. That is how a host's
// delete on another thread takes an editor's windows apart when the editor's
// thread does not take the call.
//
// A connection that breaks (see countErrorsOf) is let go at the next drain,
// which its descriptor (at end of file, or hung up) brings at once: the
// descriptor leaves the run loop and every window hears Destroyed, the
// newest first (a box before the window it belongs to), as if the server had
// destroyed it. From then on connectionLost() answers true, no window or
// surface is made and nothing is sent; the Display stays allocated until the
// connection goes, so that whatever still holds it (surfaces, drag and drop,
// a caller on the stack) never reaches freed memory.
class Connection final : public WindowSystem, public std::enable_shared_from_this<Connection> {
public:
    // Null when the display named by DISPLAY cannot be opened.
    static std::shared_ptr<Connection> open();
    ~Connection() override;

    Display* display() const { return m_display; }
    ::Window root() const { return m_root; }
    // The visual, depth and screen a window of this connection was made
    // with; none for a window it did not make.
    struct WindowVisual {
        Visual* visual = nullptr;
        int depth = 0;
        int screen = 0;
    };
    std::optional<WindowVisual> visualOf(::Window window) const;
    // The size a window had at its last configuration (or creation).
    std::pair<int, int> knownSize(WindowId window) const;
    // Runs a server round trip and then the events it left queued; true
    // when the requests since the last check raised no X error.
    bool syncAndCheck();

    // A top-level window takes the screen's default visual, a child its
    // parent's (and the parent's screen), with a colormap of that visual and
    // a border pixel, as the server asks of a window whose visual or depth
    // differs from its parent's. A visual the picture cannot be drawn on (no
    // true colour) or a parent that is gone makes no window (0), the former
    // with one line on standard error.
    WindowId createWindow(const WindowOptions& options, EventHandler handler) override;
    void destroyWindow(WindowId window) override;
    void showWindow(WindowId window, bool activate) override;
    void hideWindow(WindowId window) override;
    void moveResize(WindowId window, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height) override;
    std::optional<ScreenRect> geometry(WindowId window) override;
    std::optional<ScreenRect> screenRect(WindowId window) override;
    WindowId parentOf(WindowId window) override;
    void setTitle(WindowId window, const std::string& title) override;
    std::string title(WindowId window) override;
    void setAlwaysOnTop(WindowId window, bool on) override;
    void setSizeLimits(WindowId window, std::int32_t minWidth, std::int32_t minHeight, std::int32_t maxWidth,
                       std::int32_t maxHeight) override;
    void raise(WindowId window) override;
    void lower(WindowId window) override;
    // _NET_WM_STATE_MAXIMIZED_VERT and _HORZ; XIconifyWindow; a map and
    // _NET_ACTIVE_WINDOW.
    void setMaximized(WindowId window, bool on) override;
    void minimize(WindowId window) override;
    void restore(WindowId window) override;
    // WM_STATE (none while withdrawn) and _NET_WM_STATE; _NET_FRAME_EXTENTS.
    std::optional<ManagedState> managedState(WindowId window) override;
    std::optional<FrameExtents> frameExtents(WindowId window) override;
    // From RandR: the mode of the CRTC under the window's centre.
    std::optional<std::uint32_t> refreshRate(WindowId window) override;
    // Xft.dpi of the resources the server held when the connection opened.
    float scaleFactor() override { return m_scale; }
    void setFocus(WindowId window) override;
    WindowId focusedWindow() override;
    WindowId activeWindow() override;
    std::optional<std::pair<std::int32_t, std::int32_t>> pointerPosition() override;
    WindowId windowAt(std::int32_t x, std::int32_t y) override;
    KeyboardState keyboardState() override;
    // From XKB's state notifications of the pointer buttons, which reach
    // every client that asks whatever grab took the press; asked for at the
    // first call, so that a connection that never needs them is not woken
    // by every click on the desktop.
    std::uint64_t pointerButtonChanges() override;
    bool grabPointer(WindowId window) override;
    void ungrabPointer() override;
    bool grabKeyboard(WindowId window) override;
    void ungrabKeyboard() override;
    void setNamedCursor(WindowId window, CursorName name) override;
    void setBitmapCursor(WindowId window, const CursorBitmap& bitmap) override;
    ScreenRect screenSize() override;
    ScreenRect workArea() override;
    // RandR's monitors (XRRGetMonitors), read when first asked and again
    // after the server says the screen changed (RRScreenChangeNotify, or the
    // root's ConfigureNotify that a change of monitors alone brings), with
    // _NET_WORKAREA read at each call. A server without RandR 1.5 shows the
    // whole screen as one monitor.
    std::vector<Monitor> monitors() override;
    std::unique_ptr<GLSurface> createGLSurface(WindowId window) override;
    std::unique_ptr<ImageSurface> createImageSurface(WindowId window, bool allowSharedMemory) override;
    bool readPixels(WindowId window, std::vector<std::uint32_t>& pixels, std::int32_t& width,
                    std::int32_t& height) override;
    std::optional<std::uint32_t> screenPixel(std::int32_t x, std::int32_t y) override;
    // The highest ancestor with WM_STATE (set by a window manager on the
    // windows it manages), else the child of the root; WM_TRANSIENT_FOR;
    // _NET_WM_WINDOW_OPACITY.
    WindowId topLevelOf(WindowId window) override;
    WindowId ownerOf(WindowId window) override;
    void setWindowOpacity(WindowId window, std::optional<std::uint8_t> alpha) override;
    // Synthetic events (XSendEvent): an Expose for each viewable window of
    // the tree; a ButtonPress of button 1.
    void redrawWindowTree(WindowId window) override;
    bool sendLeftButtonPress(WindowId window, std::int32_t x, std::int32_t y, std::uint32_t state) override;
    void flush() override;
    bool connectionLost() const override { return m_broken.load(std::memory_order_relaxed); }

    // The connection's X error count, raised by the error handler.
    void noteError() { ++m_errors; }

    // Sees every event before the windows' handlers, in the order added; a
    // filter that answers true takes the event (drag and drop, selections).
    using EventFilter = std::function<bool(XEvent& event)>;
    int addEventFilter(EventFilter filter);
    void removeEventFilter(int id);

private:
    struct WindowRecord {
        EventHandler handler;
        XIC inputContext = nullptr;
        // From the server's configure events and this connection's own
        // requests; never from an event another client sent.
        int width = 0;
        int height = 0;
        bool topLevel = false;
        // A popup the window manager never takes on.
        bool overrideRedirect = false;
        bool mapped = false;
        // A top-level window a window manager holds in a frame of its own.
        bool framed = false;
        // Unmapped by this program (withdrawn): the window manager has let
        // it go, whatever WM_STATE still says (fluxbox leaves it).
        bool withdrawn = false;
        WindowVisual visual;
        // A colormap made for the window (its parent had none), freed with it.
        Colormap ownColormap = None;

        // A window a window manager takes on: top-level and no popup.
        bool forWindowManager() const { return topLevel && !overrideRedirect; }
    };

    explicit Connection(Display* display);
    void attachToRunLoop();
    void drain();
    // Lets go of a broken connection, once: see the class comment.
    void dropBrokenConnection();
    void dispatch(XEvent& event);
    bool translateKey(XKeyEvent& key, bool press, WindowEvent& out, WindowRecord& record);
    // Adds or removes _NET_WM_STATE entries of a top-level window: a request
    // to the window manager once the window is mapped or managed (minimized
    // windows too), before that the property itself (which the manager reads
    // when it maps the window).
    void changeState(::Window window, bool add, Atom first, Atom second);
    // A property of 32-bit items of the type (at most `most` of them);
    // empty when absent or of another type.
    std::vector<unsigned long> longProperty(::Window window, const char* name, ::Atom type, long most);
    // A window manager took the window on (WM_STATE normal or iconic).
    bool isManaged(::Window window);
    // The child of the root that holds the window (a window manager's frame,
    // or the window itself); the window itself when it is unknown.
    WindowId rootChildOf(WindowId window);
    // Where the focus went from the window that lost it: still inside the
    // top-level window that holds it (WindowEvent::focusStaysInTopLevel).
    bool focusStaysInTopLevel(const XFocusChangeEvent& focus);
    Cursor namedCursor(CursorName name);
    void updateScreenSize();
    void readMonitors();
    bool isViewable(::Window window);
    ::Atom atom(const char* name);

    Display* m_display = nullptr;
    // The process that opened it: a forked child's copy shares its socket
    // with the parent.
    const pid_t m_process;
    int m_screen = 0;
    ::Window m_root = 0;
    Visual* m_visual = nullptr;
    int m_depth = 0;
    XIM m_inputMethod = nullptr;
    int m_randrEvent = -1;
    // XKB's event code; -1 without the extension.
    int m_xkbEvent = -1;
    bool m_watchingButtons = false;
    std::uint64_t m_buttonChanges = 0;
    // The monitors' bounds as last read; stale after a change of the screen.
    std::vector<ScreenRect> m_monitorBounds;
    std::size_t m_primaryMonitor = 0;
    bool m_monitorsKnown = false;
    float m_scale = 1.0f;
    std::shared_ptr<RunLoop> m_loop;
    RunLoop::TargetId m_drainTarget = 0;
    bool m_drainPosted = false;
    bool m_draining = false;
    std::map<::Window, WindowRecord> m_windows;
    std::set<unsigned int> m_keysDown;
    KeyboardLayout m_layout;
    ::Window m_grabWindow = 0;
    ::Window m_keyboardGrabWindow = 0;
    std::map<CursorName, Cursor> m_namedCursors;
    std::map<std::vector<std::uint8_t>, Cursor> m_bitmapCursors;
    std::map<std::string, Atom> m_atoms;
    unsigned long m_errors = 0;
    // Set by Xlib's exit handler on whichever thread met the break (the
    // connection's own, or one holding its loop's work lock).
    std::atomic<bool> m_broken{false};
    bool m_dropped = false;
    std::map<int, EventFilter> m_eventFilters;
    // The visuals a window was refused on, named once on standard error.
    std::set<VisualID> m_undrawableVisuals;
    int m_nextFilterId = 1;
};

} // namespace Platform::X11
