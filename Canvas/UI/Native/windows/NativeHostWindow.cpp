#include "Canvas/UI/Native/windows/NativeHostWindow.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/CanvasUICodeToken.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/LockBracket.h"
#include "Canvas/UI/Native/accessibility/AccessibilityServerRootWin32.h"
#include "Canvas/UI/Native/accessibility/DesktopAccessibility.h"
#include "Canvas/UI/Native/dragdrop/HostWindowDropSource.h"
#include "Canvas/UI/Native/dragdrop/HostWindowDropTarget.h"
#include "Canvas/UI/Native/drawing/GLDrawContext.h"
#include "Canvas/UI/Native/drawing/ImageBlitter.h"
#include "Canvas/UI/Native/windows/ApplicationMainWindow.h"
#include "Canvas/UI/Native/windows/KeyboardMessageHandler.h"
#include "Canvas/UI/Native/windows/SimpleTimer.h"
#include "Canvas/UI/Native/windows/WindowMessages.h"
#include "Canvas/UI/PixelGeometry.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/TestAutomation.h"

#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Time.h"
#include "params/UI/CoordinateRange.h"
#include "platform/DragAndDrop.h"
#include "platform/MonitorGeometry.h"
#include "platform/RegisteredMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

namespace UI::Native {

using namespace Msg;

namespace {

constexpr std::uint64_t kCanvasUpdateRepostMs = 3000;

} // namespace

// The host windows of one thread: by native window, in the order they
// opened, and the one the pointer was last over.
struct NativeHostWindow::ThreadWindows {
    std::map<WindowHandle, NativeHostWindow*> registry;
    std::vector<NativeHostWindow*> openOrder;
    NativeHostWindow* lastPointer = nullptr;
    // The frame the window manager last gave one of each kind (frameKind):
    // a manager frames a dialog or a window of a fixed size otherwise than
    // a main window (no grip at its foot, another title bar).
    std::map<int, HostWindow::FrameMargins> lastFrames;

    static const std::shared_ptr<ThreadWindows>& current() {
        thread_local const std::shared_ptr<ThreadWindows> windows = std::make_shared<ThreadWindows>();
        return windows;
    }
};

namespace {

std::map<WindowHandle, NativeHostWindow*>& registry() {
    return NativeHostWindow::ThreadWindows::current()->registry;
}

std::vector<NativeHostWindow*>& openOrder() {
    return NativeHostWindow::ThreadWindows::current()->openOrder;
}

NativeHostWindow::InputObserver& inputObserver() {
    thread_local NativeHostWindow::InputObserver observer;
    return observer;
}

NativeHostWindow*& lastPointerWindow() {
    return NativeHostWindow::ThreadWindows::current()->lastPointer;
}

// One flag for the host windows of a thread (a key-down and the character it
// types arrive on the same thread): the character a handled Tab key-down
// types must not reach a frame as a second Tab.
thread_local bool t_swallowTabCharacter = false;

// The test for the developer's GL switch: set, presentation uses the
// window system's image copy only.
bool glDisabledByEnvironment() {
    const char* value = std::getenv("KV_PRESENT_WITHOUT_GL");
    return value && *value && std::string(value) != "0";
}

// A display scale the toolkit can draw at; anything else is taken as 1.
float usableScale(float scale) {
    return std::isfinite(scale) && scale >= 0.25f && scale <= 10.0f ? scale : 1.0f;
}

std::uint8_t keyModifiers(std::uint32_t state) {
    std::uint8_t modifiers = 0;
    if (state & Platform::ShiftDown)
        modifiers |= 0x10;
    if (state & Platform::ControlDown)
        modifiers |= 0x08;
    return modifiers;
}

// Posted by releaseHeldInput(): the window's held input is due.
std::uint32_t replayHeldInputMessage() {
    static const std::uint32_t message = Platform::registerMessage("Quorlan_WM_KV_REPLAY_HELD_INPUT");
    return message;
}

} // namespace

std::uint32_t NativeHostWindow::canvasUpdateMessage() {
    static const std::uint32_t message = Platform::registerMessage("Quorlan_WM_KV_CANVAS_UPDATE");
    return message;
}

std::uint32_t NativeHostWindow::syncAccessibilityMessage() {
    static const std::uint32_t message =
        Platform::registerMessage("Quorlan_WM_KV_CANVAS_SYNC_ACCESSIBILITY_TREE");
    return message;
}

ComPtr<IAccessible> NativeHostWindow::accessibleObject(std::int32_t objectId) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::accessibleObject");
    return m_frame ? accessibleObjectOf(*m_frame, objectId) : ComPtr<IAccessible>();
}

std::uint32_t NativeHostWindow::closeHostWindowMessage() {
    static const std::uint32_t message = Platform::registerMessage("Quorlan_WM_KV_CANVAS_CLOSE_HOSTWINDOW");
    return message;
}

NativeHostWindow::NativeHostWindow(Canvas& canvas, const String& name, std::unique_ptr<Frame> frame,
                                   std::shared_ptr<Util::ConfigFile> settings,
                                   std::shared_ptr<Platform::WindowSystem> system)
    : m_canvas(&canvas)
    , m_name(name)
    , m_settings(std::move(settings))
    , m_system(std::move(system))
    , m_loop(Platform::RunLoop::forCurrentThread())
    , m_threadWindows(ThreadWindows::current())
    , m_ownerToken(canvas.uiCodeToken())
    , m_frame(std::move(frame))
    , m_scale(m_system ? usableScale(m_system->scaleFactor()) : 1.0f) {
    if (!m_frame)
        m_frame = std::make_unique<Frame>(canvas, Point{}, name + " Frame", Rect(0, 99, 0, 99));
    m_frame->setHostWindow(this);
    const Util::DeletionChecker checker = lifetimeChecker();
    m_target = m_loop->addTarget(
        [this, checker](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
            if (checker.wasDeleted())
                return;
            if (message == replayHeldInputMessage()) {
                replayHeldInput();
                return;
            }
            deliver(WindowMessage{message, wParam, lParam, Rect(), 0});
        });
}

Util::DeletionChecker NativeHostWindow::lifetimeChecker() const {
    return m_lifetime ? Util::DeletionChecker(*m_lifetime) : Util::DeletionChecker();
}

NativeHostWindow::~NativeHostWindow() {
    // A host may delete the instance, and this window with it, on another
    // thread once the interface thread has ended.
    [[maybe_unused]] const Util::UiThreadCheck::Teardown teardown{};
    releaseNativeWindow(true);
    m_lifetime.reset();
    m_loop->removeTarget(m_target);
    m_tickTimer.reset();
    // The frame goes while this object is whole: its windows may still ask.
    m_frame.reset();
    m_drawContext.reset();
    if (m_threadWindows->lastPointer == this)
        m_threadWindows->lastPointer = nullptr;
}

