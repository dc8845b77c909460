#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// A native window of the window system (an X window id); 0 is none.
using WindowId = std::uint64_t;

// Which key an event names, whatever the keyboard layout prints on it. The
// toolkit maps these to its own key numbers; a key the list does not know
// arrives as NoKey with its text.
namespace Keys {
enum Key : std::uint32_t {
    NoKey = 0,
    Backspace,
    Tab,
    Return,
    KeypadEnter,
    Escape,
    Space,
    PageUp,
    PageDown,
    End,
    Home,
    Left,
    Up,
    Right,
    Down,
    Insert,
    Delete,
    Pause,
    CapsLock,
    ScrollLock,
    NumLock,
    PrintScreen,
    Shift,
    Control,
    Alt,
    Super,
    Menu,
    Clear,
    KeypadMultiply,
    KeypadAdd,
    KeypadSeparator,
    KeypadSubtract,
    KeypadDecimal,
    KeypadDivide,
    Semicolon,
    Equal,
    Comma,
    Minus,
    Period,
    Slash,
    Grave,
    BracketLeft,
    Backslash,
    BracketRight,
    Apostrophe,
    // Ranges: LetterA + n for A-Z, Digit0 + n, Keypad0 + n, F1 + n (F1-F24).
    LetterA = 0x100,
    Digit0 = 0x200,
    Keypad0 = 0x300,
    F1 = 0x400,
};
} // namespace Keys

// The modifier and button state an input event carries.
enum ModifierBits : std::uint32_t {
    ShiftDown = 0x01,
    CapsLockOn = 0x02,
    ControlDown = 0x04,
    AltDown = 0x08,
    SuperDown = 0x40,
    LeftButtonDown = 0x100,
    MiddleButtonDown = 0x200,
    RightButtonDown = 0x400,
};

// One event of a window, in the window system's terms but without its types.
struct WindowEvent {
    enum Type : std::int32_t {
        KeyDown,
        KeyUp,
        ButtonDown,
        ButtonUp,
        Motion,
        PointerEntered,
        PointerLeft,
        FocusGained,
        FocusLost,
        // An area to show again; count > 0 when more of the same burst follow.
        Exposed,
        // The window's position or size changed. The position is relative to
        // the parent; a top-level window's is on the screen, also while a
        // window manager holds it in a frame of its own.
        Configure,
        Mapped,
        Unmapped,
        Destroyed,
        // The window manager asks the window to close.
        CloseRequest,
        // The window manager changed how it shows a top-level window
        // (maximized, minimized): ask managedState.
        StateChanged,
    };

    Type type = KeyDown;
    WindowId window = 0;
    // Pointer events: in window pixels; Expose and Configure: the area.
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rootX = 0;
    std::int32_t rootY = 0;
    std::int32_t count = 0;
    // ModifierBits as they were just before the event.
    std::uint32_t state = 0;
    // 1 left, 2 middle, 3 right, 4 and 5 the wheel up and down, 6 and 7 sideways.
    std::int32_t button = 0;
    Keys::Key key = Keys::NoKey;
    // The characters a key press types, as UTF-8.
    std::string text;
    // A key press while the key was already down.
    bool repeat = false;
    // The window system's event time in milliseconds.
    std::uint64_t timeMs = 0;
    // FocusLost: the focus went to another window inside the same top-level
    // window (a window manager focuses the top-level window at a click into
    // one of its child windows), not away from it.
    bool focusStaysInTopLevel = false;
};

// How a new native window is made.
struct WindowOptions {
    // Inside this window (a child window) when not 0, else top-level.
    WindowId parent = 0;
    // The top-level window a top-level one belongs to (dialogs, tool windows).
    WindowId owner = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 1;
    std::int32_t height = 1;
    // No frame, no window manager: popups.
    bool popup = false;
    // A tool window (no task-bar entry) or a dialog.
    bool utility = false;
    bool dialog = false;
    bool alwaysOnTop = false;
    std::string title;
    // WM_CLASS: the instance and class names.
    std::string instanceName;
    std::string className;
};

// The pointer pictures the system offers by name.
enum class CursorName : std::int32_t {
    Arrow,
    Wait,
    Hand,
    Move,
    SizeNESW,
    SizeNS,
    SizeNWSE,
    SizeWE,
    Text,
    Cross,
};

// A 32x32 two-plane pointer picture, 4 bytes per row, most significant bit
// leftmost: AND 1 XOR 0 transparent, 0/0 black, 0/1 white, 1/1 inverting
// (shown black where the system cannot invert).
struct CursorBitmap {
    std::array<std::uint8_t, 128> andPlane{};
    std::array<std::uint8_t, 128> xorPlane{};
    std::int32_t hotX = 0;
    std::int32_t hotY = 0;
};

struct ScreenRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// One monitor of the screen: the part of the screen it shows, and the part
// of that the window manager leaves to windows (its panels and docks taken
// off).
struct Monitor {
    ScreenRect bounds;
    ScreenRect workArea;
    bool primary = false;
    bool operator==(const Monitor&) const = default;
};

