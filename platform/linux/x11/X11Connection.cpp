#include "platform/linux/x11/X11Connection.h"

#include "platform/MonitorGeometry.h"
#include "platform/linux/x11/DisplayFacts.h"
#include "platform/linux/x11/GLXSurface.h"
#include "platform/linux/x11/VisualFormat.h"
#include "platform/linux/x11/X11Keys.h"
#include "platform/linux/x11/XImageSurface.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace Platform::X11 {

// Read by the desktop-size source on any thread; written by the
// connections on their own threads.
std::atomic<std::int64_t> g_desktopExtent{-1};

namespace {

constexpr long kEventMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                            ExposureMask | StructureNotifyMask;

// The protocol carries a window's position as INT16 and its size as CARD16,
// and Xlib keeps only the low 16 bits of anything wider: a size of 65536
// would arrive as 0, which the server refuses. Servers make windows up to
// 32767 pixels a side.
constexpr int kMaxWindowSide = 32767;

int protocolPosition(std::int32_t value) {
    return std::clamp(value, -32768, 32767);
}

unsigned protocolSize(std::int32_t value) {
    return static_cast<unsigned>(std::clamp(value, 1, kMaxWindowSide));
}

// Xlib keeps the open input methods in one list for the process, which
// XOpenIM and XCloseIM change without a lock of their own: connections of
// several threads open and close theirs one at a time.
std::mutex g_inputMethodMutex;

// Xlib's error handlers are one each for the process: ours count the errors
// of our connections (which are expected: a window that went meanwhile) and
// keep a broken one of ours from ending the process; every other display is
// left to the handler that was there before.
std::mutex g_handlerMutex;
// Never destroyed: a thread's connection goes as the thread ends, which may
// come after the exit destroyed the statics (a host that joins its threads
// in exit work of its own).
std::map<Display*, Connection*>& g_connections = *new std::map<Display*, Connection*>;
XErrorHandler g_previousHandler = nullptr;
XIOErrorHandler g_previousIOHandler = nullptr;
// The displays of ours that are no Connection (the clipboard's, the desktop
// size's look), with their error counts. Plain values: they stay usable while
// the library's statics are destroyed, when the clipboard hands its contents
// over.
struct OtherDisplay {
    Display* display = nullptr;
    std::atomic<unsigned long>* errors = nullptr;
};
OtherDisplay g_otherDisplays[4];

OtherDisplay* otherDisplay(Display* display) {
    for (OtherDisplay& other : g_otherDisplays) {
        if (other.display == display)
            return &other;
    }
    return nullptr;
}

int onXError(Display* display, XErrorEvent* error) {
    XErrorHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        if (const OtherDisplay* other = otherDisplay(display)) {
            ++*other->errors;
            return 0;
        }
        const auto found = g_connections.find(display);
        if (found != g_connections.end()) {
            found->second->noteError();
            return 0;
        }
        previous = g_previousHandler;
    }
    return previous ? previous(display, error) : 0;
}

// Returning lets Xlib go on to the display's exit handler.
int onXIOError(Display* display) {
    XIOErrorHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        if (otherDisplay(display) || g_connections.count(display))
            return 0;
        previous = g_previousIOHandler;
    }
    return previous ? previous(display) : 0;
}

void onConnectionBroken(Display*, void* broken) {
    static_cast<std::atomic<bool>*>(broken)->store(true, std::memory_order_relaxed);
}

// Called with the mutex held, before a display joins either list. Nothing
// under the mutex makes a request, so no handler (which takes the mutex) runs
// on a thread that holds it.
void installErrorHandler(Display* display, std::atomic<bool>* broken) {
    XSetIOErrorExitHandler(display, &onConnectionBroken, broken);
    if (!g_connections.empty() || std::any_of(std::begin(g_otherDisplays), std::end(g_otherDisplays),
                                              [](const OtherDisplay& other) { return other.display; }))
        return;
    XErrorHandler previous = XSetErrorHandler(&onXError);
    if (previous != &onXError)
        g_previousHandler = previous;
    XIOErrorHandler previousIO = XSetIOErrorHandler(&onXIOError);
    if (previousIO != &onXIOError)
        g_previousIOHandler = previousIO;
}

// The X state mask of ModifierBits, as stateBits reads it back.
unsigned int xStateOf(std::uint32_t bits) {
    unsigned int state = 0;
    if (bits & ShiftDown)
        state |= ShiftMask;
    if (bits & CapsLockOn)
        state |= LockMask;
    if (bits & ControlDown)
        state |= ControlMask;
    if (bits & AltDown)
        state |= Mod1Mask;
    if (bits & SuperDown)
        state |= Mod4Mask;
    if (bits & LeftButtonDown)
        state |= Button1Mask;
    if (bits & MiddleButtonDown)
        state |= Button2Mask;
    if (bits & RightButtonDown)
        state |= Button3Mask;
    return state;
}

std::uint32_t stateBits(unsigned int state) {
    std::uint32_t bits = 0;
    if (state & ShiftMask)
        bits |= ShiftDown;
    if (state & LockMask)
        bits |= CapsLockOn;
    if (state & ControlMask)
        bits |= ControlDown;
    if (state & Mod1Mask)
        bits |= AltDown;
    if (state & Mod4Mask)
        bits |= SuperDown;
    if (state & Button1Mask)
        bits |= LeftButtonDown;
    if (state & Button2Mask)
        bits |= MiddleButtonDown;
    if (state & Button3Mask)
        bits |= RightButtonDown;
    return bits;
}

bool isAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

} // namespace

void countErrorsOf(Display* display, std::atomic<unsigned long>* counter, std::atomic<bool>* broken) {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    if (!counter) {
        if (OtherDisplay* other = otherDisplay(display))
            *other = OtherDisplay{};
        return;
    }
    OtherDisplay* free = otherDisplay(nullptr);
    if (!free)
        return;
    installErrorHandler(display, broken);
    *free = OtherDisplay{display, counter};
}

std::shared_ptr<Connection> Connection::open() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    auto connection = std::shared_ptr<Connection>(new Connection(display));
    try {
        connection->attachToRunLoop();
    } catch (...) {
        return nullptr;
    }
    return connection;
}

Connection::Connection(Display* display)
    : m_display(display)
    , m_process(::getpid())
    , m_layout(display) {
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        installErrorHandler(display, &m_broken);
        g_connections[display] = this;
    }
    m_screen = DefaultScreen(display);
    m_root = RootWindow(display, m_screen);
    m_visual = DefaultVisual(display, m_screen);
    m_depth = DefaultDepth(display, m_screen);
    // Key repeats come as presses without releases in between.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    int xkbOpcode = 0;
    int xkbError = 0;
    int xkbMajor = XkbMajorVersion;
    int xkbMinor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &xkbOpcode, &m_xkbEvent, &xkbError, &xkbMajor, &xkbMinor))
        m_xkbEvent = -1;
    {
        const std::lock_guard<std::mutex> lock(g_inputMethodMutex);
        m_inputMethod = XOpenIM(display, nullptr, nullptr, nullptr);
    }
    int randrError = 0;
    if (XRRQueryExtension(display, &m_randrEvent, &randrError))
        XRRSelectInput(display, m_root, RRScreenChangeNotifyMask);
    else
        m_randrEvent = -1;
    // Monitors defined or removed on a screen whose size stays (RandR's
    // SetMonitor and DeleteMonitor) bring only a ConfigureNotify of the root.
    XSelectInput(display, m_root, StructureNotifyMask);
    updateScreenSize();
    m_scale = scaleFromResources(XResourceManagerString(display));
}