// ---- Creation and release ----

void NativeHostWindow::create(WindowHandle owner, WindowHandle parent, const String& title, const Rect& rect,
                              bool maximized, bool show, const WindowStyleFlags& style,
                              bool clampToWorkArea) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::create");
    if (!m_frame || m_window)
        return;
    renewLostConnection();
    m_maximized = maximized;
    m_windowRect = clampRect(rect);
    m_style = style;
    m_fitToWorkArea = clampToWorkArea && !parent;
    if (m_fitToWorkArea)
        m_windowRect = fittedToWorkArea(m_windowRect);
    m_normalRect = m_windowRect;
    createNativeWindow(owner, parent, title);
    if (show && m_window)
        this->show(true);
    syncClientRect();
}

void NativeHostWindow::createWithSavedGeometry(WindowHandle owner, WindowHandle parent, const String& title,
                                               const Rect& defaultRect, bool defaultMaximized, bool show,
                                               const WindowStyleFlags& style, bool fixedSize,
                                               bool clampToWorkArea) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::createWithSavedGeometry");
    if (!m_frame || !m_settings || m_window)
        return;
    renewLostConnection();
    m_windowRect = clampRect(defaultRect);
    const String saved = m_settings->getString(geometryKey("Geometry"), String(""));
    if (!saved.isEmpty()) {
        bool ok = false;
        // The stored text is outside input: its edges may lie at the ends of
        // the int range, which every sum below would overflow.
        const Rect restored = clampRect(Rect::fromString(saved, &ok));
        if (ok && !restored.isEmpty()) {
            m_windowRect = restored;
            if (fixedSize)
                m_windowRect = Rect(restored.left, restored.left + clampExtent(defaultRect.width()) - 1,
                                    restored.top, restored.top + clampExtent(defaultRect.height()) - 1);
        }
    }
    // Set first: the fit reads the style (a popup has no frame).
    m_style = style;
    m_fitToWorkArea = clampToWorkArea && !parent;
    if (m_fitToWorkArea)
        m_windowRect = fittedToWorkArea(m_windowRect);
    if (m_minWidth.valid || m_minHeight.valid || m_maxWidth.valid || m_maxHeight.valid) {
        // Outer and client rectangles are one here.
        Rect r = m_windowRect;
        int width = static_cast<int>(r.width());
        int height = static_cast<int>(r.height());
        clampToSizeLimits(width, height);
        m_windowRect = Rect(r.left, r.left + clampExtent(width) - 1, r.top, r.top + clampExtent(height) - 1);
    }
    m_maximized =
        fixedSize ? defaultMaximized : m_settings->getBool(geometryKey("Maximized"), defaultMaximized);
    m_style = style;
    // Opened maximized, the window keeps this for the restore.
    m_normalRect = m_windowRect;
    createNativeWindow(owner, parent, title);
    syncClientRect();
    m_geometryPersistence = m_window != 0;
    if (show && m_window)
        this->show(true);
}

void NativeHostWindow::renewLostConnection() {
    if (!connectionLost())
        return;
    m_system = Platform::WindowSystem::forCurrentThread();
    m_dropService.reset();
    m_scale = m_system ? usableScale(m_system->scaleFactor()) : 1.0f;
}

void NativeHostWindow::createNativeWindow(WindowHandle owner, WindowHandle parent, const String& title) {
    if (!m_frame || !m_system)
        return;
    Platform::WindowOptions options;
    options.parent = parent;
    options.owner = owner;
    options.x = m_windowRect.left;
    options.y = m_windowRect.top;
    options.width = toDevice(m_windowRect.width());
    options.height = toDevice(m_windowRect.height());
    options.popup = m_style[0] != 0;
    options.utility = m_style[1] != 0;
    options.alwaysOnTop = m_style[6] != 0;
    // Flag [7], which carries nothing on the system the flags were made
    // for, marks a dialog here.
    options.dialog = m_style[7] != 0;
    options.title = title.toStdString();
    options.instanceName = m_name.toStdString();
    // The window class a Windows build would register, as WM_CLASS.
    options.className = String("Kv_%1_v%2_Win32Window.%3")
                            .arg(m_canvas->name())
                            .arg(m_canvas->number1())
                            .arg(String("X11"))
                            .toStdString();
    const Util::DeletionChecker checker = lifetimeChecker();
    const Platform::WindowId window =
        m_system->createWindow(options, [this, checker](const Platform::WindowEvent& event) {
            if (!checker.wasDeleted())
                onEvent(event);
        });
    if (!window)
        return;
    m_window = static_cast<WindowHandle>(window);
    m_parent = parent;
    // Fitted with the frame of the last window of its kind, or with none:
    // fitted again with its own once the manager has framed it.
    m_refitWhenFramed = m_fitToWorkArea;
    m_maximizedAtMap = false;
    m_fitOnRestoreTries = 0;
    m_automationName = title;
    registry()[m_window] = this;
    openOrder().push_back(this);
    if (!parent) {
        const bool fixed = !m_style[2];
        if (fixed)
            m_system->setSizeLimits(window, options.width, options.height, options.width, options.height);
        else
            applySizeLimits();
        // Written before the window is shown, so that the window manager
        // maps it maximized.
        if (m_maximized && !options.popup) {
            m_system->setMaximized(window, true);
            m_maximizedAtMap = true;
        }
    }

    std::unique_ptr<Platform::GLSurface> gl;
    if (!glDisabledByEnvironment())
        gl = m_system->createGLSurface(window);
    const Util::DeletionChecker sizeChecker = lifetimeChecker();
    auto blitter =
        std::make_shared<ImageBlitter>(m_system->createImageSurface(window, true), [this, sizeChecker] {
            if (sizeChecker.wasDeleted())
                return Size{0, 0};
            return Size{toDevice(m_clientRect.width()), toDevice(m_clientRect.height())};
        });
    m_drawContext = std::make_unique<GLDrawContext>(String("%1 Memory DrawContext").arg(m_name),
                                                    std::move(gl), std::move(blitter));
    m_frame->attachHostWindow(m_window, m_drawContext.get());
    registerDropTarget();
    DesktopAccessibility::windowOpened(m_window);
}

void NativeHostWindow::setFrame(std::unique_ptr<Frame> frame) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::setFrame");
    if (!frame)
        frame = std::make_unique<Frame>(*m_canvas, Point{}, m_name + " Frame", Rect(0, 99, 0, 99));
    std::unique_ptr<Frame> previous = std::move(m_frame);
    if (previous) {
        previous->releaseMouseCapture();
        previous->attachHostWindow(0, nullptr);
    }
    m_frame = std::move(frame);
    m_frame->setHostWindow(this);
    if (m_window)
        m_frame->attachHostWindow(m_window, m_drawContext.get());
    // Its windows may still ask for the host window while they go.
    previous.reset();
    if (m_window)
        DesktopAccessibility::frameReplaced(m_window);
}