// How a window manager shows a top-level window it manages.
struct ManagedState {
    // Both directions; one alone is not maximized.
    bool maximized = false;
    bool minimized = false;
    // One direction only: a window manager may set the two one after the
    // other, and a window maximized either way is not at its normal size.
    bool halfMaximized = false;
};

// The pixels a window manager's frame adds on each side of a top-level
// window (title bar, borders).
struct FrameExtents {
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;
};

// The keys held (and Caps Lock's toggle) at the moment of the question.
struct KeyboardState {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    bool capsLockOn = false;
    bool scrollLockHeld = false;
};

// Presents 32-bit pixels (0xAARRGGBB words, rows from the top) to one window
// through an OpenGL texture: one texture of the picture's size, rectangles
// of it replaced, then the whole texture drawn as one quad and swapped.
class GLSurface {
public:
    virtual ~GLSurface() = default;
    // A new texture (and quad) of the size; false when it cannot be made.
    virtual bool prepareTexture(std::int32_t width, std::int32_t height) = 0;
    // Replaces the rectangle of the texture with the same rectangle of the
    // pixels; the rectangle lies inside the texture.
    virtual bool uploadRect(const std::uint32_t* pixels, std::int32_t stride, std::int32_t x, std::int32_t y,
                            std::int32_t width, std::int32_t height) = 0;
    // Draws the texture over the window and shows it.
    virtual bool drawAndSwap() = 0;
};

// Presents 32-bit pixels to one window by copying rectangles into it
// (through shared memory when the server offers it).
class ImageSurface {
public:
    virtual ~ImageSurface() = default;
    // Copies the rectangle of the pixels (width x height picture) to the
    // window at (dstX, dstY); the rectangle lies inside the picture.
    virtual bool put(const std::uint32_t* pixels, std::int32_t stride, std::int32_t pictureWidth,
                     std::int32_t pictureHeight, std::int32_t srcX, std::int32_t srcY, std::int32_t width,
                     std::int32_t height, std::int32_t dstX, std::int32_t dstY) = 0;
    virtual bool usesSharedMemory() const = 0;
};

// The connection to the window system of one user-interface thread: native
// windows, their events, the pointer and keyboard, pointer pictures, and the
// surfaces pictures are presented through. The connection's descriptor is
// part of the thread's run loop (RunLoop::forCurrentThread), which hands each
// event to the handler of its window.
//
// Threads: a connection belongs to the thread whose run loop it joined; every
// operation runs there. The back end is installed at library start (the
// registration in Platform::linuxPlatform); without one, and without a
// display, there is no connection and the toolkit runs as on a machine
// without a screen.
class WindowSystem {
public:
    using EventHandler = std::function<void(const WindowEvent& event)>;
    using Maker = std::function<std::shared_ptr<WindowSystem>()>;

    virtual ~WindowSystem() = default;

    // The calling thread's connection, made on first use and again after
    // one was lost; null when no back end is installed or the display cannot
    // be opened.
    static std::shared_ptr<WindowSystem> forCurrentThread();
    // The back end's maker; null removes it. Library start (or a test) only.
    static void setMaker(Maker maker);

    // Windows. The handler gets every event of the window until it is
    // destroyed; 0 when the window could not be made.
    virtual WindowId createWindow(const WindowOptions& options, EventHandler handler) = 0;
    virtual void destroyWindow(WindowId window) = 0;
    virtual void showWindow(WindowId window, bool activate) = 0;
    virtual void hideWindow(WindowId window) = 0;
    // Position relative to the parent (the screen for a top-level window:
    // where its own top-left pixel goes, whatever frame a window manager
    // puts around it).
    virtual void moveResize(WindowId window, std::int32_t x, std::int32_t y, std::int32_t width,
                            std::int32_t height) = 0;
    virtual std::optional<ScreenRect> geometry(WindowId window) = 0;
    // The screen position of the window's top-left pixel.
    virtual std::optional<ScreenRect> screenRect(WindowId window) = 0;
    virtual WindowId parentOf(WindowId window) = 0;
    virtual void setTitle(WindowId window, const std::string& title) = 0;
    virtual std::string title(WindowId window) = 0;
    virtual void setAlwaysOnTop(WindowId window, bool on) = 0;
    // Equal minimum and maximum for a window of fixed size; a negative
    // value leaves that limit unset.
    virtual void setSizeLimits(WindowId window, std::int32_t minWidth, std::int32_t minHeight,
                               std::int32_t maxWidth, std::int32_t maxHeight) = 0;
    virtual void raise(WindowId window) = 0;
    virtual void lower(WindowId window) = 0;
    // Top-level windows only. Maximized fills the work area (both
    // directions); a window manager carries it out, and one that starts
    // later reads the state the window was given.
    virtual void setMaximized(WindowId, bool) {}
    // Iconifies the window; restore shows it again from there and asks for
    // it to become the active window.
    virtual void minimize(WindowId) {}
    virtual void restore(WindowId) {}
    // A top-level window's state as its window manager sets it; none while
    // no window manager manages the window (none runs, or the window is
    // hidden).
    virtual std::optional<ManagedState> managedState(WindowId) { return std::nullopt; }
    // The window manager's frame around a top-level window; none without
    // one.
    virtual std::optional<FrameExtents> frameExtents(WindowId) { return std::nullopt; }
    // The refresh rate (Hz) of the output that shows the window's centre;
    // none when the display cannot tell.
    virtual std::optional<std::uint32_t> refreshRate(WindowId) { return std::nullopt; }
    // Device pixels per logical pixel on this display: its resolution (dpi)
    // set for the desktop over 96; 1.0 when none is set. The same for the
    // connection's whole life.
    virtual float scaleFactor() { return 1.0f; }