Connection::~Connection() {
    if (::getpid() != m_process) {
        // A forked child's copy, going with the child's exit: the socket and
        // the loop's watch over it are the parent's as well, and a request
        // from here would mix with the parent's (its reply, read by the
        // parent, would leave the child waiting for good). Only the books go.
        const std::lock_guard<std::mutex> lock(g_handlerMutex);
        g_connections.erase(m_display);
        return;
    }
    if (m_loop) {
        m_loop->removeDescriptor(ConnectionNumber(m_display));
        m_loop->removeTarget(m_drainTarget);
    }
    for (auto& [window, record] : m_windows) {
        if (record.inputContext)
            XDestroyIC(record.inputContext);
    }
    for (auto& [name, cursor] : m_namedCursors)
        XFreeCursor(m_display, cursor);
    for (auto& [bits, cursor] : m_bitmapCursors)
        XFreeCursor(m_display, cursor);
    if (m_inputMethod) {
        const std::lock_guard<std::mutex> lock(g_inputMethodMutex);
        XCloseIM(m_inputMethod);
    }
    XCloseDisplay(m_display);
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    g_connections.erase(m_display);
    if (g_connections.empty()) {
        g_desktopExtent = -1;
    }
}

void Connection::attachToRunLoop() {
    m_loop = RunLoop::forCurrentThread();
    const std::weak_ptr<Connection> weak = weak_from_this();
    m_loop->addDescriptor(ConnectionNumber(m_display), RunLoop::Readable, [weak](std::uint32_t) {
        if (const auto self = weak.lock())
            self->drain();
    });
    m_drainTarget = m_loop->addTarget([weak](std::uint32_t, std::uintptr_t, std::intptr_t) {
        if (const auto self = weak.lock()) {
            self->m_drainPosted = false;
            self->drain();
        }
    });
}

::Atom Connection::atom(const char* name) {
    const auto found = m_atoms.find(name);
    if (found != m_atoms.end())
        return found->second;
    const Atom value = XInternAtom(m_display, name, False);
    m_atoms.emplace(name, value);
    return value;
}

void Connection::flush() {
    if (m_broken)
        return;
    XFlush(m_display);
    // Events a round trip read into Xlib's queue leave the descriptor quiet:
    // the run loop is asked to come back for them. Also while a drain runs:
    // a handler of its event (a click that opens a box) may run a modal loop
    // that would otherwise wait on the quiet descriptor with the box's own
    // map and paint events in the queue.
    if (XQLength(m_display) > 0 && !m_drainPosted) {
        m_drainPosted = m_loop->post(m_drainTarget, 0);
    }
}

bool Connection::syncAndCheck() {
    const unsigned long before = m_errors;
    XSync(m_display, False);
    flush();
    return m_errors == before && !m_broken;
}

void Connection::drain() {
    // A handler may run a modal loop that drains again: each event is taken
    // off the queue before it is handed out.
    const bool outer = !m_draining;
    m_draining = true;
    while (!m_broken && XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (XFilterEvent(&event, None))
            continue;
        dispatch(event);
    }
    if (outer)
        m_draining = false;
    if (m_broken)
        dropBrokenConnection();
    else
        XFlush(m_display);
}

void Connection::dropBrokenConnection() {
    if (m_dropped)
        return;
    m_dropped = true;
    // At end of file the descriptor would wake the loop at every round.
    m_loop->removeDescriptor(ConnectionNumber(m_display));
    m_grabWindow = 0;
    m_keyboardGrabWindow = 0;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        g_desktopExtent = -1;
    }
    // Newest first: ids grow as windows are made. A handler may destroy
    // other windows, or run the rest of its owner's teardown, meanwhile.
    while (!m_windows.empty()) {
        const auto newest = std::prev(m_windows.end());
        const ::Window window = newest->first;
        const EventHandler handler = std::move(newest->second.handler);
        if (newest->second.inputContext)
            XDestroyIC(newest->second.inputContext);
        m_windows.erase(newest);
        if (!handler)
            continue;
        WindowEvent event;
        event.type = WindowEvent::Destroyed;
        event.window = window;
        handler(event);
    }
}

void Connection::updateScreenSize() {
    const std::int64_t width = DisplayWidth(m_display, m_screen);
    const std::int64_t height = DisplayHeight(m_display, m_screen);
    g_desktopExtent = (width << 32) | (height & 0xFFFFFFFF);
}

int Connection::addEventFilter(EventFilter filter) {
    const int id = m_nextFilterId++;
    m_eventFilters.emplace(id, std::move(filter));
    return id;
}

void Connection::removeEventFilter(int id) {
    m_eventFilters.erase(id);
}