void NativeHostWindow::dropFrame() {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::dropFrame");
    std::unique_ptr<Frame> previous = std::move(m_frame);
    if (!previous)
        return;
    previous->releaseMouseCapture();
    previous->attachHostWindow(0, nullptr);
}

void NativeHostWindow::destroyNativeWindow() {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::destroyNativeWindow");
    if (m_window)
        releaseNativeWindow(true);
}

void NativeHostWindow::saveGeometryAndRelease() {
    releasing.emit(*this);
    if (m_settings) {
        if (m_geometryPersistence) {
            m_settings->setString(geometryKey("Geometry"), restoredWindowRect().toString());
            m_settings->setBool(geometryKey("Maximized"), m_maximized);
        }
        m_settings->setBool(geometryKey("FullScreen"), false);
    }
    m_tickTimer.reset();
    m_visible = false;
    m_maximized = false;
    m_provisionalNormalRect.reset();
    m_closing = false;
    if (m_frame) {
        m_frame->releaseMouseCapture();
        m_frame->attachHostWindow(0, nullptr);
    }
}

void NativeHostWindow::releaseNativeWindow(bool destroy) {
    if (!m_window)
        return;
    saveGeometryAndRelease();
    const WindowHandle window = m_window;
    m_threadWindows->registry.erase(window);
    auto& order = m_threadWindows->openOrder;
    order.erase(std::remove(order.begin(), order.end(), this), order.end());
    DesktopAccessibility::windowClosed(window);
    if (m_threadWindows->lastPointer == this)
        m_threadWindows->lastPointer = nullptr;
    m_drawContext.reset();
    if (m_dropTargetRegistered) {
        m_dropTargetRegistered = false;
        if (m_dropService)
            m_dropService->revokeDropTarget(window);
    }
    m_window = 0;
    m_geometryPersistence = false;
    if (destroy && m_system) {
        m_system->destroyWindow(window);
        TestAutomation::passNamedValue(String("Destroy"), m_automationName, m_name);
    }
    ApplicationMainWindow::nativeWindowDestroyed(window);
}

String NativeHostWindow::geometryKey(const char* item) const {
    return String("%1/%2.%3").args({String("HostWindowGeometry"), geometryName(), String(item)});
}

// ---- Geometry ----

void NativeHostWindow::syncClientRect() {
    if (!m_window)
        return;
    m_clientRect = Rect(0, clampExtent(m_windowRect.width()) - 1, 0, clampExtent(m_windowRect.height()) - 1);
    const int width = static_cast<int>(m_clientRect.width());
    const int height = static_cast<int>(m_clientRect.height());
    if (m_frame && (m_frame->size().width != width || m_frame->size().height != height))
        m_frame->setFrameRect(Rect(0, width - 1, 0, height - 1));
}

void NativeHostWindow::syncWindowRect(const Rect& area) {
    bool halfMaximized = false;
    bool managed = false;
    if (!m_parent && m_system) {
        // Hidden, the window keeps the placement it was last shown at: a
        // window manager moves a window it lets go (to its frame's corner)
        // and may drop its state (maximized) as it does.
        if (!m_visible)
            return;
        // Under a window manager its state is the truth: the title bar's
        // buttons maximize and restore the window behind the toolkit's
        // back. A minimized window's place is the manager's business.
        if (const auto state = m_system->managedState(m_window)) {
            managed = true;
            const bool granted = state->maximized || state->halfMaximized;
            // Asked for and not yet granted, the window stays maximized as
            // asked: a place the manager gives meanwhile (fluxbox moves the
            // window first) is not the normal one.
            const bool awaited = !granted && m_maximizeAwaitedUntil > 0.0 &&
                                 Util::currentTimeSeconds() < m_maximizeAwaitedUntil;
            if (!awaited) {
                m_maximizeAwaitedUntil = 0.0;
                m_maximized = state->maximized;
                halfMaximized = state->halfMaximized;
            }
            if (state->minimized)
                return;
            // A maximized window's frame is thinner (no borders): it is no
            // guess for a window of the kind at its normal size.
            const auto frame = m_system->frameExtents(m_window);
            if (frame && !m_maximized && !halfMaximized)
                m_threadWindows->lastFrames[frameKind()] =
                    FrameMargins{frame->left, frame->right, frame->top, frame->bottom};
        }
    }
    // Maximized either way, the window is not at its normal placement, nor
    // was a size the manager gave it on the way there.
    const bool normal = !m_maximized && !halfMaximized;
    if (!normal)
        m_provisionalNormalRect.reset();
    if (area.isEmpty()) {
        // The manager's word on the state (a state notice carries no area):
        // still normal, the size it gave before is the window's own.
        if (normal && m_provisionalNormalRect) {
            m_normalRect = *m_provisionalNormalRect;
            m_provisionalNormalRect.reset();
        }
        return;
    }
    // A child keeps its place in the parent; a top-level window's position
    // is the one its manager gave. The size comes in the display's pixels.
    const Rect logical(area.left, area.left + toLogical(area.width()) - 1, area.top,
                       area.top + toLogical(area.height()) - 1);
    if (normal) {
        // A new size that spans the work area is what maximizing gives, and
        // a manager may give it before it sets the state: it waits for the
        // manager's next word on the state.
        const bool resized =
            logical.width() != m_normalRect.width() || logical.height() != m_normalRect.height();
        if (managed && resized && spansWorkArea(logical)) {
            m_provisionalNormalRect = logical;
        } else {
            m_normalRect = logical;
            m_provisionalNormalRect.reset();
        }
    }
    if (logical != m_windowRect) {
        m_windowRect = logical;
        syncClientRect();
    }
    if (m_fitOnRestoreTries > 0 && !m_maximized && !halfMaximized) {
        refitRestored();
    } else if (m_refitWhenFramed && !m_maximized && !halfMaximized) {
        const Rect mapped = m_windowRect;
        refitOnceFramed();
        // Asked to be mapped maximized, the window is framed at its normal
        // size first by a manager that maximizes it only once it is placed
        // (metacity). The fit may reach that manager only once it has
        // maximized the window, and then it restores the window to where it
        // was mapped: that place is fitted again once restored.
        if (m_maximizedAtMap && !m_refitWhenFramed)
            m_fitOnRestore = mapped;
    } else if (m_maximizedAtMap && !m_refitWhenFramed) {
        if (m_maximized || halfMaximized) {
            m_maximizedAtMap = false;
            m_fitOnRestoreTries = kFitOnRestoreTries;
        } else if (m_windowRect != m_fitOnRestore) {
            // Placed elsewhere (as fitted) before it was maximized: the
            // manager restores it there.
            m_maximizedAtMap = false;
        }
    } else if (m_refitWhenFramed && m_system->frameExtents(m_window)) {
        // Framed maximized, the window is where its manager put it, and it
        // restores to the placement it was mapped at, fitted with no frame
        // or another window's. Its own frame is known at its normal size
        // only once it is restored (a maximized one has no borders): the
        // normal placement is fitted then.
        m_refitWhenFramed = false;
        m_maximizedAtMap = false;
        m_fitOnRestore = m_normalRect;
        m_fitOnRestoreTries = kFitOnRestoreTries;
    }
}