    // Keyboard focus and the pointer.
    virtual void setFocus(WindowId window) = 0;
    virtual WindowId focusedWindow() = 0;
    virtual WindowId activeWindow() = 0;
    virtual std::optional<std::pair<std::int32_t, std::int32_t>> pointerPosition() = 0;
    // The deepest window of this connection under a screen point.
    virtual WindowId windowAt(std::int32_t x, std::int32_t y) = 0;
    virtual KeyboardState keyboardState() = 0;
    // A count of the pointer buttons' presses and releases anywhere on the
    // display, whoever they went to (a window manager's gesture included),
    // since the first call: compared with an earlier answer, it tells
    // whether a button went down or up meanwhile. A back end that cannot
    // tell answers 0 each time.
    virtual std::uint64_t pointerButtonChanges() { return 0; }
    // Every pointer event goes to the window until released.
    virtual bool grabPointer(WindowId window) = 0;
    virtual void ungrabPointer() = 0;
    // Every key event goes to the window until released (popup menus).
    // A back end without grabs answers false.
    virtual bool grabKeyboard(WindowId window) { return false; }
    virtual void ungrabKeyboard() {}
    virtual void setNamedCursor(WindowId window, CursorName name) = 0;
    virtual void setBitmapCursor(WindowId window, const CursorBitmap& bitmap) = 0;

    // The screen.
    virtual ScreenRect screenSize() = 0;
    // The desktop's work area, else the whole screen.
    virtual ScreenRect workArea() = 0;
    // The monitors the screen is shown on, each with the desktop's work area
    // cut to it (Platform::monitorsInWorkArea); the whole screen as the one
    // monitor where the display tells of none. Windows are placed with it
    // (MonitorGeometry.h), so the answer should cost little: a back end
    // keeps what it learnt until the display says the monitors changed.
    virtual std::vector<Monitor> monitors() { return {Monitor{screenSize(), workArea(), true}}; }

    // Presentation.
    // Null when the window system gives no OpenGL context for the window.
    virtual std::unique_ptr<GLSurface> createGLSurface(WindowId window) = 0;
    virtual std::unique_ptr<ImageSurface> createImageSurface(WindowId window, bool allowSharedMemory) = 0;
    // The window's pixels as the screen shows them (0xAARRGGBB, alpha
    // 0xFF), row by row; false when they cannot be read.
    virtual bool readPixels(WindowId window, std::vector<std::uint32_t>& pixels, std::int32_t& width,
                            std::int32_t& height) = 0;
    // The colour (0xAARRGGBB, alpha 0xFF) of one pixel of the screen; none
    // when it cannot be read (off the screen, no way to read it).
    virtual std::optional<std::uint32_t> screenPixel(std::int32_t, std::int32_t) { return std::nullopt; }

    // Whole-window translucency, which shows only where a compositing
    // manager draws the windows. The top-level window that holds a window
    // (the window itself when it is one; the one the window manager manages,
    // not its frame); 0 when unknown.
    virtual WindowId topLevelOf(WindowId) { return 0; }
    // The window that owns a top-level one (a dialog's or tool window's
    // main window); 0 when nobody does.
    virtual WindowId ownerOf(WindowId) { return 0; }
    // Makes a top-level window `alpha` / 255 opaque; absent makes it fully
    // opaque again.
    virtual void setWindowOpacity(WindowId, std::optional<std::uint8_t>) {}

    // Windows of other programs (a host's window that holds ours).
    // Asks the window and every window inside it to draw itself again now,
    // over what it shows (nothing is cleared first): each one's program gets
    // an expose event for the whole window.
    virtual void redrawWindowTree(WindowId) {}
    // Hands the program that shows the window a press of the left button at
    // (x, y) of the window, with the ModifierBits of `state` held, as if the
    // user had pressed it there. False when it could not be sent.
    virtual bool sendLeftButtonPress(WindowId, std::int32_t, std::int32_t, std::uint32_t) { return false; }

    // Sends what is buffered and handles the events that came meanwhile.
    virtual void flush() = 0;

    // The connection ended behind the program's back: the server went, or
    // another client killed it. Its windows have heard Destroyed, nothing is
    // made or sent through it any more, and forCurrentThread makes a new one
    // (to the same display name) at the next request.
    virtual bool connectionLost() const { return false; }
};

// The X11 back end's registration: installs its maker (WindowSystem::setMaker)
// and the desktop-size source. Defined by the X11 back end; the desktop
// module runs it when the library first asks for a connection, and the X
// tests and the test host call it.
void registerX11WindowSystem();

} // namespace Platform