void Connection::dispatch(XEvent& xevent) {
    // A filter may add or remove filters, its own included.
    for (auto it = m_eventFilters.begin(); it != m_eventFilters.end();) {
        const int id = it->first;
        const EventFilter filter = it->second;
        if (filter(xevent))
            return;
        it = m_eventFilters.upper_bound(id);
    }
    if (m_randrEvent >= 0 && xevent.type == m_randrEvent + RRScreenChangeNotify) {
        XRRUpdateConfiguration(&xevent);
        updateScreenSize();
        m_monitorsKnown = false;
        return;
    }
    if (xevent.type == ConfigureNotify && xevent.xconfigure.window == m_root) {
        // Any client may send one: its sizes are taken only from the server,
        // while asking the server again costs one read of the monitors.
        if (!xevent.xconfigure.send_event) {
            if (m_randrEvent >= 0)
                XRRUpdateConfiguration(&xevent);
            updateScreenSize();
        }
        m_monitorsKnown = false;
        return;
    }
    if (m_xkbEvent >= 0 && xevent.type == m_xkbEvent) {
        const auto& xkb = reinterpret_cast<const XkbEvent&>(xevent);
        if (xkb.any.xkb_type == XkbStateNotify && (xkb.state.changed & XkbPointerButtonMask))
            ++m_buttonChanges;
        return;
    }
    if (xevent.type == MappingNotify) {
        // The keyboard's layout changed (a new layout, or a tool that maps a
        // spare key to type a character): later key events are read with
        // the new map.
        XRefreshKeyboardMapping(&xevent.xmapping);
        m_layout.layoutChanged();
        return;
    }
    const auto found = m_windows.find(xevent.xany.window);
    if (found == m_windows.end())
        return;
    WindowRecord& record = found->second;
    WindowEvent event;
    event.window = xevent.xany.window;
    switch (xevent.type) {
    case KeyPress:
    case KeyRelease:
        if (!translateKey(xevent.xkey, xevent.type == KeyPress, event, record))
            return;
        break;
    case ButtonPress:
    case ButtonRelease:
        event.type = xevent.type == ButtonPress ? WindowEvent::ButtonDown : WindowEvent::ButtonUp;
        event.x = xevent.xbutton.x;
        event.y = xevent.xbutton.y;
        event.rootX = xevent.xbutton.x_root;
        event.rootY = xevent.xbutton.y_root;
        event.state = stateBits(xevent.xbutton.state);
        event.button = static_cast<std::int32_t>(xevent.xbutton.button);
        event.timeMs = xevent.xbutton.time;
        break;
    case MotionNotify:
        event.type = WindowEvent::Motion;
        event.x = xevent.xmotion.x;
        event.y = xevent.xmotion.y;
        event.rootX = xevent.xmotion.x_root;
        event.rootY = xevent.xmotion.y_root;
        event.state = stateBits(xevent.xmotion.state);
        event.timeMs = xevent.xmotion.time;
        break;
    case EnterNotify:
    case LeaveNotify:
        // Crossings a grab makes are not the pointer moving.
        if (xevent.xcrossing.mode != NotifyNormal)
            return;
        event.type = xevent.type == EnterNotify ? WindowEvent::PointerEntered : WindowEvent::PointerLeft;
        event.x = xevent.xcrossing.x;
        event.y = xevent.xcrossing.y;
        event.state = stateBits(xevent.xcrossing.state);
        event.timeMs = xevent.xcrossing.time;
        break;
    case FocusIn:
    case FocusOut:
        if (xevent.xfocus.detail == NotifyPointer || xevent.xfocus.mode == NotifyGrab ||
            xevent.xfocus.mode == NotifyUngrab)
            return;
        event.type = xevent.type == FocusIn ? WindowEvent::FocusGained : WindowEvent::FocusLost;
        event.focusStaysInTopLevel = xevent.type == FocusOut && focusStaysInTopLevel(xevent.xfocus);
        if (record.inputContext) {
            if (xevent.type == FocusIn)
                XSetICFocus(record.inputContext);
            else
                XUnsetICFocus(record.inputContext);
        }
        break;
    case Expose:
        event.type = WindowEvent::Exposed;
        event.x = xevent.xexpose.x;
        event.y = xevent.xexpose.y;
        event.width = xevent.xexpose.width;
        event.height = xevent.xexpose.height;
        event.count = xevent.xexpose.count;
        break;
    case ConfigureNotify:
        event.type = WindowEvent::Configure;
        event.x = xevent.xconfigure.x;
        event.y = xevent.xconfigure.y;
        if (!xevent.xconfigure.send_event && record.framed) {
            // The server gives the place inside the window manager's frame;
            // a top-level window's place is on the screen, where it is now.
            int rootX = 0;
            int rootY = 0;
            ::Window child = 0;
            if (XTranslateCoordinates(m_display, xevent.xconfigure.window, m_root, 0, 0, &rootX, &rootY,
                                      &child)) {
                event.x = rootX;
                event.y = rootY;
            }
        }
        if (xevent.xconfigure.send_event) {
            // Sent by a client (XSendEvent), not by the server: a window
            // manager tells a moved window its place on the root this way
            // (ICCCM 4.1.5), but any client may send one, with any size.
            // The size stays the one known from the server's events and
            // this connection's own requests.
            event.width = record.width;
            event.height = record.height;
        } else {
            event.width = xevent.xconfigure.width;
            event.height = xevent.xconfigure.height;
            record.width = event.width;
            record.height = event.height;
        }
        break;
    case ReparentNotify:
        if (record.topLevel)
            record.framed = xevent.xreparent.parent != m_root;
        return;
    case PropertyNotify:
        // What a window manager says of the state it shows the window in.
        if (!record.topLevel ||
            (xevent.xproperty.atom != atom("_NET_WM_STATE") && xevent.xproperty.atom != atom("WM_STATE")))
            return;
        event.type = WindowEvent::StateChanged;
        break;
    case MapNotify:
        record.mapped = true;
        if (record.withdrawn && record.forWindowManager() && !xevent.xmap.send_event &&
            xevent.xmap.window == xevent.xmap.event) {
            // Mapped by the window manager after this program withdrew it:
            // the manager mapped it on taking it on before it read the
            // withdrawal, and some managers then take the window on again
            // (metacity). Withdrawn once more, it stays hidden.
            XWithdrawWindow(m_display, xevent.xmap.window, m_screen);
            flush();
            return;
        }
        event.type = WindowEvent::Mapped;
        break;
    case UnmapNotify:
        event.type = WindowEvent::Unmapped;
        record.mapped = false;
        if (m_grabWindow == xevent.xany.window)
            ungrabPointer();
        if (m_keyboardGrabWindow == xevent.xany.window)
            ungrabKeyboard();
        break;
    case DestroyNotify:
        if (xevent.xdestroywindow.window != xevent.xany.window)
            return;
        event.type = WindowEvent::Destroyed;
        break;
    case ClientMessage:
        // Only the window manager's close request; any other client message
        // is nobody's business here.
        if (xevent.xclient.message_type != atom("WM_PROTOCOLS") || xevent.xclient.format != 32 ||
            static_cast<Atom>(xevent.xclient.data.l[0]) != atom("WM_DELETE_WINDOW"))
            return;
        event.type = WindowEvent::CloseRequest;
        break;
    default:
        return;
    }
    // The handler may destroy the window, and with it the record.
    const EventHandler handler = record.handler;
    if (event.type == WindowEvent::Destroyed) {
        if (record.inputContext)
            XDestroyIC(record.inputContext);
        if (record.ownColormap != None)
            XFreeColormap(m_display, record.ownColormap);
        if (m_grabWindow == xevent.xany.window)
            m_grabWindow = 0;
        if (m_keyboardGrabWindow == xevent.xany.window)
            m_keyboardGrabWindow = 0;
        m_windows.erase(found);
    }
    if (handler)
        handler(event);
}