void NativeHostWindow::refitRestored() {
    // The normal placement the manager restores to, not whatever place the
    // restore passes through (fluxbox drops the state first, then gives the
    // height back before the width): fitted with the frame as it is now,
    // and again as long as the manager's frame changes under it, a few
    // times at most, so that no manager is fought.
    const Rect fitted = fittedToWorkArea(m_fitOnRestore);
    if (fitted == m_windowRect) {
        m_fitOnRestoreTries = 0;
        return;
    }
    --m_fitOnRestoreTries;
    setWindowRect(fitted);
}

void NativeHostWindow::refitOnceFramed() {
    if (!m_system->frameExtents(m_window))
        return;
    m_refitWhenFramed = false;
    // The minimum gives way to the frame too: the manager keeps to it.
    applySizeLimits();
    const Rect fitted = fittedToWorkArea(m_windowRect);
    if (fitted == m_windowRect)
        return;
    // A window of a fixed size told the manager that size as its least and
    // its most: the fitted one replaces it, or the manager keeps the old.
    if (!m_style[2]) {
        const int width = toDevice(fitted.width());
        const int height = toDevice(fitted.height());
        m_system->setSizeLimits(m_window, width, height, width, height);
    }
    setWindowRect(fitted);
}

bool NativeHostWindow::spansWorkArea(const Rect& rect) const {
    const int width = toDevice(rect.width());
    const int height = toDevice(rect.height());
    const Platform::ScreenRect area =
        Platform::workAreaHolding(*m_system, Platform::ScreenRect{rect.left, rect.top, width, height});
    if (area.width <= 0 || area.height <= 0)
        return false;
    // Within a frame's thickness of it: a manager may take the borders off
    // a window it maximizes before it sizes it (fluxbox does), and the
    // frame read now is the thinner one.
    const FrameMargins margins = frameMargins();
    return std::int64_t(width) + 2 * (std::int64_t(margins.left) + margins.right) >= area.width ||
           std::int64_t(height) + 2 * (std::int64_t(margins.top) + margins.bottom) >= area.height;
}

Rect NativeHostWindow::restoredWindowRect() const {
    if (!m_window)
        return Rect();
    return m_provisionalNormalRect.value_or(m_normalRect);
}

HostWindow::FrameMargins NativeHostWindow::frameMargins() const {
    // Only a top-level window that is no popup gets a frame.
    if (m_parent || m_style[0] || m_popup || !m_system)
        return {};
    if (m_window) {
        if (const auto frame = m_system->frameExtents(m_window))
            return FrameMargins{frame->left, frame->right, frame->top, frame->bottom};
    }
    // Never another kind's: a box's frame would fit a main window short.
    const auto known = m_threadWindows->lastFrames.find(frameKind());
    return known != m_threadWindows->lastFrames.end() ? known->second : FrameMargins{};
}

int NativeHostWindow::frameKind() const {
    // The style flags a manager frames by: [7] a dialog, [1] a tool window,
    // [2] a size the user may change.
    return (m_style[7] ? 1 : 0) | (m_style[1] ? 2 : 0) | (m_style[2] ? 0 : 4);
}

void NativeHostWindow::setWindowRect(const Rect& requested) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::setWindowRect");
    // The host or a widget may ask for any rectangle; the window system's
    // coordinates and every sum of them here stay in range.
    const Rect rect = clampRect(requested);
    if (!m_window || rect.isEmpty() || rect == m_windowRect)
        return;
    m_windowRect = rect;
    if (!m_maximized) {
        m_normalRect = rect;
        m_provisionalNormalRect.reset();
    }
    m_system->moveResize(m_window, rect.left, rect.top, toDevice(rect.width()), toDevice(rect.height()));
    syncClientRect();
}

void NativeHostWindow::setMinimumClientSize(checked_value<int> width, checked_value<int> height) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::setMinimumClientSize");
    m_minWidth = width;
    m_minHeight = height;
    applySizeLimits();
}

void NativeHostWindow::setMaximumClientSize(checked_value<int> width, checked_value<int> height) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::setMaximumClientSize");
    m_maxWidth = width;
    m_maxHeight = height;
    applySizeLimits();
}

std::pair<checked_value<int>, checked_value<int>> NativeHostWindow::usableMinimum() const {
    checked_value<int> width = m_minWidth;
    checked_value<int> height = m_minHeight;
    if (!m_fitToWorkArea || (!width.valid && !height.valid))
        return {width, height};
    // What is left of the minimum once it is fitted, at the window's place.
    const int wide = width.valid ? std::max(width.value, 1) : 1;
    const int high = height.valid ? std::max(height.value, 1) : 1;
    const Rect fitted = fittedToWorkArea(
        Rect(m_windowRect.left, m_windowRect.left + wide - 1, m_windowRect.top, m_windowRect.top + high - 1));
    if (width.valid)
        width.value = std::min(width.value, clampExtent(fitted.width()));
    if (height.valid)
        height.value = std::min(height.value, clampExtent(fitted.height()));
    return {width, height};
}

void NativeHostWindow::clampToSizeLimits(int& width, int& height) const {
    const auto [minWidth, minHeight] = usableMinimum();
    if (minWidth.valid)
        width = std::max(width, minWidth.value);
    if (minHeight.valid)
        height = std::max(height, minHeight.value);
    if (m_maxWidth.valid)
        width = std::min(width, m_maxWidth.value);
    if (m_maxHeight.valid)
        height = std::min(height, m_maxHeight.value);
}

