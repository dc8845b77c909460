#pragma once

#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Native/accessibility/IAccessible.h"
#include "Canvas/UI/Native/windows/MessageTranslator.h"

#include "kvbase/util/DeletionChecker.h"
#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/UiThreadCheck.h"
#include "kvbase/util/checked_value.h"
#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace Platform {
class DragAndDrop;
}
namespace Util {
class ConfigFile;
}

namespace UI {

class Canvas;
class CanvasUICodeToken;
struct DragPayload;
class Frame;
class GLDrawContext;
class KeyboardMessageHandler;
class SimpleTimer;
struct SimpleTimerServices;

namespace Native {

class HostWindowDropTarget;

// What the window procedure answers: a plain result, or a key message to
// hand to another host window once the lock bracket is left.
struct MessageResult {
    std::intptr_t value = 0;
    bool forward = false;
    WindowHandle target = 0;
    WindowMessage message;
};

// The host window of the toolkit on the window system: one native window
// (top-level, or inside a foreign window given as parent) showing one frame.
// Its window procedure (windowProc) takes the window system's events as the
// messages of WindowMessages.h, each inside the owner token's lock bracket,
// and hands them to the frame: keys and characters, mouse and wheel, focus,
// paint (which shows the draw context's picture again), size, close (with
// the listeners' veto) and destruction. Its own messages (the canvas update,
// the accessibility sync, the timer tick, and ids registered with an extra
// handler) travel only through the run loop's in-process queue.
//
// Pictures are presented through OpenGL when the window system gives a
// context, else through the window system's image copy (GLDrawContext).
// Geometry: the outer rectangle is the client rectangle, placed on the
// screen by its own top-left pixel whatever frame a window manager draws
// around it. A top-level window follows the state its window manager gives
// it (maximized or restored with the title bar's buttons, minimized) and
// keeps its normal placement apart from the maximized one. A host window
// opened with createWithSavedGeometry writes that normal placement to the
// settings store as "HostWindowGeometry/<name>.Geometry", and the state as
// ".Maximized", when its native window goes, and reads them back (the
// rectangle pulled into the coordinate range, then clamped to the work
// area) when it opens: maximized again, with the saved placement kept for
// the restore. Rectangles here have their position in screen
// (or parent) pixels and their size in the frame's logical pixels: on a
// display of scale s (scaleFactor) the native window is s times the size
// (the work area holds it at that size), and pointer positions reach the
// frame through screenToFrame (PixelGeometry.h). A position given here from
// a frame's point went through frameToScreen first.
//
// The tick (startTick) runs only while it has work: after each tick it stops
// when neither the tick callback nor the canvas (Canvas::needsTick) wants the
// next one, so an idle window costs its thread no wake-up. It starts again,
// its next tick one interval later, on every message the window receives
// (input, exposure, its own posted messages), on every dirty rectangle, when
// the canvas's wakeTick reaches it (a frame timer or an animation starts)
// and when a tick callback is set.
//
// Threads: the user-interface thread whose window-system connection it uses
// (the thread that made it, whose run loop it posts to); only postMessage
// may be called from another thread. Builds without NDEBUG check the public
// operations (Util::UiThreadCheck) and throw std::logic_error when called
// elsewhere; the destructor may run on another thread when a host deletes
// the instance there, while the window's own thread runs nothing of ours
// (that thread has ended, or the deleting thread holds its loop's work
// lock): it takes the window out of its own thread's lists.
class NativeHostWindow : public HostWindow {
public:
    // Answers whether it has periodic work of its own for the next tick.
    using TickCallback = bool (*)(void* userData);
    using ExtraHandler = std::function<std::intptr_t(std::uintptr_t wParam, std::intptr_t lParam)>;
    // One thread's host windows (the source's own).
    struct ThreadWindows;

    // Makes the frame when none is given ("<name> Frame", of the canvas).
    NativeHostWindow(Canvas& canvas, const String& name, std::unique_ptr<Frame> frame,
                     std::shared_ptr<Util::ConfigFile> settings,
                     std::shared_ptr<Platform::WindowSystem> system);
    ~NativeHostWindow() override;