bool Connection::translateKey(XKeyEvent& key, bool press, WindowEvent& out, WindowRecord& record) {
    out.type = press ? WindowEvent::KeyDown : WindowEvent::KeyUp;
    out.state = stateBits(key.state);
    out.x = key.x;
    out.y = key.y;
    out.rootX = key.x_root;
    out.rootY = key.y_root;
    out.timeMs = key.time;
    // The key as the layout has it (KeyboardLayout); the text from the
    // input method with the modifiers applied.
    out.key = m_layout.keyOf(key.keycode, key.state);
    if (!press) {
        m_keysDown.erase(key.keycode);
        return true;
    }
    out.repeat = !m_keysDown.insert(key.keycode).second;

    KeySym symbol = NoSymbol;
    char buffer[64];
    std::string text;
    if (record.inputContext) {
        Status status = 0;
        int length = Xutf8LookupString(record.inputContext, &key, buffer, sizeof buffer, &symbol, &status);
        if (status == XBufferOverflow) {
            std::vector<char> large(static_cast<std::size_t>(length) + 1);
            length = Xutf8LookupString(record.inputContext, &key, large.data(), length, &symbol, &status);
            text.assign(large.data(), static_cast<std::size_t>(std::max(length, 0)));
        } else if (status == XLookupChars || status == XLookupBoth) {
            text.assign(buffer, static_cast<std::size_t>(std::max(length, 0)));
        }
    } else {
        XLookupString(&key, buffer, sizeof buffer, &symbol, nullptr);
    }
    if (out.key == Keys::NoKey && symbol != NoSymbol)
        out.key = keyForKeysym(static_cast<std::uint32_t>(symbol));
    // An input method that gives no characters (the C locale gives only
    // ASCII) leaves them to the keysym, which names its code point.
    if (text.empty() && symbol != NoSymbol && !(key.state & ControlMask))
        text = textForKeysym(static_cast<std::uint32_t>(symbol));
    // Control characters are keys, not text.
    if (text.size() == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7F))
        text.clear();
    out.text = std::move(text);
    return true;
}

WindowId Connection::createWindow(const WindowOptions& options, EventHandler handler) {
    if (m_broken)
        return 0;
    const ::Window parent = options.parent ? static_cast<::Window>(options.parent) : m_root;
    WindowVisual visual{m_visual, m_depth, m_screen};
    Colormap colormap = DefaultColormap(m_display, m_screen);
    if (options.parent) {
        // A host's window may be of any visual (32-bit ARGB, as compositing
        // toolkits make theirs) and on any screen of the server: the child
        // takes the parent's, or the server refuses it (BadMatch).
        XWindowAttributes parentAttributes{};
        const Status found = XGetWindowAttributes(m_display, parent, &parentAttributes);
        // The round trip may have queued events of other windows.
        flush();
        if (!found)
            return 0;
        visual = {parentAttributes.visual, parentAttributes.depth,
                  XScreenNumberOfScreen(parentAttributes.screen)};
        colormap = parentAttributes.colormap;
    }
    if (!VisualFormat::of(m_display, visual.visual, visual.depth)) {
        // Said once a visual: an editor asks for several windows.
        if (m_undrawableVisuals.insert(XVisualIDFromVisual(visual.visual)).second)
            std::fprintf(
                stderr,
                "The X server's visual 0x%lx (depth %d) has no true colour to draw in: no window was "
                "made on it.\n",
                XVisualIDFromVisual(visual.visual), visual.depth);
        return 0;
    }
    Colormap ownColormap = None;
    if (colormap == None)
        colormap = ownColormap =
            XCreateColormap(m_display, RootWindow(m_display, visual.screen), visual.visual, AllocNone);
    XSetWindowAttributes attributes{};
    // A top-level window hears the window manager change its state.
    attributes.event_mask = options.parent ? kEventMask : kEventMask | PropertyChangeMask;
    attributes.override_redirect = options.popup && !options.parent ? True : False;
    attributes.background_pixmap = None;
    attributes.bit_gravity = NorthWestGravity;
    attributes.colormap = colormap;
    attributes.border_pixel = 0;
    const int width = static_cast<int>(protocolSize(options.width));
    const int height = static_cast<int>(protocolSize(options.height));
    // The parent's attributes came back after every earlier request's
    // error: what is counted from here is this window's.
    const unsigned long errorsBefore = m_errors;
    ::Window window = XCreateWindow(
        m_display, parent, protocolPosition(options.x), protocolPosition(options.y),
        static_cast<unsigned>(width), static_cast<unsigned>(height), 0, visual.depth, InputOutput,
        visual.visual,
        CWEventMask | CWOverrideRedirect | CWBackPixmap | CWBitGravity | CWColormap | CWBorderPixel,
        &attributes);
    // A window the server refused (its parent went meanwhile) still has an
    // id here: only the server's answer tells.
    if (window && options.parent) {
        XSync(m_display, False);
        if (m_errors != errorsBefore) {
            XDestroyWindow(m_display, window);
            window = 0;
        }
    }
    if (!window) {
        if (ownColormap != None)
            XFreeColormap(m_display, ownColormap);
        flush();
        return 0;
    }
    WindowRecord record;
    record.handler = std::move(handler);
    record.width = width;
    record.height = height;
    record.visual = visual;
    record.ownColormap = ownColormap;
    record.topLevel = options.parent == 0;
    record.overrideRedirect = attributes.override_redirect == True;
    if (m_inputMethod) {
        record.inputContext = XCreateIC(m_inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                        XNClientWindow, window, XNFocusWindow, window, nullptr);
    }
    m_windows[window] = std::move(record);

    // Every window carries its class, child windows too: tools that look
    // windows up by class find a host window inside a foreign parent.
    XClassHint classHint;
    std::string instance = options.instanceName;
    std::string className = options.className;
    classHint.res_name = instance.data();
    classHint.res_class = className.data();
    XSetClassHint(m_display, window, &classHint);

    if (options.parent == 0) {
        Atom protocols[] = {atom("WM_DELETE_WINDOW")};
        XSetWMProtocols(m_display, window, protocols, 1);
        XSizeHints hints{};
        // Static gravity: a window manager puts the window's own top-left
        // pixel where it is asked to, and its frame around it. The place
        // saved is the window's own, so a window opens where it was left
        // rather than one frame's width and title bar further on.
        hints.flags = USPosition | USSize | PWinGravity;
        hints.x = protocolPosition(options.x);
        hints.y = protocolPosition(options.y);
        hints.width = width;
        hints.height = height;
        hints.win_gravity = StaticGravity;
        XSetWMNormalHints(m_display, window, &hints);
        if (options.owner) {
            // A window manager keeps a window above its owner only when it
            // manages that owner: an editor embedded in a host's window
            // lends the host's top-level window, which the manager knows.
            const WindowId managed = topLevelOf(options.owner);
            XSetTransientForHint(m_display, window, static_cast<::Window>(managed ? managed : options.owner));
        }
        const char* type = options.dialog    ? "_NET_WM_WINDOW_TYPE_DIALOG"
                           : options.utility ? "_NET_WM_WINDOW_TYPE_UTILITY"
                           : options.popup   ? "_NET_WM_WINDOW_TYPE_POPUP_MENU"
                                             : "_NET_WM_WINDOW_TYPE_NORMAL";
        const Atom typeAtom = atom(type);
        XChangeProperty(m_display, window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&typeAtom), 1);
        if (options.alwaysOnTop)
            setAlwaysOnTop(window, true);
    }
    setTitle(window, options.title);
    flush();
    return window;
}

void Connection::destroyWindow(WindowId window) {
    const auto found = m_windows.find(static_cast<::Window>(window));
    if (found == m_windows.end())
        return;
    if (m_grabWindow == found->first)
        ungrabPointer();
    if (m_keyboardGrabWindow == found->first)
        ungrabKeyboard();
    const Colormap colormap = found->second.ownColormap;
    if (found->second.inputContext)
        XDestroyIC(found->second.inputContext);
    m_windows.erase(found);
    XDestroyWindow(m_display, static_cast<::Window>(window));
    if (colormap != None)
        XFreeColormap(m_display, colormap);
    flush();
}