void NativeHostWindow::applySizeLimits() {
    if (!m_window || m_parent)
        return;
    if (m_style[2]) {
        const auto device = [this](const checked_value<int>& limit) {
            return limit.valid ? toDevice(limit.value) : -1;
        };
        const auto [minWidth, minHeight] = usableMinimum();
        m_system->setSizeLimits(m_window, device(minWidth), device(minHeight), device(m_maxWidth),
                                device(m_maxHeight));
    }
    if (!m_minWidth.valid && !m_minHeight.valid)
        return;
    // The window's own rectangle (outer and client are one here): while the
    // native window is being made, the client rectangle is still the old one.
    int width = static_cast<int>(m_windowRect.width());
    int height = static_cast<int>(m_windowRect.height());
    const int oldWidth = width;
    const int oldHeight = height;
    clampToSizeLimits(width, height);
    if (width != oldWidth || height != oldHeight)
        setWindowRect(Rect(m_windowRect.left, m_windowRect.left + clampExtent(width) - 1, m_windowRect.top,
                           m_windowRect.top + clampExtent(height) - 1));
}

int NativeHostWindow::toDevice(std::int64_t extent) const {
    if (m_scale == 1.0f)
        return clampExtent(std::max<std::int64_t>(extent, 1));
    return clampExtent(std::max<std::int64_t>(std::llround(static_cast<double>(extent) * m_scale), 1));
}

int NativeHostWindow::toLogical(std::int64_t extent) const {
    if (m_scale == 1.0f)
        return clampExtent(std::max<std::int64_t>(extent, 1));
    return clampExtent(std::max<std::int64_t>(std::llround(static_cast<double>(extent) / m_scale), 1));
}

void NativeHostWindow::setResizable(bool on, bool force) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::setResizable");
    if (static_cast<bool>(m_style[2]) == on && !force)
        return;
    m_style[2] = on ? 1 : 0;
    if (!m_window || m_parent || m_style[0])
        return;
    if (on) {
        // The limits the owner set, or none.
        applySizeLimits();
    } else {
        const int width = toDevice(m_windowRect.width());
        const int height = toDevice(m_windowRect.height());
        m_system->setSizeLimits(m_window, width, height, width, height);
    }
    syncClientRect();
}

void NativeHostWindow::setMaximized(bool on) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::setMaximized");
    if (m_maximized == on)
        return;
    m_maximized = on;
    // A manager answers within moments; a second is generous.
    constexpr double kMaximizeAnswerSeconds = 1.0;
    const bool asked = m_window && !m_parent && !m_style[0];
    m_maximizeAwaitedUntil = on && asked ? Util::currentTimeSeconds() + kMaximizeAnswerSeconds : 0.0;
    if (asked)
        m_system->setMaximized(m_window, on);
}

void NativeHostWindow::minimize() {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::minimize");
    if (m_window && !m_parent)
        m_system->minimize(m_window);
}

void NativeHostWindow::restore() {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::restore");
    if (!m_window || m_parent)
        return;
    // Out of the maximized state too, unless the window is to stay in it.
    if (!m_style[0])
        m_system->setMaximized(m_window, m_maximized);
    m_system->restore(m_window);
}

void NativeHostWindow::sendToBack(bool showFirst, bool activate) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::sendToBack");
    if (showFirst)
        show(activate);
    if (m_window)
        m_system->lower(m_window);
}

bool NativeHostWindow::isActive() const {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::isActive");
    if (!m_window || !m_system)
        return false;
    const Platform::WindowId active = m_system->activeWindow();
    if (!active)
        return false;
    // Up from this window: a host's window that holds it counts.
    Platform::WindowId window = m_window;
    for (int depth = 0; window && depth < 64; ++depth) {
        if (window == active)
            return true;
        window = m_system->parentOf(window);
    }
    return false;
}

Rect NativeHostWindow::outerWindowRect() const {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::outerWindowRect");
    if (!m_window || !m_system)
        return Rect();
    const Platform::WindowId top = m_system->topLevelOf(m_window);
    Platform::WindowId outer = m_window;
    for (int depth = 0; outer != top && depth < 64; ++depth) {
        const Platform::WindowId parent = m_system->parentOf(outer);
        if (!parent || parent == top)
            break;
        outer = parent;
    }
    auto place = m_system->screenRect(outer);
    if (!place || place->width <= 0 || place->height <= 0)
        return m_windowRect;
    if (outer == m_window && !m_parent) {
        // The title bar and borders belong to the top-level window's outer
        // rectangle, as they do where the window draws its own.
        if (const auto frame = m_system->frameExtents(m_window)) {
            place->x -= frame->left;
            place->y -= frame->top;
            place->width += frame->left + frame->right;
            place->height += frame->top + frame->bottom;
        }
    }
    return clampRect(Rect(place->x, place->x + place->width - 1, place->y, place->y + place->height - 1));
}

Point NativeHostWindow::topLevelClientOrigin() const {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::topLevelClientOrigin");
    if (!m_window || !m_system)
        return Point{};
    Platform::WindowId top = m_system->topLevelOf(m_window);
    if (!top)
        top = m_window;
    const auto place = m_system->screenRect(top);
    return place ? Point{place->x, place->y} : Point{};
}

checked_value<std::uint32_t> NativeHostWindow::refreshRate() const {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::refreshRate");
    if (!m_window || !m_system)
        return {};
    const auto rate = m_system->refreshRate(m_window);
    return rate ? checked_value<std::uint32_t>(*rate) : checked_value<std::uint32_t>();
}

bool NativeHostWindow::isEmbedded() const {
    return m_parent != 0 && !fromNativeWindow(m_parent);
}

bool NativeHostWindow::isUnderCursor() const {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::isUnderCursor");
    if (!m_window || !m_system)
        return false;
    const auto pointer = m_system->pointerPosition();
    return pointer && m_system->windowAt(pointer->first, pointer->second) == m_window;
}

// ---- Showing, title, stacking ----

void NativeHostWindow::show(bool activate) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::show");
    if (!m_window || m_visible)
        return;
    if (!m_parent && !m_style[0]) {
        // A window manager that let the hidden window go may have moved it
        // (to where its frame's corner was) and dropped its state: it comes
        // back where and as it was last shown.
        const Rect& place = m_maximized ? m_normalRect : m_windowRect;
        const auto now = m_system->screenRect(m_window);
        if (now && !place.isEmpty() && (now->x != place.left || now->y != place.top))
            m_system->moveResize(m_window, place.left, place.top, toDevice(place.width()),
                                 toDevice(place.height()));
        if (m_maximized)
            m_system->setMaximized(m_window, true);
    }
    m_system->showWindow(m_window, activate);
    m_visible = true;
    TestAutomation::passNamedValue(String("Show"), m_automationName, m_name);
}

void NativeHostWindow::hide() {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::hide");
    if (!m_window || !m_visible)
        return;
    if (m_frame)
        m_frame->releaseMouseCapture();
    m_system->hideWindow(m_window);
    m_visible = false;
    TestAutomation::passNamedValue(String("Hide"), m_automationName, m_name);
}

