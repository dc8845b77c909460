#pragma once

#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/DrawContext.h"

#include "params/KeyValueCoding.h"
#include "params/Object.h"
#include "params/UI/Point.h"
#include "params/UI/Rect.h"
#include "params/UI/Size.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Command {
class CommandInvocation;
}

namespace UI {

class Canvas;
class FrameDesign;
class FocusIndicator;
class Menu;
class Window;
class WindowAnimator;

namespace Native {
class AccessibilityServerRoot;
class DragInfo;
class HostWindow;
struct KeyCapture;
} // namespace Native

// One drawing and input surface of the toolkit, bound to one native host
// window, which owns it. The frame owns the top-level windows of its window
// tree and routes to them every mouse, keyboard and drag event the host
// window receives; it keeps the mouse capture, the hovered windows, the
// keyboard focus and tab order, the focus indicator, an optional modal
// overlay, the timers of its windows, the list of dirty rectangles and the
// painting of its area, and hands commands to the canvas.
//
// Frame coordinates are pixels from the top-left corner of the frame's area;
// the host window delivers mouse points in its client coordinates and the
// frame subtracts its origin first.
//
// Mouse kinds: 0 left down, 1 left up, 2 left double-click, 3 right down, 4
// right up, 5 right double-click, 6 move, 7 wheel, 8 cursor refresh. Key
// kinds: 0 key down, 1 key up, 2 character (a Unicode code point). Flags:
// 1 left, 2 middle, 4 right button, 8 Ctrl, 0x10 Shift, 0x40 Alt.
//
// Threads: the user-interface thread only, the one that made the canvas
// (construction and the public operations check it through
// Canvas::requireUiThread), inside the host window's user-interface lock;
// the frame takes no lock. The destructor may run on another thread when a
// host deletes the instance there. Windows may be created, moved and
// deleted by their own event handlers while an event is routed: visits work
// on copies of the children lists and windowRemoved clears everything that
// could still point at a removed window.
class Frame : public Object, public Controller::KeyValueCoding {
public:
    // A visit over the windows under a point; answering Stop ends it.
    class WindowVisitor {
    public:
        enum Result : int { Continue = 0, Stop = 1 };
        virtual ~WindowVisitor() = default;
        // On a window before its children.
        virtual Result visitBefore(Window& window) = 0;
        // On a window after its children.
        virtual Result visitAfter(Window& window) = 0;
    };

    // The name is descriptive only (host windows pass "<their name> Frame");
    // the frame's object name is always "Frame".
    Frame(Canvas& canvas, Point origin, const String& name, const Rect& rect);
    ~Frame() override;

    // The name given at construction, which test automation shows.
    const String& descriptiveName() const { return m_descriptiveName; }

    // Emitted with true on Shift+Tab, false on Tab, before the focus moves.
    Signal<bool> tabKeySignal;

    Canvas& canvas() const { return *m_canvas; }
    Native::HostWindow* hostWindow() const { return m_hostWindow; }
    // The host window stores itself right after making the frame.
    void setHostWindow(Native::HostWindow* hostWindow) { m_hostWindow = hostWindow; }
    Native::WindowHandle nativeWindow() const { return m_nativeWindow; }
    DrawContext* drawContext() const { return m_drawContext; }
    Size size() const { return m_size; }
    const Rect& rect() const { return m_rect; }
    Point origin() const { return m_origin; }
    bool isPainting() const { return m_painting; }
    FocusIndicator* focusIndicator() const { return m_focusIndicator; }
    Window* captureWindow() const { return m_captureWindow; }
    // The frame's shared context menu, which value controls fill on a right
    // press; null until the frame's owner sets one. The menu clears it when
    // it is deleted.
    Menu* contextMenu() const { return m_contextMenu; }
    void setContextMenu(Menu* menu) { m_contextMenu = menu; }
    FrameDesign& design() const { return *m_design; }
    WindowAnimator* animations() const { return m_animations.get(); }
    // {opaque black, opaque white, 0, 0, 0, 0, opaque white, 0}: entry 2 is
    // the first "Color" of every new window, entry 6 the default text colour.
    const std::array<std::uint32_t, 8>& defaultColors() const { return m_defaultColors; }
    // Windows made afterwards take the new ones.
    void setDefaultColors(const std::array<std::uint32_t, 8>& colors) { m_defaultColors = colors; }