void Connection::showWindow(WindowId window, bool activate) {
    const auto found = m_windows.find(static_cast<::Window>(window));
    if (found == m_windows.end())
        return;
    found->second.withdrawn = false;
    if (found->second.topLevel && activate)
        XMapRaised(m_display, found->first);
    else
        XMapWindow(m_display, found->first);
    flush();
}

void Connection::hideWindow(WindowId window) {
    if (m_grabWindow == static_cast<::Window>(window))
        ungrabPointer();
    if (m_keyboardGrabWindow == static_cast<::Window>(window))
        ungrabKeyboard();
    const auto found = m_windows.find(static_cast<::Window>(window));
    if (found != m_windows.end())
        found->second.withdrawn = true;
    if (found != m_windows.end() && found->second.forWindowManager()) {
        // Withdrawn as ICCCM 4.1.4 asks: unmapped, and told to the window
        // manager, which may not have mapped the window yet (shown and
        // hidden at once): the unmap alone would then do nothing, and the
        // manager would map the window once it took it on.
        XWithdrawWindow(m_display, found->first, m_screen);
    } else {
        XUnmapWindow(m_display, static_cast<::Window>(window));
    }
    flush();
}

void Connection::moveResize(WindowId window, std::int32_t x, std::int32_t y, std::int32_t width,
                            std::int32_t height) {
    const auto found = m_windows.find(static_cast<::Window>(window));
    if (found == m_windows.end() || width <= 0 || height <= 0)
        return;
    found->second.width = static_cast<int>(protocolSize(width));
    found->second.height = static_cast<int>(protocolSize(height));
    XMoveResizeWindow(m_display, found->first, protocolPosition(x), protocolPosition(y), protocolSize(width),
                      protocolSize(height));
    flush();
}

std::optional<Connection::WindowVisual> Connection::visualOf(::Window window) const {
    const auto found = m_windows.find(window);
    if (found == m_windows.end())
        return std::nullopt;
    return found->second.visual;
}

std::pair<int, int> Connection::knownSize(WindowId window) const {
    const auto found = m_windows.find(static_cast<::Window>(window));
    if (found == m_windows.end())
        return {0, 0};
    return {found->second.width, found->second.height};
}

std::optional<ScreenRect> Connection::geometry(WindowId window) {
    if (!window)
        return std::nullopt;
    ::Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    const Status ok = XGetGeometry(m_display, static_cast<::Window>(window), &root, &x, &y, &width, &height,
                                   &border, &depth);
    flush();
    if (!ok)
        return std::nullopt;
    return ScreenRect{x, y, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

std::optional<ScreenRect> Connection::screenRect(WindowId window) {
    const auto size = geometry(window);
    if (!size)
        return std::nullopt;
    int x = 0;
    int y = 0;
    ::Window child = 0;
    const Bool ok =
        XTranslateCoordinates(m_display, static_cast<::Window>(window), m_root, 0, 0, &x, &y, &child);
    flush();
    if (!ok)
        return std::nullopt;
    return ScreenRect{x, y, size->width, size->height};
}

WindowId Connection::parentOf(WindowId window) {
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!window || !XQueryTree(m_display, static_cast<::Window>(window), &root, &parent, &children, &count))
        return 0;
    if (children)
        XFree(children);
    flush();
    return parent == root ? 0 : parent;
}

void Connection::setTitle(WindowId window, const std::string& title) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    const int length = static_cast<int>(title.size());
    XChangeProperty(m_display, static_cast<::Window>(window), atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                    PropModeReplace, bytes, length);
    XChangeProperty(m_display, static_cast<::Window>(window), XA_WM_NAME,
                    isAscii(title) ? XA_STRING : atom("UTF8_STRING"), 8, PropModeReplace, bytes, length);
    flush();
}

std::string Connection::title(WindowId window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(m_display, static_cast<::Window>(window), atom("_NET_WM_NAME"), 0, 1 << 16, False,
                           atom("UTF8_STRING"), &type, &format, &count, &after, &data) == Success &&
        data) {
        if (format == 8)
            text.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    flush();
    return text;
}

std::vector<unsigned long> Connection::longProperty(::Window window, const char* name, ::Atom type,
                                                    long most) {
    std::vector<unsigned long> values;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, window, atom(name), 0, most, False, type, &actualType, &format, &count,
                           &after, &data) == Success &&
        data) {
        // Xlib hands 32-bit items over as longs.
        if (format == 32 && actualType == type)
            values.assign(reinterpret_cast<const unsigned long*>(data),
                          reinterpret_cast<const unsigned long*>(data) + count);
        XFree(data);
    }
    flush();
    return values;
}

std::optional<ManagedState> Connection::managedState(WindowId window) {
    const auto found = m_windows.find(static_cast<::Window>(window));
    if (found == m_windows.end() || !found->second.topLevel)
        return std::nullopt;
    const std::vector<unsigned long> wmState = longProperty(found->first, "WM_STATE", atom("WM_STATE"), 2);
    if (wmState.empty() || wmState[0] == WithdrawnState)
        return std::nullopt;
    const std::vector<unsigned long> states = longProperty(found->first, "_NET_WM_STATE", XA_ATOM, 64);
    const auto has = [&states, this](const char* name) {
        return std::find(states.begin(), states.end(), atom(name)) != states.end();
    };
    ManagedState state;
    const bool vertical = has("_NET_WM_STATE_MAXIMIZED_VERT");
    const bool horizontal = has("_NET_WM_STATE_MAXIMIZED_HORZ");
    state.maximized = vertical && horizontal;
    state.halfMaximized = vertical != horizontal;
    state.minimized = wmState[0] == IconicState || has("_NET_WM_STATE_HIDDEN");
    return state;
}

std::optional<FrameExtents> Connection::frameExtents(WindowId window) {
    const auto found = m_windows.find(static_cast<::Window>(window));
    if (found == m_windows.end() || !found->second.topLevel)
        return std::nullopt;
    const std::vector<unsigned long> sides = longProperty(found->first, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (sides.size() != 4)
        return std::nullopt;
    // Another client may have written anything there.
    const auto side = [](unsigned long value) {
        return static_cast<std::int32_t>(std::min<unsigned long>(value, kMaxWindowSide));
    };
    return FrameExtents{side(sides[0]), side(sides[1]), side(sides[2]), side(sides[3])};
}

bool Connection::isManaged(::Window window) {
    const std::vector<unsigned long> state = longProperty(window, "WM_STATE", atom("WM_STATE"), 2);
    return !state.empty() && state[0] != WithdrawnState;
}

void Connection::changeState(::Window window, bool add, Atom first, Atom second) {
    const auto found = m_windows.find(window);
    if (found == m_windows.end() || !found->second.topLevel)
        return;
    // A managed window, a minimized one too, is the window manager's to
    // change: it reads the property only as it takes the window on (again,
    // for a window this program hid).
    if (found->second.mapped || (!found->second.withdrawn && isManaged(window))) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom("_NET_WM_STATE");
        event.xclient.format = 32;
        event.xclient.data.l[0] = add ? 1 : 0;
        event.xclient.data.l[1] = static_cast<long>(first);
        event.xclient.data.l[2] = static_cast<long>(second);
        // Source indication: a normal application.
        event.xclient.data.l[3] = 1;
        XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        flush();
        return;
    }
    std::vector<Atom> states;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, window, atom("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (format == 32)
            states.assign(reinterpret_cast<const Atom*>(data), reinterpret_cast<const Atom*>(data) + count);
        XFree(data);
    }
    for (const Atom state : {first, second}) {
        if (state == None)
            continue;
        states.erase(std::remove(states.begin(), states.end(), state), states.end());
        if (add)
            states.push_back(state);
    }
    if (states.empty())
        XDeleteProperty(m_display, window, atom("_NET_WM_STATE"));
    else
        XChangeProperty(m_display, window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states.data()),
                        static_cast<int>(states.size()));
    flush();
}