void NativeHostWindow::bringToFront(bool showFirst, bool activate) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::bringToFront");
    if (showFirst)
        show(activate);
    if (m_window)
        m_system->raise(m_window);
}

String NativeHostWindow::title() const {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::title");
    if (!m_window)
        return String();
    const std::string text = m_system->title(m_window);
    return text.empty() ? String() : String(text);
}

void NativeHostWindow::setTitle(const String& title, bool modified) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::setTitle");
    if (m_window) {
        m_system->setTitle(m_window, (modified ? title + "*" : title).toStdString());
        DesktopAccessibility::windowRenamed(m_window);
    }
}

void NativeHostWindow::setAlwaysOnTop(bool on) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::setAlwaysOnTop");
    m_style[6] = on ? 1 : 0;
    if (m_window)
        m_system->setAlwaysOnTop(m_window, on);
}

HostWindowDropTarget& NativeHostWindow::ensureDropTarget() {
    if (!m_dropTarget) {
        m_dropTarget = std::make_unique<HostWindowDropTarget>(*this);
        registerDropTarget();
    }
    return *m_dropTarget;
}

void NativeHostWindow::registerDropTarget() {
    if (!m_dropTarget || !m_window || m_dropTargetRegistered)
        return;
    if (!m_dropService)
        m_dropService = Platform::DragAndDrop::forCurrentThread();
    if (m_dropService)
        m_dropTargetRegistered = m_dropService->registerDropTarget(m_window, m_dropTarget.get());
}

void NativeHostWindow::acceptFileDrops() {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::acceptFileDrops");
    m_acceptFileDrops = true;
    ensureDropTarget().addFormat("FilePaths");
}

void NativeHostWindow::setAcceptedDropFormats(const std::set<String>& formats) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::setAcceptedDropFormats");
    HostWindowDropTarget& target = ensureDropTarget();
    target.clearFormats();
    for (const String& name : formats)
        target.addFormat(name);
    if (m_acceptFileDrops)
        target.addFormat("FilePaths");
}

Point NativeHostWindow::clientOriginOnScreen() const {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::clientOriginOnScreen");
    if (m_system && m_window) {
        if (const auto screen = m_system->screenRect(m_window))
            return Point{screen->x, screen->y};
    }
    return Point{};
}

void NativeHostWindow::startDrag(const DragPayload& payload) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::startDrag");
    HostWindowDropSource(this).dragPayload(payload);
}

void NativeHostWindow::dragFilePath(const String& path) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::dragFilePath");
    HostWindowDropSource(this).dragFilePath(path);
}

void NativeHostWindow::raise() {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::raise");
    bringToFront(true, true);
    if (!m_popup || !m_window || !m_system)
        return;
    m_system->setFocus(m_window);
    m_system->grabPointer(m_window);
    // Keys reach the popup whatever the window manager does with the focus;
    // the grab ends when the popup is hidden.
    m_system->grabKeyboard(m_window);
}

void NativeHostWindow::requestClose() {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::requestClose");
    if (m_window && !m_closing) {
        m_closing = true;
        postMessage(WM_CLOSE, 0, 0);
    }
}

// ---- Ticks, forwarding, extra handlers ----

void NativeHostWindow::startTick(std::uint32_t intervalMs) {
    startTick(intervalMs, SimpleTimerServices{});
}

void NativeHostWindow::startTick(std::uint32_t intervalMs, const SimpleTimerServices& services) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::startTick");
    if (!m_frame)
        return;
    if (m_tickTimer) {
        tickWanted();
        return;
    }
    m_tickTimer =
        std::make_unique<SimpleTimer>([this] { runTick(); }, intervalMs, false, m_ownerToken,
                                      SimpleTimer::TimerQueueTicks, checked_value<unsigned int>(), services);
}

void NativeHostWindow::runTick() {
    if (m_inTick)
        return;
    const Util::DeletionChecker checker = lifetimeChecker();
    m_inTick = true;
    m_tickWokenDuringTick = false;
    const bool callbackWantsMore = m_tickCallback && m_tickCallback(m_tickUserData);
    if (checker.wasDeleted())
        return;
    m_canvas->onTick();
    if (checker.wasDeleted())
        return;
    m_inTick = false;
    if (callbackWantsMore || m_tickWokenDuringTick || m_canvas->needsTick() || !m_tickTimer)
        return;
    // Suspended inside its own callback: the timer drops what the timer
    // queue posted meanwhile, so no tick comes until tickWanted.
    m_tickTimer->suspend();
}

void NativeHostWindow::tickWanted() {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::tickWanted");
    if (!m_tickTimer || !m_lifetime)
        return;
    if (m_inTick) {
        m_tickWokenDuringTick = true;
        return;
    }
    // Only a suspended timer: resuming a running one would start its
    // interval again, and steady input would then hold the tick off.
    if (m_tickTimer->isSuspended())
        m_tickTimer->resume();
}

void NativeHostWindow::dirtyRectAdded(const Rect&) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::dirtyRectAdded");
    m_canvas->wakeTick();
}

void NativeHostWindow::setTickCallback(TickCallback callback, void* userData) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::setTickCallback");
    m_tickCallback = callback;
    m_tickUserData = userData;
    // A new callback gets its first tick (a new editor in a kept window).
    if (callback)
        tickWanted();
}

void NativeHostWindow::setKeyForwarding(std::int32_t parentHops, bool postInsteadOfSend) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::setKeyForwarding");
    m_forwardHops = parentHops;
    m_postInsteadOfSend = postInsteadOfSend;
}

void NativeHostWindow::setKeyboardHandlers(KeyboardMessageHandler* pre, KeyboardMessageHandler* post) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::setKeyboardHandlers");
    m_preHandler = pre;
    m_postHandler = post;
}

void NativeHostWindow::setMessageHandler(ExtraHandler handler, std::vector<std::uint32_t> messageIds) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::setMessageHandler");
    m_extraHandler = std::move(handler);
    m_extraMessageIds = std::move(messageIds);
}

// ---- Messages ----

bool NativeHostWindow::postMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    return m_window && m_loop->post(m_target, message, wParam, lParam);
}

void NativeHostWindow::requestCanvasUpdate() {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::requestCanvasUpdate");
    if (!m_window)
        return;
    const std::uint64_t now = m_loop->nowMs();
    if (m_updatePending && now - m_updatePostedMs < kCanvasUpdateRepostMs)
        return;
    m_updatePostedMs = now;
    m_updatePending = postMessage(canvasUpdateMessage(), 0, 0);
}

void NativeHostWindow::forgetCanvasUpdateRequest() {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::forgetCanvasUpdateRequest");
    m_updatePending = false;
    m_updatePostedMs = 0;
}