    // Top-level windows, index 0 bottom-most; the focus indicator stays last.
    const std::vector<Window*>& topLevelWindows() const { return m_topLevelWindows; }
    Window* topWindowAt(std::uint32_t index) const;
    Window* findTopLevelWindow(const String& name) const;

    // The mouse position in frame coordinates; (0, 0) without a native
    // window or when the system cannot tell.
    Point cursorPosition() const;
    // The screen position of the frame's origin; (0, 0) without a native
    // window.
    Point clientScreenPosition() const;
    // Where a frame point is on the screen, and which frame point a screen
    // point falls on: the conversion of PixelGeometry.h from the host
    // window's client area on the screen, at the host window's scale. The
    // rectangle form covers every screen pixel of the frame rectangle.
    // Without a native window the client area is taken at (0, 0). Each call
    // asks the system where the client area is.
    Point frameToScreen(Point framePoint) const;
    Rect frameToScreen(const Rect& frameRect) const;
    Point screenToFrame(Point screenPoint) const;

    // Mouse input, point in host client coordinates. True when a window, the
    // design tools or the cursor logic handled the event.
    bool handleMouseEvent(std::int32_t kind, Point point, std::uint32_t flags, std::int32_t wheelDelta);
    void onMouseEnteredHost();
    void onMouseLeftHost();
    // Whether the mouse is inside the host window.
    bool mouseInside() const { return m_mouseInHostWindow; }
    // Re-runs the hover update for the mouse where it is now; for widgets
    // that moved content under a still mouse.
    void updateMousePosition();
    // Every mouse event goes to the window alone until released; the old
    // holder first gets a left-button-up at (0, 0) without flags.
    void setMouseCapture(Window* window);
    void releaseMouseCapture();
    // The window whose cursor applies at a frame point.
    checked_value<Window*> cursorWindowAt(Point point);
    // Depth first through every visible, enabled window containing the
    // point, top-most first, children before parents; true when the visitor
    // stopped it.
    bool visitWindowsAt(Point point, WindowVisitor& visitor);

    // Drag and drop, points in frame coordinates.
    bool dragEnter(Point point, const Native::DragInfo& drag, std::int32_t& effect);
    bool dragOver(Point point, const Native::DragInfo& drag, std::int32_t& effect);
    bool dragLeave();
    bool drop(Point point, const Native::DragInfo& drag);

    // Window bookkeeping, called by Window.
    void addTopLevelWindow(Window* window);
    void sendTopLevelWindowBehind(Window* window, Window* sibling);
    void bringTopLevelWindowAbove(Window* window, Window* sibling);
    void windowCreated(Window* window);
    // Forgets the window (and where it could still be referred to, its
    // subtree): focus, capture, hover, drag, overlay, tab order, and with
    // removeTimers its timers and animations.
    void windowRemoved(Window* window, bool removeTimers);
    void registerDropFormats(Window* window);

    // Commands.
    virtual bool handleCommand(const String& commandName, Window* sender);
    // The canvas's command manager.
    virtual bool handleCommandInvocation(const Command::CommandInvocation& invocation);
    // True consumes a mouse event (frame point) before any window sees it.
    virtual bool preDispatchMouse(std::int32_t kind, Point point, std::uint32_t flags,
                                  std::int32_t wheelDelta);

    // Forwards to the canvas.
    boost::any valueForKey(const String& key) override;

    // Typing a value in place: a popup over the frame at the point, which
    // the call waits for (the platform's text entry; false without one).
    bool runNativeTextEntry(Point point, String& text, checked_value<int> width, std::int32_t alignment);
    bool runNativeKeyEntry(Point point, Native::KeyCapture& capture, checked_value<int> width);

    // Accessibility: the root is made on the first request and kept.
    Native::AccessibilityServerRoot* accessibilityRoot();
    void syncAccessibility();