void Connection::setAlwaysOnTop(WindowId window, bool on) {
    changeState(static_cast<::Window>(window), on, atom("_NET_WM_STATE_ABOVE"), None);
}

void Connection::setMaximized(WindowId window, bool on) {
    changeState(static_cast<::Window>(window), on, atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

void Connection::minimize(WindowId window) {
    const auto found = m_windows.find(static_cast<::Window>(window));
    if (found == m_windows.end() || !found->second.topLevel)
        return;
    XIconifyWindow(m_display, found->first, m_screen);
    flush();
}

void Connection::restore(WindowId window) {
    const auto found = m_windows.find(static_cast<::Window>(window));
    if (found == m_windows.end() || !found->second.topLevel)
        return;
    // Mapping an iconified window makes it normal again (ICCCM 4.1.4).
    found->second.withdrawn = false;
    XMapRaised(m_display, found->first);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = found->first;
    event.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    flush();
}

std::optional<std::uint32_t> Connection::refreshRate(WindowId window) {
    const auto place = screenRect(window);
    if (!place)
        return std::nullopt;
    const auto rate =
        refreshRateAt(m_display, m_root, place->x + place->width / 2, place->y + place->height / 2);
    flush();
    return rate;
}

void Connection::setSizeLimits(WindowId window, std::int32_t minWidth, std::int32_t minHeight,
                               std::int32_t maxWidth, std::int32_t maxHeight) {
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(m_display, static_cast<::Window>(window), &hints, &supplied);
    hints.flags &= ~(PMinSize | PMaxSize);
    if (minWidth >= 0 || minHeight >= 0) {
        hints.flags |= PMinSize;
        hints.min_width = std::max(minWidth, 1);
        hints.min_height = std::max(minHeight, 1);
    }
    if (maxWidth >= 0 || maxHeight >= 0) {
        hints.flags |= PMaxSize;
        hints.max_width = maxWidth >= 0 ? maxWidth : 32767;
        hints.max_height = maxHeight >= 0 ? maxHeight : 32767;
    }
    XSetWMNormalHints(m_display, static_cast<::Window>(window), &hints);
    flush();
}

void Connection::raise(WindowId window) {
    XRaiseWindow(m_display, static_cast<::Window>(window));
    flush();
}

void Connection::lower(WindowId window) {
    XLowerWindow(m_display, static_cast<::Window>(window));
    flush();
}

bool Connection::isViewable(::Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return false;
    return attributes.map_state == IsViewable;
}

void Connection::setFocus(WindowId window) {
    // Focusing a window that is not viewable is an error of the request.
    if (!window || !isViewable(static_cast<::Window>(window)))
        return;
    XSetInputFocus(m_display, static_cast<::Window>(window), RevertToParent, CurrentTime);
    flush();
}

WindowId Connection::focusedWindow() {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    flush();
    return focus == PointerRoot || focus == None ? 0 : focus;
}

WindowId Connection::activeWindow() {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    WindowId active = 0;
    if (XGetWindowProperty(m_display, m_root, atom("_NET_ACTIVE_WINDOW"), 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
        if (format == 32 && count == 1)
            active = *reinterpret_cast<const unsigned long*>(data);
        XFree(data);
    }
    if (!active) {
        // Without a window manager: the top-level window holding the focus.
        if (const WindowId focused = focusedWindow())
            active = rootChildOf(focused);
    }
    flush();
    return active;
}

WindowId Connection::rootChildOf(WindowId window) {
    while (window) {
        const WindowId parent = parentOf(window);
        if (!parent)
            break;
        window = parent;
    }
    return window;
}

bool Connection::focusStaysInTopLevel(const XFocusChangeEvent& focus) {
    if (focus.detail == NotifyInferior)
        return true;
    if (focus.detail == NotifyPointerRoot || focus.detail == NotifyDetailNone)
        return false;
    // An ancestor that took the focus may be the root, and a window that is
    // neither ancestor nor inferior may be a sibling inside the same
    // top-level window: only where the focus is now tells. The event may be
    // old by then; what counts is where the focus has stayed.
    ::Window holder = None;
    int revert = 0;
    XGetInputFocus(m_display, &holder, &revert);
    if (holder == None || holder == PointerRoot || holder == m_root)
        return false;
    return rootChildOf(holder) == rootChildOf(focus.window);
}

std::optional<std::pair<std::int32_t, std::int32_t>> Connection::pointerPosition() {
    ::Window root = 0;
    ::Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    const Bool ok = XQueryPointer(m_display, m_root, &root, &child, &rootX, &rootY, &x, &y, &mask);
    flush();
    if (!ok)
        return std::nullopt;
    return std::make_pair(rootX, rootY);
}

WindowId Connection::windowAt(std::int32_t x, std::int32_t y) {
    ::Window current = m_root;
    WindowId found = 0;
    int localX = x;
    int localY = y;
    // Down the stack of windows under the point; the deepest of ours wins.
    for (int depth = 0; depth < 64; ++depth) {
        ::Window child = 0;
        int nextX = 0;
        int nextY = 0;
        if (!XTranslateCoordinates(m_display, current, current, localX, localY, &nextX, &nextY, &child) ||
            child == None)
            break;
        int childX = 0;
        int childY = 0;
        ::Window ignored = 0;
        XTranslateCoordinates(m_display, current, child, localX, localY, &childX, &childY, &ignored);
        current = child;
        localX = childX;
        localY = childY;
        if (m_windows.count(current))
            found = current;
    }
    flush();
    return found;
}

KeyboardState Connection::keyboardState() {
    char keys[32];
    XQueryKeymap(m_display, keys);
    const auto held = [&](KeySym symbol) {
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
    };
    KeyboardState state;
    state.control = held(XK_Control_L) || held(XK_Control_R);
    state.shift = held(XK_Shift_L) || held(XK_Shift_R);
    // Alt is the modifier its keys set: a layout may have Alt_R on the key
    // that another of its groups makes AltGr.
    XkbStateRec modifiers{};
    state.alt =
        XkbGetState(m_display, XkbUseCoreKbd, &modifiers) == Success && (modifiers.base_mods & Mod1Mask);
    state.super = held(XK_Super_L) || held(XK_Super_R);
    state.scrollLockHeld = held(XK_Scroll_Lock);
    unsigned indicators = 0;
    if (XkbGetIndicatorState(m_display, XkbUseCoreKbd, &indicators) == Success)
        state.capsLockOn = (indicators & 1) != 0;
    flush();
    return state;
}

std::uint64_t Connection::pointerButtonChanges() {
    if (!m_watchingButtons && m_xkbEvent >= 0 && !m_broken) {
        XkbSelectEventDetails(m_display, XkbUseCoreKbd, XkbStateNotify, XkbPointerButtonMask,
                              XkbPointerButtonMask);
        flush();
        m_watchingButtons = true;
    }
    return m_buttonChanges;
}

bool Connection::grabPointer(WindowId window) {
    if (!window || !isViewable(static_cast<::Window>(window)))
        return false;
    const int result = XGrabPointer(m_display, static_cast<::Window>(window), False,
                                    ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                        EnterWindowMask | LeaveWindowMask,
                                    GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    flush();
    if (result != GrabSuccess)
        return false;
    m_grabWindow = static_cast<::Window>(window);
    return true;
}

void Connection::ungrabPointer() {
    if (!m_grabWindow)
        return;
    m_grabWindow = 0;
    XUngrabPointer(m_display, CurrentTime);
    flush();
}

bool Connection::grabKeyboard(WindowId window) {
    if (!window || !isViewable(static_cast<::Window>(window)))
        return false;
    const int result = XGrabKeyboard(m_display, static_cast<::Window>(window), False, GrabModeAsync,
                                     GrabModeAsync, CurrentTime);
    flush();
    if (result != GrabSuccess)
        return false;
    m_keyboardGrabWindow = static_cast<::Window>(window);
    return true;
}

void Connection::ungrabKeyboard() {
    if (!m_keyboardGrabWindow)
        return;
    m_keyboardGrabWindow = 0;
    XUngrabKeyboard(m_display, CurrentTime);
    flush();
}

Cursor Connection::namedCursor(CursorName name) {
    const auto found = m_namedCursors.find(name);
    if (found != m_namedCursors.end())
        return found->second;
    struct Row {
        CursorName name;
        const char* themeName;
        unsigned int fontShape;
    };
    static constexpr Row kRows[] = {
        {CursorName::Arrow, "left_ptr", XC_left_ptr},
        {CursorName::Wait, "watch", XC_watch},
        {CursorName::Hand, "hand2", XC_hand2},
        {CursorName::Move, "fleur", XC_fleur},
        {CursorName::SizeNESW, "size_bdiag", XC_bottom_left_corner},
        {CursorName::SizeNS, "sb_v_double_arrow", XC_sb_v_double_arrow},
        {CursorName::SizeNWSE, "size_fdiag", XC_bottom_right_corner},
        {CursorName::SizeWE, "sb_h_double_arrow", XC_sb_h_double_arrow},
        {CursorName::Text, "xterm", XC_xterm},
        {CursorName::Cross, "crosshair", XC_crosshair},
    };
    Cursor cursor = 0;
    for (const Row& row : kRows) {
        if (row.name != name)
            continue;
        cursor = XcursorLibraryLoadCursor(m_display, row.themeName);
        if (!cursor)
            cursor = XCreateFontCursor(m_display, row.fontShape);
    }
    m_namedCursors[name] = cursor;
    return cursor;
}

void Connection::setNamedCursor(WindowId window, CursorName name) {
    if (!window)
        return;
    const Cursor cursor = namedCursor(name);
    if (cursor)
        XDefineCursor(m_display, static_cast<::Window>(window), cursor);
    flush();
}

void Connection::setBitmapCursor(WindowId window, const CursorBitmap& bitmap) {
    if (!window)
        return;
    std::vector<std::uint8_t> key(bitmap.andPlane.begin(), bitmap.andPlane.end());
    key.insert(key.end(), bitmap.xorPlane.begin(), bitmap.xorPlane.end());
    key.push_back(static_cast<std::uint8_t>(bitmap.hotX));
    key.push_back(static_cast<std::uint8_t>(bitmap.hotY));
    Cursor cursor = 0;
    const auto found = m_bitmapCursors.find(key);
    if (found != m_bitmapCursors.end()) {
        cursor = found->second;
    } else {
        // Bitmaps here run least significant bit first. Source 1 is white;
        // black and inverting pixels (which the core protocol cannot show)
        // are black; the mask hides the transparent ones.
        char source[128];
        char mask[128];
        for (int i = 0; i < 128; ++i) {
            std::uint8_t sourceByte = 0;
            std::uint8_t maskByte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const bool andBit = (bitmap.andPlane[static_cast<std::size_t>(i)] >> (7 - bit)) & 1;
                const bool xorBit = (bitmap.xorPlane[static_cast<std::size_t>(i)] >> (7 - bit)) & 1;
                const bool visible = !andBit || xorBit;
                const bool white = !andBit && xorBit;
                if (visible)
                    maskByte = static_cast<std::uint8_t>(maskByte | (1 << bit));
                if (white)
                    sourceByte = static_cast<std::uint8_t>(sourceByte | (1 << bit));
            }
            source[i] = static_cast<char>(sourceByte);
            mask[i] = static_cast<char>(maskByte);
        }
        const Pixmap sourcePixmap = XCreateBitmapFromData(m_display, m_root, source, 32, 32);
        const Pixmap maskPixmap = XCreateBitmapFromData(m_display, m_root, mask, 32, 32);
        XColor white{};
        white.red = white.green = white.blue = 0xFFFF;
        white.flags = DoRed | DoGreen | DoBlue;
        XColor black{};
        black.flags = DoRed | DoGreen | DoBlue;
        cursor = XCreatePixmapCursor(m_display, sourcePixmap, maskPixmap, &white, &black,
                                     static_cast<unsigned>(std::clamp(bitmap.hotX, 0, 31)),
                                     static_cast<unsigned>(std::clamp(bitmap.hotY, 0, 31)));
        XFreePixmap(m_display, sourcePixmap);
        XFreePixmap(m_display, maskPixmap);
        m_bitmapCursors[key] = cursor;
    }
    if (cursor)
        XDefineCursor(m_display, static_cast<::Window>(window), cursor);
    flush();
}

ScreenRect Connection::screenSize() {
    return ScreenRect{0, 0, DisplayWidth(m_display, m_screen), DisplayHeight(m_display, m_screen)};
}

ScreenRect Connection::workArea() {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ScreenRect area = screenSize();
    if (XGetWindowProperty(m_display, m_root, atom("_NET_WORKAREA"), 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (format == 32 && count >= 4) {
            const auto* values = reinterpret_cast<const long*>(data);
            if (values[2] > 0 && values[3] > 0)
                area = ScreenRect{static_cast<std::int32_t>(values[0]), static_cast<std::int32_t>(values[1]),
                                  static_cast<std::int32_t>(values[2]), static_cast<std::int32_t>(values[3])};
        }
        XFree(data);
    }
    flush();
    return area;
}

void Connection::readMonitors() {
    m_monitorBounds.clear();
    m_primaryMonitor = 0;
    int major = 0;
    int minor = 0;
    if (m_randrEvent >= 0 && XRRQueryVersion(m_display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        XRRMonitorInfo* list = XRRGetMonitors(m_display, m_root, True, &count);
        for (int i = 0; list && i < count; ++i) {
            if (list[i].width <= 0 || list[i].height <= 0)
                continue;
            if (list[i].primary)
                m_primaryMonitor = m_monitorBounds.size();
            m_monitorBounds.push_back(ScreenRect{list[i].x, list[i].y, list[i].width, list[i].height});
        }
        if (list)
            XRRFreeMonitors(list);
    }
    if (m_monitorBounds.empty()) {
        m_monitorBounds.push_back(screenSize());
        m_primaryMonitor = 0;
    }
    m_monitorsKnown = true;
    flush();
}

std::vector<Monitor> Connection::monitors() {
    if (!m_monitorsKnown)
        readMonitors();
    return monitorsInWorkArea(m_monitorBounds, m_primaryMonitor, workArea());
}

std::unique_ptr<GLSurface> Connection::createGLSurface(WindowId window) {
    if (m_broken || !m_windows.count(static_cast<::Window>(window)))
        return nullptr;
    return GLXSurface::create(shared_from_this(), static_cast<::Window>(window));
}

std::unique_ptr<ImageSurface> Connection::createImageSurface(WindowId window, bool allowSharedMemory) {
    if (m_broken || !m_windows.count(static_cast<::Window>(window)))
        return nullptr;
    return XImageSurface::create(shared_from_this(), static_cast<::Window>(window), allowSharedMemory);
}

bool Connection::readPixels(WindowId window, std::vector<std::uint32_t>& pixels, std::int32_t& width,
                            std::int32_t& height) {
    const auto size = geometry(window);
    if (!size || size->width <= 0 || size->height <= 0)
        return false;
    XImage* image =
        XGetImage(m_display, static_cast<::Window>(window), 0, 0, static_cast<unsigned>(size->width),
                  static_cast<unsigned>(size->height), AllPlanes, ZPixmap);
    flush();
    if (!image)
        return false;
    // A window of no true colour has no colours to give back.
    const auto format = VisualFormat::ofImage(*image);
    if (!format) {
        XDestroyImage(image);
        return false;
    }
    width = size->width;
    height = size->height;
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)] = format->decode(XGetPixel(image, x, y));
    }
    XDestroyImage(image);
    return true;
}

std::optional<std::uint32_t> Connection::screenPixel(std::int32_t x, std::int32_t y) {
    // A point off the root fails the request (an error the handler counts)
    // and gives no image.
    XImage* image = XGetImage(m_display, m_root, x, y, 1, 1, AllPlanes, ZPixmap);
    flush();
    if (!image)
        return std::nullopt;
    const auto format = VisualFormat::ofImage(*image);
    const std::optional<std::uint32_t> colour =
        format ? std::optional<std::uint32_t>(format->decode(XGetPixel(image, 0, 0))) : std::nullopt;
    XDestroyImage(image);
    return colour;
}

WindowId Connection::topLevelOf(WindowId window) {
    // Walks up to the child of the root, remembering the highest window a
    // window manager manages: above it lie only the manager's frames.
    WindowId managed = 0;
    WindowId current = window;
    const ::Atom state = atom("WM_STATE");
    while (current) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, static_cast<::Window>(current), state, 0, 0, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) == Success &&
            type != None)
            managed = current;
        if (data)
            XFree(data);
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned childCount = 0;
        if (!XQueryTree(m_display, static_cast<::Window>(current), &root, &parent, &children, &childCount))
            return 0;
        if (children)
            XFree(children);
        if (!parent || parent == root)
            return managed ? managed : current;
        current = parent;
    }
    return 0;
}