void NativeHostWindow::releaseHeldInput() {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::releaseHeldInput");
    m_holdingInput = false;
    if (!m_heldInput.empty() && !postMessage(replayHeldInputMessage(), 0, 0))
        m_heldInput.clear();
}

void NativeHostWindow::replayHeldInput() {
    const std::vector<WindowMessage> held = std::exchange(m_heldInput, {});
    const Util::DeletionChecker checker = lifetimeChecker();
    for (const WindowMessage& message : held) {
        if (checker.wasDeleted())
            return;
        deliver(message);
    }
}

void NativeHostWindow::onEvent(const Platform::WindowEvent& event) {
    // The window manager's close button is input: a window that a modal
    // box has disabled stays, as the box expects its owner to.
    if (event.type == Platform::WindowEvent::CloseRequest && !m_enabled)
        return;
    const Util::DeletionChecker checker = lifetimeChecker();
    for (const WindowMessage& message : m_translator.translate(event)) {
        if (checker.wasDeleted())
            return;
        deliver(message);
    }
}

NativeHostWindow::InputObserver NativeHostWindow::setInputObserver(InputObserver observer) {
    InputObserver previous = std::move(inputObserver());
    inputObserver() = std::move(observer);
    return previous;
}

std::intptr_t NativeHostWindow::deliver(const WindowMessage& message) {
    m_uiThread.requireUiThread("UI::Native::NativeHostWindow::deliver");
    // Whatever reaches the window may give the tick work (a key that shows
    // the focus display, a map that turns design mode on).
    m_canvas->wakeTick();
    if (inputObserver()) {
        const Util::DeletionChecker checker = lifetimeChecker();
        const InputObserver observer = inputObserver();
        observer(*this, message);
        if (checker.wasDeleted())
            return 0;
    }
    MessageResult result;
    {
        LockBracket bracket(m_ownerToken, LockBracket::Wait::Block);
        if (m_frame)
            result = windowProc(message);
        else
            result.value = defaultProc(message);
    }
    if (!result.forward)
        return result.value;
    // Outside the lock: the receiving window runs its own bracket.
    NativeHostWindow* target = fromNativeWindow(result.target);
    if (!target || target == this)
        return 0;
    if (m_postInsteadOfSend)
        return target->postMessage(result.message.message, result.message.wParam, result.message.lParam) ? 1
                                                                                                         : 0;
    return target->deliver(result.message);
}

std::intptr_t NativeHostWindow::defaultProc(const WindowMessage& message) {
    if (message.message == WM_CLOSE) {
        // What the system does with an unvetoed close: the window goes.
        releaseNativeWindow(true);
        return 0;
    }
    for (std::uint32_t id : m_extraMessageIds) {
        if (id == message.message && m_extraHandler)
            return m_extraHandler(message.wParam, message.lParam);
    }
    return 0;
}

MessageResult NativeHostWindow::windowProc(const WindowMessage& message) {
    MessageResult result;
    const std::uint32_t id = message.message;
    if (id == canvasUpdateMessage()) {
        m_updatePending = false;
        m_updatePostedMs = 0;
        if (m_frame)
            m_frame->paint(true);
        return result;
    }
    if (id == syncAccessibilityMessage()) {
        if (m_frame)
            m_frame->syncAccessibility();
        return result;
    }
    const bool input = (id >= WM_KEYDOWN && id <= WM_SYSCHAR) || (id >= WM_MOUSEMOVE && id <= WM_MOUSEHWHEEL);
    if (input && m_holdingInput) {
        m_heldInput.push_back(message);
        return result;
    }
    if (input && (!m_enabled || (m_pointerMovesOnly && id != WM_MOUSEMOVE)))
        return result;
    switch (id) {
    case WM_DESTROY:
        // The native window is gone already (a parent took it along).
        releaseNativeWindow(false);
        return result;
    case WM_MOVE:
    case WM_SIZE:
        syncWindowRect(message.area);
        return result;
    case WM_SHOWWINDOW:
        m_visible = message.wParam != 0;
        if (!m_visible && m_frame)
            m_frame->releaseMouseCapture();
        if (m_visible)
            mapped.emit();
        return result;
    case WM_ACTIVATE:
        onActivation((message.wParam & 0xFFFF) != WA_INACTIVE);
        return result;
    case WM_SETFOCUS:
        if (m_frame)
            m_frame->onHostFocusGained();
        // A top-level window is active while it has the keyboard focus.
        if (!m_parent)
            onActivation(true);
        return result;
    case WM_KILLFOCUS: {
        const Util::DeletionChecker checker = lifetimeChecker();
        if (m_frame)
            m_frame->onHostFocusLost();
        if (!m_parent && !checker.wasDeleted())
            onActivation(false);
        if (!checker.wasDeleted())
            focusLost.emit(message.wParam == kFocusStaysInTopLevel);
        if (m_popup && !checker.wasDeleted())
            popupDismissed.emit();
        return result;
    }
    case WM_PAINT:
        paint(message.area);
        return result;
    case WM_CLOSE: {
        m_closeVetoed = false;
        const Util::DeletionChecker checker = lifetimeChecker();
        closeRequested.emit();
        if (checker.wasDeleted())
            return result;
        if (m_closeVetoed) {
            m_closing = false;
            return result;
        }
        m_closing = true;
        closing.emit(*this);
        if (checker.wasDeleted())
            return result;
        result.value = defaultProc(message);
        return result;
    }
    case WM_ERASEBKGND:
        result.value = 1;
        return result;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        return handleKey(message);
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
        return handleMouse(message);
    case WM_EXITSIZEMOVE:
        moveSizeEnded.emit();
        return result;
    case WM_MOUSELEAVE:
        if (m_mouseTracking) {
            m_mouseTracking = false;
            if (m_frame)
                m_frame->onMouseLeftHost();
        }
        return result;
    default:
        result.value = defaultProc(message);
        return result;
    }
}

void NativeHostWindow::onActivation(bool active) {
    DesktopAccessibility::windowActivated(m_window, active);
    const Util::DeletionChecker checker = lifetimeChecker();
    bool& emitting = active ? m_inActivated : m_inDeactivated;
    if (!emitting) {
        emitting = true;
        (active ? activated : deactivated).emit();
        if (checker.wasDeleted())
            return;
        emitting = false;
    }
    // What the windows draw for the other state (focus marks, colours of
    // an inactive window) is drawn again, everywhere.
    if (m_frame)
        m_frame->invalidate(m_frame->rect(), true);
}