    // Keyboard and focus.
    bool handleKeyEvent(std::int32_t kind, std::uint32_t key, std::uint32_t character,
                        std::uint32_t modifiers, bool repeat);
    bool dispatchKeyEvent(std::int32_t kind, std::uint32_t key, std::uint32_t character,
                          std::uint32_t modifiers, bool repeat);
    Window* focusWindow() const { return m_focusWindow; }
    // The window that takes the focus once the native window has it.
    Window* pendingFocusWindow() const { return m_pendingFocusWindow; }
    // Null clears the focus; a window with a focus proxy passes it on.
    void setFocusWindow(Window* window);
    const std::vector<Window*>& focusOrder() const { return m_focusOrder; }
    void setFocusOrder(const std::vector<Window*>& windows);
    void focusHostWindow();
    void onHostFocusLost();
    void onHostFocusGained();
    bool focusIndicatorShowing() const { return m_focusIndicatorShowing; }
    void updateFocusIndicator(bool immediate);
    Window* modalOverlay() const { return m_modalOverlay; }
    // Refused while another overlay is installed.
    void setModalOverlay(Window* window);

    // Timers: the smallest free id from 1; a timer fires at most once per
    // tick, no earlier than its interval after its start or last firing.
    std::uint32_t startTimer(Window* window, std::uint32_t interval, bool oneShot);
    // An unknown id is ignored.
    void removeTimer(std::uint32_t id);
    // Animations, design state, the focus display's timeout, then timers.
    void tick();
    // Whether the next tick has work here: a timer, an animation or the
    // focus display's timeout. Starting a timer or an animation wakes the
    // canvas's tick (Canvas::wakeTick).
    bool needsTick() const;

    // Dirty rectangles and painting.
    void invalidate(const Rect& rect, bool requestUpdate);
    void invalidateAndPaintNow(const Rect& rect);
    void paint(bool fromSystem);
    const std::vector<Rect>& dirtyRects() const { return m_dirtyRects; }
    bool paintingEnabled() const { return m_paintingEnabled; }
    void setPaintingEnabled(bool enabled) { m_paintingEnabled = enabled; }
    const checked_value<std::uint32_t>& backgroundColor() const { return m_backgroundColor; }
    // Unset: no background fill.
    void setBackgroundColor(const checked_value<std::uint32_t>& color) { m_backgroundColor = color; }
    bool isDesignExcluded() const;
    void setDesignExcluded(bool excluded);
    // Puts the design's capture rectangle on the clipboard (format 8, owned
    // by the native window) as a device-independent bitmap: 40-byte header,
    // 32 bits, rows bottom-up, painted with design mode and its overlays off
    // and then repainted as before. Nothing without a draw context that keeps
    // its pixels, or when the rectangle misses the picture.
    void copyCaptureToClipboard();

    // Host window, area and scale.
    void attachHostWindow(Native::WindowHandle nativeWindow, DrawContext* drawContext);
    void setFrameRect(const Rect& rect);
    void setOrigin(Point origin);
    // The host window's; 1.0 without one.
    float scaleFactor() const;

    // The frame's layout file, without extension; set before loadLayout.
    String layoutKey() const { return m_layoutKey; }
    void setLayoutKey(const String& key) { m_layoutKey = key; }
    bool loadLayout();
    bool saveLayout();

private:
    struct Timer {
        std::uint32_t id = 0;
        std::uint32_t interval = 0;
        std::uint32_t lastTick = 0;
        Window* window = nullptr;
        bool eligible = false;
        bool oneShot = false;
    };

    // The client area's screen position: (0, 0) without a native window,
    // nothing when the system cannot tell.
    checked_value<Point> clientOrigin() const;
    // The conversion from a client area at `client` on the screen.
    Point frameToScreen(Point framePoint, Point client) const;
    Point screenToFrame(Point screenPoint, Point client) const;
    bool dispatchMouseEvent(std::int32_t kind, Point point, std::uint32_t flags, std::int32_t wheelDelta);
    bool deliverMouseEvent(std::int32_t kind, Window& window, Point point, std::uint32_t flags,
                           std::int32_t wheelDelta);
    bool visitWindow(Window& window, Point point, WindowVisitor& visitor);
    void updateHover(const checked_value<Point>& point);
    void collectHover(Window& window, Point point, std::set<Window*>& hovered);
    Window* dropTargetAt(Window& window, const std::set<String>& formats, Point point);
    Window* findDropTarget(const Native::DragInfo& drag, Point point);
    void syncDropFormats();
    void eraseFromTopLevelWindows(Window* window);
    void restackTopLevelWindow(Window* window, Window* sibling, bool above);
    void keepFocusIndicatorOnTop();
    void dropCapture();