    // ---- HostWindow ----
    Frame* frame() override { return m_frame.get(); }
    // Shows another frame in this host window (a blank "<name> Frame" when
    // none is given); the frame shown so far is deleted.
    void setFrame(std::unique_ptr<Frame> frame);
    // For a window that goes too: the frame shown is deleted now, while this
    // window is whole, and none takes its place (frame() is null from here).
    void dropFrame();
    WindowHandle nativeWindow() const override { return m_window; }
    // Whether a display serves the window; without one it runs without a
    // native window, as on a machine without a screen.
    bool hasDisplay() const { return m_system != nullptr; }
    void create(WindowHandle owner, WindowHandle parent, const String& title, const Rect& rect,
                bool maximized, bool show, const WindowStyleFlags& style, bool clampToWorkArea) override;
    void createWithSavedGeometry(WindowHandle owner, WindowHandle parent, const String& title,
                                 const Rect& defaultRect, bool defaultMaximized, bool show,
                                 const WindowStyleFlags& style, bool fixedSize,
                                 bool clampToWorkArea) override;
    bool isVisible() const override { return m_visible; }
    void show(bool activate) override;
    void hide() override;
    void setWindowRect(const Rect& rect) override;
    void setMinimumClientSize(checked_value<int> width, checked_value<int> height) override;
    void setAuxFlag(bool on) override { m_auxFlag = on; }
    // Inside a window that is not one of this thread's host windows.
    bool isEmbedded() const override;
    // The window's own frame once the window manager has framed it; before
    // that, the one it gave this thread's windows last.
    FrameMargins frameMargins() const override;
    // The display's, fixed while the host window's connection lasts.
    float scaleFactor() const override { return m_scale; }
    bool isUnderCursor() const override;
    void requestCanvasUpdate() override;
    void forgetCanvasUpdateRequest() override;
    // Both start a stopped tick again.
    void dirtyRectAdded(const Rect& rect) override;
    void tickWanted() override;
    void setAcceptedDropFormats(const std::set<String>& formats) override;
    void markAsPopup() override { m_popup = true; }
    // A popup also takes the pointer (a press outside dismisses it) and
    // the keyboard focus.
    void raise() override;
    void close() override { requestClose(); }
    bool isClosePending() const override { return m_closing; }

    // ---- Drag and drop ----
    // Files dropped on the window that no toolkit window takes go to
    // filesDropped.
    void acceptFileDrops();
    bool acceptsFileDrops() const { return m_acceptFileDrops; }
    // The screen position of the client area's top-left pixel.
    Point clientOriginOnScreen() const;
    // Each runs one outgoing drag and returns when it ends.
    void startDrag(const DragPayload& payload);
    void dragFilePath(const String& path);
    HostWindowDropTarget* dropTarget() const { return m_dropTarget.get(); }