WindowId Connection::ownerOf(WindowId window) {
    ::Window owner = 0;
    if (!window || !XGetTransientForHint(m_display, static_cast<::Window>(window), &owner))
        owner = 0;
    flush();
    return owner;
}

void Connection::setWindowOpacity(WindowId window, std::optional<std::uint8_t> alpha) {
    if (!window)
        return;
    const ::Atom opacity = atom("_NET_WM_WINDOW_OPACITY");
    if (alpha) {
        // The property's scale: 0 clear to 0xFFFFFFFF opaque.
        const unsigned long value = static_cast<unsigned long>(*alpha) * 0x01010101ul;
        XChangeProperty(m_display, static_cast<::Window>(window), opacity, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
    } else {
        XDeleteProperty(m_display, static_cast<::Window>(window), opacity);
    }
    flush();
}

void Connection::redrawWindowTree(WindowId window) {
    if (!window)
        return;
    // Another program's tree may change while it is walked: a window that
    // went answers with an error, which the handler counts. The bound only
    // stops a tree that keeps growing.
    constexpr std::size_t kMostWindows = 4096;
    std::vector<::Window> pending{static_cast<::Window>(window)};
    std::size_t visited = 0;
    while (!pending.empty() && visited < kMostWindows) {
        const ::Window current = pending.back();
        pending.pop_back();
        ++visited;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, current, &attributes) || attributes.map_state != IsViewable ||
            attributes.c_class == InputOnly)
            continue;
        XEvent event{};
        event.xexpose.type = Expose;
        event.xexpose.display = m_display;
        event.xexpose.window = current;
        event.xexpose.width = attributes.width;
        event.xexpose.height = attributes.height;
        XSendEvent(m_display, current, False, ExposureMask, &event);
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned childCount = 0;
        if (XQueryTree(m_display, current, &root, &parent, &children, &childCount) && children) {
            pending.insert(pending.end(), children, children + childCount);
            XFree(children);
        }
    }
    flush();
}

bool Connection::sendLeftButtonPress(WindowId window, std::int32_t x, std::int32_t y, std::uint32_t state) {
    if (!window)
        return false;
    // The event carries positions as 16-bit numbers.
    const int px = std::clamp(x, -32768, 32767);
    const int py = std::clamp(y, -32768, 32767);
    int rootX = 0;
    int rootY = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(m_display, static_cast<::Window>(window), m_root, px, py, &rootX, &rootY,
                               &child))
        return false;
    XEvent event{};
    XButtonEvent& press = event.xbutton;
    press.type = ButtonPress;
    press.display = m_display;
    press.window = static_cast<::Window>(window);
    press.root = m_root;
    press.subwindow = None;
    press.time = CurrentTime;
    press.x = px;
    press.y = py;
    press.x_root = rootX;
    press.y_root = rootY;
    press.state = xStateOf(state);
    press.button = Button1;
    press.same_screen = True;
    const Status sent = XSendEvent(m_display, static_cast<::Window>(window), False, ButtonPressMask, &event);
    flush();
    return sent != 0;
}

} // namespace Platform::X11