    bool routeKeyEvent(std::int32_t kind, std::uint32_t key, std::uint32_t character, std::uint32_t modifiers,
                       bool repeat, bool& quiet);
    bool deliverKeyEvent(std::int32_t kind, Window& window, std::uint32_t key, std::uint32_t character,
                         std::uint32_t modifiers, bool repeat);
    void focusNext(bool forward);
    void showFocusIndicator();
    // Whether the focus display is showing and will hide after its timeout.
    bool focusIndicatorHidesAfterTimeout() const;
    void hideFocusIndicatorAfterTimeout(std::uint32_t now);
    void notifyFocusDisplayChanged();

    static void forEachDescendant(Window& window, const std::function<void(Window&)>& action);
    void removeTimerAt(std::size_t position);
    void removeTimersOf(const Window* window);
    void changeScale();
    static void notifyScaleChanged(Window& window);
    // The layout file of a key below the canvas's layout folder: read from
    // the disk-override folder when that is on, else from the archive;
    // written only below the override folder, and only for a key that is a
    // plain relative name.
    bool loadLayoutFile(const String& key, Window* target);
    bool saveLayoutFile(const String& key, Window* window, const CanvasServices::LayoutSaveOptions& options);
    bool hotDrawFlashActive() const;
    friend class Window;

    Canvas* m_canvas;
    Native::HostWindow* m_hostWindow = nullptr;
    Native::WindowHandle m_nativeWindow = 0;
    std::shared_ptr<Native::AccessibilityServerRoot> m_accessibilityRoot;
    DrawContext* m_drawContext = nullptr;
    Size m_size;
    bool m_paintingEnabled = false;
    Point m_origin;
    String m_descriptiveName;
    Rect m_rect;
    bool m_painting = false;
    std::unique_ptr<WindowAnimator> m_animations;
    Window* m_modalOverlay = nullptr;
    std::vector<Window*> m_topLevelWindows;
    bool m_destroying = false;
    Window* m_focusWindow = nullptr;
    Window* m_pendingFocusWindow = nullptr;
    std::uint32_t m_focusIndicatorTimeout = 3000;
    bool m_focusIndicatorAutoHide = true;
    std::uint32_t m_focusIndicatorShownTick = 0;
    bool m_focusIndicatorShowing = false;
    std::vector<Window*> m_focusOrder;
    FocusIndicator* m_focusIndicator = nullptr;
    Window* m_captureWindow = nullptr;
    Menu* m_contextMenu = nullptr;
    String m_layoutKey;
    checked_value<std::uint32_t> m_backgroundColor{0xFF000000u};
    std::vector<Rect> m_dirtyRects;
    bool m_lastHotDrawFlash = false;
    bool m_lastHotDrawTextOnly = false;
    std::uint32_t m_lastHotDrawMode = 0;
    std::array<std::uint32_t, 8> m_defaultColors{0xFF000000u, 0xFFFFFFFFu, 0, 0, 0, 0, 0xFFFFFFFFu, 0};
    std::vector<Timer> m_timers;
    std::size_t m_runningTimer = 0;
    bool m_runningTimerValid = false;
    std::size_t m_nextTimer = 0;
    bool m_nextTimerValid = false;
    std::unique_ptr<FrameDesign> m_design;
    std::set<Window*> m_hoveredWindows;
    bool m_mouseInHostWindow = false;
    bool m_hoverUpdatePending = false;
    std::multimap<Window*, String> m_dropFormats;
    Window* m_dragTarget = nullptr;
    // Counts windowRemoved calls; see visitWindow.
    std::uint64_t m_removals = 0;
};

} // namespace UI