    // ---- The host window's own operations ----
    const String& name() const { return m_name; }
    // The name the saved geometry goes under ("HostWindowGeometry/<name>");
    // the host window's own name unless set.
    const String& geometryName() const { return m_geometryName.isEmpty() ? m_name : m_geometryName; }
    void setGeometryName(const String& name) { m_geometryName = name; }
    bool auxFlag() const { return m_auxFlag; }
    const WindowStyleFlags& styleFlags() const { return m_style; }
    Rect windowRect() const { return m_windowRect; }
    Rect clientRect() const { return m_clientRect; }
    // The normal placement (not the maximized one): for a top-level window
    // the one to remember.
    Rect restoredWindowRect() const;
    String title() const;
    void setTitle(const String& title, bool modified);
    void setAlwaysOnTop(bool on);
    // Off: the window keeps its size (the window manager is told that its
    // least and greatest sizes are its size); on: the size limits apply.
    // Nothing happens when unchanged unless forced.
    void setResizable(bool on, bool force);
    // Maximized: the window fills the work area (a window manager does it).
    bool isMaximized() const { return m_maximized; }
    void setMaximized(bool on);
    void minimize();
    // Shows the window again, maximized when it was, and activates it.
    void restore();
    // Under every other window.
    void sendToBack(bool showFirst, bool activate);
    // The active window is this one or one that holds it.
    bool isActive() const;
    // The screen rectangle of the outermost window that holds this one
    // without being the top-level window (a panel of a host's window); a
    // top-level window's own, with its window manager's frame. The stored
    // rectangle when the system cannot tell; empty without a native window.
    Rect outerWindowRect() const;
    // The screen position of the client area of the top-level window that
    // holds this one (this one's own when top-level); (0, 0) without one.
    Point topLevelClientOrigin() const;
    // The refresh rate (Hz) of the display output that shows the window;
    // none when the system cannot tell (virtual displays, no window).
    checked_value<std::uint32_t> refreshRate() const;
    void setMaximumClientSize(checked_value<int> width, checked_value<int> height);
    checked_value<int> minimumClientWidth() const { return m_minWidth; }
    checked_value<int> minimumClientHeight() const { return m_minHeight; }
    checked_value<int> maximumClientWidth() const { return m_maxWidth; }
    checked_value<int> maximumClientHeight() const { return m_maxHeight; }
    void bringToFront(bool showFirst, bool activate);
    // Closes as the window manager's close button does (with the veto).
    void requestClose();
    void vetoClose() { m_closeVetoed = true; }
    // Destroys the native window (saving its geometry first).
    void destroyNativeWindow();
    // Input is dropped while disabled (modal dialogs disable the others),
    // and so is the window manager's close request: a close is input too.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    // Between all input and none: while a text entry runs over the window,
    // it takes pointer moves (hover follows the pointer) but no keys, no
    // buttons and no wheel.
    void setPointerMovesOnly(bool on) { m_pointerMovesOnly = on; }
    bool takesPointerMovesOnly() const { return m_pointerMovesOnly; }
    // From now on the window keeps its input messages, in their order,
    // instead of handling them, until releaseHeldInput() posts them back to
    // its own queue, where each is handled as it would have been then
    // (dropped when the window takes no input by that time). A press that
    // ends a modal text entry is held so: it reaches its target after the
    // entry is over and its caller has taken the text.
    void holdInput() { m_holdingInput = true; }
    void releaseHeldInput();
    bool isTopLevel() const { return m_window != 0 && m_parent == 0; }
    WindowHandle parentWindow() const { return m_parent; }
    // The window system's connection ended (Platform::WindowSystem::
    // connectionLost): the native window went with it, as if destroyed. The
    // next create makes one through the thread's connection of then.
    bool connectionLost() const { return m_system && m_system->connectionLost(); }

    // The host window's own tick (the canvas tick), every interval ms while
    // it has work; the services, when given, carry the run loop and the
    // timer queue that drive it. A running tick only wakes.
    void startTick(std::uint32_t intervalMs);
    void startTick(std::uint32_t intervalMs, const SimpleTimerServices& services);
    void setTickCallback(TickCallback callback, void* userData);
    void setKeyForwarding(std::int32_t parentHops, bool postInsteadOfSend);
    void setKeyForwardTarget(WindowHandle target) { m_forwardTarget = target; }
    void setKeyboardHandlers(KeyboardMessageHandler* pre, KeyboardMessageHandler* post);
    // On: a left press or double click with Ctrl and Alt held goes to the
    // top-level window that holds this one (a host's), at the same place,
    // instead of to the frame. Off by default.
    void setForwardToRoot(bool on) { m_forwardToRoot = on; }
    bool forwardsToRoot() const { return m_forwardToRoot; }
    // Messages of these ids (registered by name) reach the handler.
    void setMessageHandler(ExtraHandler handler, std::vector<std::uint32_t> messageIds);

    // Queues a message for this window on the run loop; false without a
    // native window or when the queue is full. Any thread.
    bool postMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    // Hands one message to the window procedure inside the lock bracket,
    // then carries out a forward request; what the window system's events
    // and posted messages go through.
    std::intptr_t deliver(const WindowMessage& message);
    // The window procedure.
    MessageResult windowProc(const WindowMessage& message);