MessageResult NativeHostWindow::handleKey(const WindowMessage& message) {
    MessageResult result;
    const std::uint32_t id = message.message;
    const std::int32_t kind = (id == WM_KEYDOWN || id == WM_SYSKEYDOWN) ? 0 : (id == WM_CHAR ? 2 : 1);
    std::uint32_t key = static_cast<std::uint32_t>(message.wParam);
    if (key == VK_RETURN && (static_cast<std::uint32_t>(message.lParam) & kExtendedKeyBit) && kind != 2)
        key = kKeypadEnterKey;
    const std::uint8_t modifiers = keyModifiers(message.state);
    const bool repeat = (static_cast<std::uint32_t>(message.lParam) & kPreviousStateBit) != 0 && kind == 0;
    // A character arrives as its code point; a key as its virtual key's
    // low byte.
    const std::uint32_t character = kind == 2 ? key : (key & 0xFF);
    const bool tabKeyDown = kind == 0 && key == VK_TAB;
    const bool tabCharacter = kind == 2 && key == 9;

    if (t_swallowTabCharacter && tabCharacter) {
        t_swallowTabCharacter = false;
        return result;
    }
    const Util::DeletionChecker checker = lifetimeChecker();
    bool forward = false;
    if (m_preHandler && m_preHandler->handleKeyboardMessage(
                            0, kind, key, static_cast<std::uint8_t>(character), modifiers, repeat, forward)) {
        t_swallowTabCharacter = tabKeyDown;
        return result;
    }
    if (!forward) {
        if (m_frame && m_frame->handleKeyEvent(kind, key, character, modifiers, repeat)) {
            if (!checker.wasDeleted())
                t_swallowTabCharacter = tabKeyDown;
            return result;
        }
        if (checker.wasDeleted())
            return result;
        if (m_postHandler &&
            m_postHandler->handleKeyboardMessage(1, kind, key, static_cast<std::uint8_t>(character),
                                                 modifiers, repeat, forward)) {
            t_swallowTabCharacter = tabKeyDown;
            return result;
        }
        if (!forward && m_forwardTarget) {
            result.forward = true;
            result.target = m_forwardTarget;
            result.message = message;
            return result;
        }
    }
    // Up the parents as many levels as asked; only a host window of this
    // thread can take a key message.
    WindowHandle window = m_window;
    for (std::int32_t hop = 0; hop < m_forwardHops && window; ++hop)
        window = m_system ? static_cast<WindowHandle>(m_system->parentOf(window)) : 0;
    if (window && window != m_window && fromNativeWindow(window)) {
        result.forward = true;
        result.target = window;
        result.message = message;
    }
    return result;
}

MessageResult NativeHostWindow::handleMouse(const WindowMessage& message) {
    MessageResult result;
    const std::uint32_t id = message.message;
    Point device{pointX(message.lParam), pointY(message.lParam)};
    if (id == WM_MOUSEWHEEL && m_system) {
        // The wheel's position is on the screen.
        if (const auto screen = m_system->screenRect(m_window))
            device = Point{device.x - screen->x, device.y - screen->y};
    }
    const Point point = screenToFrame(device, Point{}, m_scale);
    if (m_popup && (id == WM_LBUTTONDOWN || id == WM_RBUTTONDOWN || id == WM_MBUTTONDOWN) &&
        !m_clientRect.contains(point)) {
        // The grab brings presses anywhere on the screen here.
        popupDismissed.emit();
        return result;
    }
    std::int32_t kind = 6;
    switch (id) {
    case WM_LBUTTONDOWN:
        kind = 0;
        break;
    case WM_LBUTTONUP:
        kind = 1;
        break;
    case WM_LBUTTONDBLCLK:
        kind = 2;
        break;
    case WM_RBUTTONDOWN:
        kind = 3;
        break;
    case WM_RBUTTONUP:
        kind = 4;
        break;
    case WM_RBUTTONDBLCLK:
        kind = 5;
        break;
    case WM_MOUSEWHEEL:
        kind = 7;
        break;
    default:
        break;
    }
    lastPointerWindow() = this;
    if (kind == 6 && !m_mouseTracking) {
        m_mouseTracking = true;
        if (m_frame)
            m_frame->onMouseEnteredHost();
    }
    const std::uint32_t keys = static_cast<std::uint32_t>(message.wParam);
    std::uint32_t flags = 0;
    if (keys & MK_LBUTTON)
        flags |= 0x01;
    if (keys & MK_MBUTTON)
        flags |= 0x02;
    if (keys & MK_RBUTTON)
        flags |= 0x04;
    if (keys & MK_CONTROL)
        flags |= 0x08;
    if (keys & MK_SHIFT)
        flags |= 0x10;
    if (message.state & Platform::AltDown)
        flags |= 0x40;
    const auto wheel = static_cast<std::int16_t>((static_cast<std::uint32_t>(message.wParam) >> 16) & 0xFFFF);
    constexpr std::uint32_t kCtrlAlt = 0x08 | 0x40;
    if (m_forwardToRoot && (kind == 0 || kind == 2) && (flags & kCtrlAlt) == kCtrlAlt &&
        forwardPressToRoot(device, message.state))
        return result;
    if (m_frame && m_frame->handleMouseEvent(kind, point, flags, id == WM_MOUSEWHEEL ? wheel : 0))
        return result;
    result.value = defaultProc(message);
    return result;
}

bool NativeHostWindow::forwardPressToRoot(Point point, std::uint32_t state) {
    if (!m_system || !m_window)
        return false;
    const Platform::WindowId root = m_system->topLevelOf(m_window);
    // A top-level window of its own would only hear the press again.
    if (!root || root == m_window)
        return false;
    const auto here = m_system->screenRect(m_window);
    const auto there = m_system->screenRect(root);
    if (!here || !there)
        return false;
    return m_system->sendLeftButtonPress(root, point.x + here->x - there->x, point.y + here->y - there->y,
                                         state);
}

void NativeHostWindow::paint(const Rect& area) {
    if (!m_frame || !m_drawContext || !m_window || area.isEmpty())
        return;
    // The paint area reaches one row and column past what was exposed: cut
    // to the frame and the window before anything is presented.
    const Rect frameArea(0, m_frame->size().width - 1, 0, m_frame->size().height - 1);
    const Rect clipped = area.scaled(1.0f / scaleFactor()).intersected(frameArea).intersected(m_clientRect);
    if (clipped.isEmpty())
        return;
    m_drawContext->resize(m_frame->size(), scaleFactor());
    m_drawContext->present({clipped}, m_window, 0);
}

// ---- The thread's host windows ----

NativeHostWindow* NativeHostWindow::fromNativeWindow(WindowHandle window) {
    const auto found = registry().find(window);
    return found == registry().end() ? nullptr : found->second;
}

std::vector<NativeHostWindow*> NativeHostWindow::openWindows() {
    return openOrder();
}

NativeHostWindow* NativeHostWindow::pointerWindow() {
    return lastPointerWindow();
}

} // namespace UI::Native