    // What an accessibility client gets for an object id: the root of the
    // frame's tree (built on the first request) for the client area,
    // nothing otherwise.
    ComPtr<IAccessible> accessibleObject(std::int32_t objectId);

    // The host window of a native window of this thread, or null.
    static NativeHostWindow* fromNativeWindow(WindowHandle window);
    // Every host window of this thread with a native window, oldest first.
    static std::vector<NativeHostWindow*> openWindows();
    // The host window the pointer was last seen over.
    static NativeHostWindow* pointerWindow();

    // Registered message numbers.
    static std::uint32_t canvasUpdateMessage();
    static std::uint32_t syncAccessibilityMessage();
    static std::uint32_t closeHostWindowMessage();

    Signal<> closeRequested;
    Signal<NativeHostWindow&> closing;
    Signal<NativeHostWindow&> releasing;
    Signal<> activated;
    Signal<> deactivated;
    Signal<> moveSizeEnded;
    // The native window became visible, or lost the keyboard focus (true
    // when the focus went to another window inside the same top-level
    // window, as a window manager takes it to the top-level window at a
    // click into a child window).
    Signal<> mapped;
    Signal<bool> focusLost;
    // Files from another program: dropped (paths in its order), moved over
    // the window (client point) and taken away.
    Signal<const std::vector<String>&> filesDropped;
    Signal<Point> fileDragOver;
    Signal<> fileDragLeft;

    // Sees every message before its window procedure, on every host window
    // of the thread (a modal popup ends when a button goes down elsewhere);
    // an empty function removes it. Returns the one it replaced.
    using InputObserver = std::function<void(NativeHostWindow& window, const WindowMessage& message)>;
    static InputObserver setInputObserver(InputObserver observer);

private:
    // A checker of this window that answers "deleted" once the destructor
    // has let the native window go.
    Util::DeletionChecker lifetimeChecker() const;
    void createNativeWindow(WindowHandle owner, WindowHandle parent, const String& title);
    // A lost connection makes no window: the thread's current one takes
    // its place (none while no display can be reached).
    void renewLostConnection();
    void releaseNativeWindow(bool destroy);
    void saveGeometryAndRelease();
    void syncClientRect();
    // A move or size, or a new state from the window manager: the state
    // first (nothing more while minimized), then the area when there is one.
    void syncWindowRect(const Rect& area);
    // The window, its frame included, spans its monitor's work area in
    // width or height, as maximizing that way makes it.
    bool spansWorkArea(const Rect& rect) const;
    void applySizeLimits();
    // The minimum size, given way where it would reach past the work area
    // of a window kept inside it.
    std::pair<checked_value<int>, checked_value<int>> usableMinimum() const;
    // A window fitted before its frame was known goes inside the work area
    // again, frame and all, once it is.
    void refitOnceFramed();
    int frameKind() const;
    void refitRestored();
    // Bounds a width and height by the minimum and maximum sizes that are set.
    void clampToSizeLimits(int& width, int& height) const;
    void onEvent(const Platform::WindowEvent& event);
    // Calls the tick callback and the canvas tick, then stops the timer when
    // nothing wants the next tick.
    void runTick();
    // The system's activation of the window (its keyboard focus for a
    // top-level window): the signal, then the whole frame drawn again.
    void onActivation(bool active);
    // Logical extents to the window system's pixels and back, at least 1.
    int toDevice(std::int64_t extent) const;
    int toLogical(std::int64_t extent) const;
    std::intptr_t defaultProc(const WindowMessage& message);
    MessageResult handleKey(const WindowMessage& message);
    MessageResult handleMouse(const WindowMessage& message);
    // False when there is no other top-level window to take the press.
    bool forwardPressToRoot(Point point, std::uint32_t state);
    void paint(const Rect& area);
    void replayHeldInput();
    String geometryKey(const char* item) const;
    HostWindowDropTarget& ensureDropTarget();
    void registerDropTarget();

    Canvas* m_canvas;
    String m_name;
    // The title the native window was made with, for the test-automation
    // reports; null before.
    String m_automationName;
    String m_geometryName;
    std::shared_ptr<Util::ConfigFile> m_settings;
    std::shared_ptr<Platform::WindowSystem> m_system;
    std::shared_ptr<Platform::RunLoop> m_loop;
    // The lists of the thread that made the window, and the drag-and-drop
    // service it registered with: a window taken apart on another thread
    // (an instance deleted there) leaves its own thread's in order.
    std::shared_ptr<ThreadWindows> m_threadWindows;
    std::shared_ptr<Platform::DragAndDrop> m_dropService;
    std::shared_ptr<CanvasUICodeToken> m_ownerToken;
    std::unique_ptr<Frame> m_frame;
    std::unique_ptr<GLDrawContext> m_drawContext;
    MessageTranslator m_translator;
    WindowHandle m_window = 0;
    WindowHandle m_parent = 0;
    Platform::RunLoop::TargetId m_target = 0;
    WindowStyleFlags m_style{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0};
    Rect m_windowRect;
    // The window rectangle while not maximized.
    Rect m_normalRect;
    // A placement the manager gave in the normal state at a size that spans
    // the work area one way, as maximizing gives: it is the normal one only
    // until the manager says otherwise (fluxbox sizes a window it maximizes
    // before it sets the state).
    std::optional<Rect> m_provisionalNormalRect;
    Rect m_clientRect;
    bool m_visible = false;
    bool m_maximized = false;
    // Until when (Util::currentTimeSeconds) a maximize this window asked its
    // manager for is awaited: a manager may move and size the window before
    // it sets the state, and a refused one never sets it.
    double m_maximizeAwaitedUntil = 0.0;
    bool m_enabled = true;
    bool m_pointerMovesOnly = false;
    bool m_holdingInput = false;
    std::vector<WindowMessage> m_heldInput;
    bool m_auxFlag = true;
    bool m_closeVetoed = false;
    bool m_popup = false;
    bool m_closing = false;
    bool m_geometryPersistence = false;
    // Opened to fit the work area: it stays inside it.
    bool m_fitToWorkArea = false;
    bool m_refitWhenFramed = false;
    // Mapped with the maximized state asked for.
    bool m_maximizedAtMap = false;
    // A maximized start's normal placement, to be fitted once restored
    // (refitRestored), and the fits left.
    Rect m_fitOnRestore;
    int m_fitOnRestoreTries = 0;
    static constexpr int kFitOnRestoreTries = 3;
    bool m_mouseTracking = false;
    bool m_inActivated = false;
    bool m_inDeactivated = false;
    float m_scale = 1.0f;
    checked_value<int> m_minWidth;
    checked_value<int> m_minHeight;
    checked_value<int> m_maxWidth;
    checked_value<int> m_maxHeight;
    // The thread that made the window; its public operations check it.
    [[no_unique_address]] Util::UiThreadCheck m_uiThread;
    std::unique_ptr<SimpleTimer> m_tickTimer;
    TickCallback m_tickCallback = nullptr;
    void* m_tickUserData = nullptr;
    bool m_inTick = false;
    // Something woke the tick while it ran: one more tick follows.
    bool m_tickWokenDuringTick = false;
    KeyboardMessageHandler* m_preHandler = nullptr;
    KeyboardMessageHandler* m_postHandler = nullptr;
    std::int32_t m_forwardHops = 0;
    WindowHandle m_forwardTarget = 0;
    bool m_postInsteadOfSend = false;
    bool m_forwardToRoot = false;
    ExtraHandler m_extraHandler;
    std::vector<std::uint32_t> m_extraMessageIds;
    std::unique_ptr<HostWindowDropTarget> m_dropTarget;
    bool m_dropTargetRegistered = false;
    bool m_acceptFileDrops = false;
    bool m_updatePending = false;
    std::uint64_t m_updatePostedMs = 0;
    // Ended first thing in the destructor, not with the object: callbacks
    // that the native window and the run loop still deliver while it is
    // torn down, and code that called out, see it as gone (checked with
    // Util::DeletionChecker) before touching the window again.
    std::optional<Trackable> m_lifetime{std::in_place};
};

} // namespace Native
} // namespace UI
