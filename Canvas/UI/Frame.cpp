/*
 * Connects a tree of windows to its native window and canvas: it converts coordinates, routes
 * mouse and drag events, tracks hover and capture, and keeps the stacking order. Mouse points
 * arrive in client coordinates, lose the frame's origin and go to the capture window or else to
 * the windows under the point. Handlers may delete windows, or the frame itself, so the code uses
 * deletion checkers, copied lists and a removal count. A departing window must pass through
 * windowRemoved, which clears the frame's pointers to it.
 */
#include "Canvas/UI/Frame.h"

#include "Canvas/UI/AccessibilityServerRoot.h"
#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/CommandInvocation.h"
#include "Canvas/UI/CursorWindowVisitor.h"
#include "Canvas/UI/DesignAidLink.h"
#include "Canvas/UI/FrameDesign.h"
#include "Canvas/UI/DragInfo.h"
#include "Canvas/UI/FocusIndicator.h"
#include "Canvas/UI/FunctionWindowVisitor.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/PixelGeometry.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/TestAutomation.h"
#include "Canvas/UI/Window.h"
#include "Canvas/UI/WindowAnimator.h"

#include "kvbase/util/DeletionChecker.h"
#include "kvbase/util/UiThreadCheck.h"

#include <algorithm>
#include <cstdint>

namespace UI {

namespace {

Point minus(Point a, Point b) {
    return Point{a.x - b.x, a.y - b.y};
}

// A null candidate is in no subtree, so pointers that may be unset can be passed directly.
bool isInSubtree(const Window* candidate, const Window* root) {
    return candidate && root->isAncestorOf(candidate, true);
}

} // namespace

Frame::Frame(Canvas& canvas, Point origin, const String& name, const Rect& rect)
    : Object("Frame")
    , m_canvas(&canvas)
    , m_size{static_cast<int>(rect.width()), static_cast<int>(rect.height())}
    , m_origin(origin)
    , m_descriptiveName(name)
    , m_rect(rect) {
    canvas.requireUiThread("UI::Frame::Frame");
    canvas.registerFrame(this);
    canvas.addDefaultFonts();
    m_design = CanvasServices::current().makeDesign(*this);
    m_animations = CanvasServices::current().makeWindowAnimator(*this);
    if (FocusIndicator* indicator = canvas.widgetCreators().createFocusIndicator(*this, nullptr)) {
        // The creator may return nothing, so later uses test this pointer. windowRemoved clears it
        // when the indicator goes.
        m_focusIndicator = indicator;
        indicator->hide();
    }
    // A new frame starts wholly dirty.
    m_dirtyRects.push_back(m_rect);
}

Frame::~Frame() {
    // May run on another thread: a host deletes the instance there once the
    // canvas's thread has ended.
    [[maybe_unused]] const Util::UiThreadCheck::Teardown teardown{};
    if (!m_destroying) {
        // From here on addTopLevelWindow and restacking return at once, drop formats are no longer
        // sent to the host, and eraseFromTopLevelWindows empties slots instead of closing them up.
        m_destroying = true;
        if (m_accessibilityRoot)
            m_accessibilityRoot->detach();
        dropCapture();
        // By index, re-reading the size; windows being deleted null their
        // own slot.
        for (std::size_t i = 0; i < m_topLevelWindows.size(); ++i) {
            // With three windows, deleting the one at index 0 leaves a null there and index 1
            // still names the second. Windows that do not want deletion with their parent are left
            // alive.
            Window* window = m_topLevelWindows[i];
            if (window && window->deleteWithParent())
                delete window;
        }
        // Comes after the deletions because windowRemoved still calls the canvas for the windows
        // that go.
        m_canvas->unregisterFrame(this);
        if (const std::shared_ptr<DesignAidLink>& aid = m_canvas->existingDesignAid())
            aid->forgetFrame(this);
    }
}

// Index 0 is the rearmost window. The result is null past the end and for a slot emptied during
// destruction.
Window* Frame::topWindowAt(std::uint32_t index) const {
    m_canvas->requireUiThread("UI::Frame::topWindowAt");
    return index < m_topLevelWindows.size() ? m_topLevelWindows[index] : nullptr;
}

// Searches from back to front and does not descend into children; of two windows with the same
// name the rearmost is returned.
Window* Frame::findTopLevelWindow(const String& name) const {
    m_canvas->requireUiThread("UI::Frame::findTopLevelWindow");
    for (Window* window : m_topLevelWindows) {
        if (window && window->getName() == name)
            return window;
    }
    return nullptr;
}

// Without a native window, a cursor position or a client origin the result is 0,0, the same value
// as for a cursor at the rectangle's corner.
Point Frame::cursorPosition() const {
    m_canvas->requireUiThread("UI::Frame::cursorPosition");
    if (!m_nativeWindow)
        return Point{};
    const checked_value<Point> screen = Native::PlatformSupport::current().cursorScreenPosition();
    if (!screen.valid)
        return Point{};
    const checked_value<Point> client = clientOrigin();
    if (!client.valid)
        return Point{};
    const Point point = screenToFrame(screen.value, client.value);
    return Point{point.x - m_rect.left, point.y - m_rect.top};
}

Point Frame::clientScreenPosition() const {
    m_canvas->requireUiThread("UI::Frame::clientScreenPosition");
    if (!m_nativeWindow)
        return Point{};
    const checked_value<Point> client = clientOrigin();
    // Converts frame point 0,0, so the frame's origin within the client area is included.
    return client.valid ? frameToScreen(Point{}, client.value) : Point{};
}

Point Frame::frameToScreen(Point framePoint) const {
    m_canvas->requireUiThread("UI::Frame::frameToScreen");
    return frameToScreen(framePoint, clientOrigin().valueOr(Point{}));
}

Rect Frame::frameToScreen(const Rect& frameRect) const {
    m_canvas->requireUiThread("UI::Frame::frameToScreen");
    // Read once for both corners, so that a native window moving between two queries cannot
    // stretch the rectangle.
    const Point client = clientOrigin().valueOr(Point{});
    const Point topLeft = frameToScreen(Point{frameRect.left, frameRect.top}, client);
    // An empty rectangle covers nothing: it only moves.
    if (frameRect.isEmpty())
        return Rect(topLeft.x, saturatedInt(topLeft.x + frameRect.width() - 1), topLeft.y,
                    saturatedInt(topLeft.y + frameRect.height() - 1));
    // The pixel after the last one begins where the rectangle's span ends.
    const Point end = frameToScreen(Point{saturatedInt(std::int64_t(frameRect.right) + 1),
                                          saturatedInt(std::int64_t(frameRect.bottom) + 1)},
                                    client);
    // Right and bottom are inclusive. If x 10 maps to 120 and x 20 to 140, a span of 10 to 19
    // becomes 120 to 139; converting 19 itself would give 138 and lose a pixel.
    return Rect(topLeft.x, saturatedInt(std::int64_t(end.x) - 1), topLeft.y,
                saturatedInt(std::int64_t(end.y) - 1));
}

Point Frame::screenToFrame(Point screenPoint) const {
    m_canvas->requireUiThread("UI::Frame::screenToFrame");
    return screenToFrame(screenPoint, clientOrigin().valueOr(Point{}));
}

// Without a native window the origin is a valid 0,0, so conversions still apply the frame's origin
// and scale. A failed platform query gives an invalid value instead, and the callers choose the
// fallback.
checked_value<Point> Frame::clientOrigin() const {
    if (!m_nativeWindow)
        return checked_value<Point>(Point{});
    return Native::PlatformSupport::current().clientOriginOnScreen(m_nativeWindow);
}

Point Frame::frameToScreen(Point framePoint, Point client) const {
    // Added in 64 bits and then clamped: a point 5 below INT_MAX with an origin of 10 stays at
    // INT_MAX instead of overflowing.
    const Point inClient{saturatedInt(std::int64_t(framePoint.x) + m_origin.x),
                         saturatedInt(std::int64_t(framePoint.y) + m_origin.y)};
    return UI::frameToScreen(inClient, client, scaleFactor());
}

Point Frame::screenToFrame(Point screenPoint, Point client) const {
    // Reverses frameToScreen step by step: the client origin and scale are undone first, and only
    // then is the logical origin subtracted.
    const Point inClient = UI::screenToFrame(screenPoint, client, scaleFactor());
    return Point{saturatedInt(std::int64_t(inClient.x) - m_origin.x),
                 saturatedInt(std::int64_t(inClient.y) - m_origin.y)};
}

// Window visits.

bool Frame::visitWindowsAt(Point point, WindowVisitor& visitor) {
    // Goes from the end of the list, which is the topmost window, to the front. The result is true
    // once a visitor stops the walk. The focus indicator is passed over, so it does not hide the
    // windows beneath it.
    m_canvas->requireUiThread("UI::Frame::visitWindowsAt");
    // The list is re-read at every step: a visited window may change it.
    for (std::size_t i = m_topLevelWindows.size(); i-- > 0;) {
        // If the visit at index 4 shrinks the list to two entries, indexes 3 and 2 are skipped and
        // the walk goes on at 1.
        if (i >= m_topLevelWindows.size())
            continue;
        Window* window = m_topLevelWindows[i];
        if (!window || window == m_focusIndicator)
            continue;
        if (window->isVisible() && window->isEnabled() && visitWindow(*window, point, visitor))
            return true;
    }
    return false;
}

// Calls visitBefore on the way down and visitAfter on the way up, with the topmost child first in
// between. A child is reached only where its parent also contains the point, and points outside
// the frame's size reach nothing. True means that the visitor asked to stop.
bool Frame::visitWindow(Window& window, Point point, WindowVisitor& visitor) {
    if (!window.frameRect().contains(point) || point.x < 0 || point.y < 0 || point.x >= m_size.width ||
        point.y >= m_size.height)
        return false;
    // A visited window's handler may delete windows, this one included: the
    // removal count tells when the copied list must be checked again.
    const Util::DeletionChecker checker(window);
    if (visitor.visitBefore(window) == WindowVisitor::Stop)
        return true;
    // The window is gone but nobody asked to stop, so false lets the walk go on with the windows
    // behind it.
    if (checker.wasDeleted())
        return false;
    const std::vector<Window*> children = window.childList();
    const std::uint64_t removals = m_removals;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Window* child = *it;
        // While the count is unchanged the copied pointers are still good and the search is saved.
        // After a removal anywhere in the frame, the child must be found in the current list
        // before it is dereferenced.
        if (m_removals != removals) {
            if (checker.wasDeleted())
                return false;
            const std::vector<Window*>& now = window.childList();
            if (std::find(now.begin(), now.end(), child) == now.end())
                continue;
        }
        if (child->isVisible() && child->isEnabled() && visitWindow(*child, point, visitor))
            return true;
    }
    if (checker.wasDeleted())
        return false;
    return visitor.visitAfter(window) == WindowVisitor::Stop;
}

checked_value<Window*> Frame::cursorWindowAt(Point point) {
    m_canvas->requireUiThread("UI::Frame::cursorWindowAt");
    CursorWindowVisitor visitor;
    // Stopping alone is not enough: the visitor must also have found a window. Otherwise the
    // result has no value, rather than a valid null.
    if (visitWindowsAt(point, visitor) && visitor.found())
        return visitor.found();
    return {};
}

// Mouse input.

bool Frame::handleMouseEvent(std::int32_t kind, Point point, std::uint32_t flags, std::int32_t wheelDelta) {
    m_canvas->requireUiThread("UI::Frame::handleMouseEvent");
    // A click may close the window this frame lives in.
    const Point framePoint = minus(point, m_origin);
    const Util::DeletionChecker checker(*this);
    const bool handled = dispatchMouseEvent(kind, point, flags, wheelDelta);
    // A null frame tells the report that the frame was deleted. No member may be read after the
    // dispatch.
    TestAutomation::reportMouseEvent(kind, framePoint, static_cast<std::int32_t>(flags), handled,
                                     checker.wasDeleted() ? nullptr : this);
    return handled;
}

bool Frame::dispatchMouseEvent(std::int32_t kind, Point clientPoint, std::uint32_t flags,
                               std::int32_t wheelDelta) {
    if (!m_nativeWindow)
        return false;
    const Point point = minus(clientPoint, m_origin);
    m_canvas->onMouseEvent(*this, kind, point);

    Native::PlatformSupport& platform = Native::PlatformSupport::current();
    // Kinds 0 and 3 are the left and right button presses; other events leave the keyboard focus
    // where it is.
    if ((kind == 0 || kind == 3) && m_canvas->takeKeyboardFocus() && !platform.hasFocus(m_nativeWindow))
        platform.setFocus(m_nativeWindow);
    // This hook and then the design get the event before the windows. If either takes it, no
    // window handler runs and the hover state is not refreshed.
    if (preDispatchMouse(kind, point, flags, wheelDelta))
        return true;
    if (m_design->handleMouse(kind, point))
        return true;
    // Set once per event and cleared by the first updateHover. A move may be offered to several
    // windows in turn, yet the hovered set is computed only once.
    m_hoverUpdatePending = m_mouseInHostWindow;

    bool handled = false;
    Window* cursorWindow = nullptr;
    Util::DeletionChecker cursorWindowChecker;
    if (Window* capture = m_captureWindow) {
        // The capture window gets the event wherever the pointer is, so its local point may be
        // negative or beyond its size. The local copy is needed because the handler may release
        // the capture.
        cursorWindow = capture;
        cursorWindowChecker = Util::DeletionChecker(*capture);
        handled =
            deliverMouseEvent(kind, *capture, minus(point, capture->framePosition()), flags, wheelDelta);
    } else if (kind != 8) {
        FunctionWindowVisitor visitor(
            [&](Window& window) {
                // A window that declines the event lets the walk go on to the next one.
                const bool taken =
                    deliverMouseEvent(kind, window, minus(point, window.framePosition()), flags, wheelDelta);
                return taken ? WindowVisitor::Stop : WindowVisitor::Continue;
            },
            [&](Window& window) {
                // The innermost window with a cursor wins. If A contains B and B contains C, and
                // both A and C set one, C's is used whichever of them is met first. A window
                // outside that chain does not replace the choice.
                if (window.cursorSet() && (!cursorWindow || cursorWindow->isAncestorOf(&window, false))) {
                    cursorWindow = &window;
                    cursorWindowChecker = Util::DeletionChecker(window);
                }
                return WindowVisitor::Continue;
            });
        handled = visitWindowsAt(point, visitor);
    }

    // Kind 8 reaches no window handler. During a capture it applies the capture window's cursor;
    // otherwise no window was visited and the arrow is set.
    if (kind == 6 || kind == 8) {
        // The cursor window may have gone while the event was delivered.
        if (cursorWindow && !cursorWindowChecker.wasDeleted()) {
            // Applying a cursor counts as handling the event, even when no window took the move.
            cursorWindow->currentCursor().apply();
            handled = true;
        } else {
            Cursor::setArrow();
        }
    }
    return handled;
}

// The point is relative to the window. An unknown kind, including 8, is reported as not handled.
bool Frame::deliverMouseEvent(std::int32_t kind, Window& window, Point point, std::uint32_t flags,
                              std::int32_t wheelDelta) {
    switch (kind) {
    case 0:
        return window.leftButtonDown(point, flags);
    case 1:
        return window.leftButtonUp(point, flags);
    case 2:
        return window.leftDoubleClick(point, flags);
    case 3:
        return window.rightButtonDown(point, flags);
    case 4:
        return window.rightButtonUp(point, flags);
    case 5:
        return window.rightDoubleClick(point, flags);
    case 6: {
        // Turned back into frame coordinates, because the hover test compares it with frameRect.
        const Point framePoint{window.framePosition().x + point.x, window.framePosition().y + point.y};
        // The hover update may end with this very window deleted.
        const Util::DeletionChecker checker(window);
        updateHover(framePoint);
        if (checker.wasDeleted())
            return false;
        // A move reaches the window when flag bit 1 or 4 is set, when it holds the capture or when
        // it asks for moves. Flags of 4 pass, while flags of 2 alone do not. A refused move goes
        // on to the next window.
        if ((flags & (1u | 4u)) != 0 || &window == m_captureWindow || window.wantsMouseMoves())
            return window.mouseMove(point, flags);
        return false;
    }
    case 7:
        return window.mouseWheel(point, wheelDelta, flags);
    default:
        return false;
    }
}

void Frame::onMouseEnteredHost() {
    m_canvas->requireUiThread("UI::Frame::onMouseEnteredHost");
    // While this is false, mouse events and updateMousePosition leave the hovered set as it is.
    m_mouseInHostWindow = true;
    if (const std::shared_ptr<DesignAidLink>& aid = m_canvas->existingDesignAid()) {
        if (!isDesignExcluded())
            aid->frameEntered(this);
    }
}

void Frame::onMouseLeftHost() {
    m_canvas->requireUiThread("UI::Frame::onMouseLeftHost");
    // Forced on, since updateHover would otherwise return at once. With no point the new set is
    // empty, so the windows hovered until now get mouseLeave.
    m_hoverUpdatePending = true;
    updateHover({});
    m_mouseInHostWindow = false;
    m_canvas->onPointerLeftFrame(*this);
}

void Frame::updateMousePosition() {
    m_canvas->requireUiThread("UI::Frame::updateMousePosition");
    // As if the mouse had moved to where it is.
    m_hoverUpdatePending = m_mouseInHostWindow;
    updateHover(cursorPosition());
}

void Frame::updateHover(const checked_value<Point>& point) {
    if (!m_hoverUpdatePending)
        return;
    std::set<Window*> hovered;
    if (point.valid) {
        const std::vector<Window*> topLevel = m_topLevelWindows;
        for (Window* window : topLevel) {
            if (window)
                collectHover(*window, point.value, hovered);
        }
    }
    m_hoverUpdatePending = false;
    // The new set is in place before any handler runs: a handler may delete
    // a window, which then leaves m_hoveredWindows through windowRemoved.
    std::vector<std::pair<Window*, Util::DeletionChecker>> leaving;
    for (Window* window : m_hoveredWindows) {
        // The checkers must be made before any handler runs, while these pointers are still valid.
        if (!hovered.count(window))
            leaving.emplace_back(window, Util::DeletionChecker(*window));
    }
    // May come to hold pointers to deleted windows, so it is used only for comparison and not
    // dereferenced.
    const std::set<Window*> previous = std::move(m_hoveredWindows);
    m_hoveredWindows = hovered;
    for (const auto& [window, checker] : leaving) {
        if (!checker.wasDeleted())
            window->mouseLeave();
    }
    // If A and B were hovered and now B and C are, A has left, C enters and B hears nothing. The
    // second test drops a window that an earlier handler deleted, since windowRemoved took it out
    // of the member set.
    for (Window* window : hovered) {
        if (!previous.count(window) && m_hoveredWindows.count(window))
            window->mouseEnter();
    }
}

// Gathers the windows under the point that want moves, not just the topmost, so a parent stays
// hovered while the pointer is over its child. A hidden or disabled window cuts off its whole
// subtree; one that merely wants no moves does not.
void Frame::collectHover(Window& window, Point point, std::set<Window*>& hovered) {
    if (!window.isVisible() || !window.isEnabled() || !window.frameRect().contains(point))
        return;
    if (window.wantsMouseMoves())
        hovered.insert(&window);
    const std::vector<Window*> children = window.childList();
    for (Window* child : children)
        collectHover(*child, point, hovered);
}

void Frame::setMouseCapture(Window* window) {
    m_canvas->requireUiThread("UI::Frame::setMouseCapture");
    if (window == m_captureWindow)
        return;
    if (Window* old = m_captureWindow) {
        // The old holder gets a button release at 0,0 so that it can end what it was doing. Its
        // handler may give up the capture itself, which is why the member is compared again before
        // dropCapture.
        old->leftButtonUp(Point{0, 0}, 0);
        if (m_captureWindow == old)
            dropCapture();
    }
    // Passing null only ends the current capture.
    if (!window)
        return;
    if (m_nativeWindow)
        Native::PlatformSupport::current().captureMouse(m_nativeWindow);
    m_captureWindow = window;
}

void Frame::releaseMouseCapture() {
    m_canvas->requireUiThread("UI::Frame::releaseMouseCapture");
    dropCapture();
}

void Frame::dropCapture() {
    if (!m_captureWindow)
        return;
    // Cleared before the platform call, so that a nested call finds no capture and returns. The
    // early return above keeps the frame from releasing a capture that none of its windows holds.
    m_captureWindow = nullptr;
    Native::PlatformSupport::current().releaseMouseCapture();
}

bool Frame::runNativeTextEntry(Point point, String& text, checked_value<int> width, std::int32_t alignment) {
    m_canvas->requireUiThread("UI::Frame::runNativeTextEntry");
    // Given up first, so that no window of the frame holds the pointer while the native entry
    // runs.
    releaseMouseCapture();
    return Native::PlatformSupport::current().runTextEntry(*this, point, text, width, alignment);
}

bool Frame::runNativeKeyEntry(Point point, Native::KeyCapture& capture, checked_value<int> width) {
    m_canvas->requireUiThread("UI::Frame::runNativeKeyEntry");
    releaseMouseCapture();
    return Native::PlatformSupport::current().runKeyEntry(*this, point, capture, width);
}

// Drag and drop.

Window* Frame::dropTargetAt(Window& window, const std::set<String>& formats, Point point) {
    if (!window.isVisible() || !window.isEnabled() || !window.frameRect().contains(point))
        return nullptr;
    // Children are asked before their parent and the topmost first, so the innermost window that
    // accepts one of the formats is the target. A parent that accepts is used where none of its
    // children does.
    const std::vector<Window*> children = window.childList();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (Window* target = dropTargetAt(**it, formats, point))
            return target;
    }
    for (const String& format : window.acceptedDropFormats()) {
        if (formats.count(format))
            return &window;
    }
    return nullptr;
}

Window* Frame::findDropTarget(const Native::DragInfo& drag, Point point) {
    // The names are collected once for the whole search.
    const std::set<String> formats = drag.formatNames();
    const std::vector<Window*> topLevel = m_topLevelWindows;
    for (auto it = topLevel.rbegin(); it != topLevel.rend(); ++it) {
        if (*it) {
            if (Window* target = dropTargetAt(**it, formats, point))
                return target;
        }
    }
    return nullptr;
}

bool Frame::dragEnter(Point point, const Native::DragInfo& drag, std::int32_t& effect) {
    m_canvas->requireUiThread("UI::Frame::dragEnter");
    Window* target = findDropTarget(drag, point);
    if (!target)
        return false;
    // Remembered because drop and dragLeave go to this window without a new search.
    m_dragTarget = target;
    // A target that refuses gives effect 0, yet the result is still true: true says that a target
    // was found. Without one, effect is left untouched.
    effect = target->dragEnter(point, drag) ? 1 : 0;
    return true;
}

bool Frame::dragOver(Point point, const Native::DragInfo& drag, std::int32_t& effect) {
    m_canvas->requireUiThread("UI::Frame::dragOver");
    Window* target = findDropTarget(drag, point);
    if (!target) {
        if (Window* old = m_dragTarget) {
            // Cleared before the handler runs, so the frame no longer refers to the window if the
            // handler deletes it.
            m_dragTarget = nullptr;
            old->dragLeave();
        }
        return false;
    }
    // The target is searched anew for each move. Going from A to B sends A dragLeave, then B
    // dragEnter and dragOver.
    if (target != m_dragTarget) {
        if (Window* old = m_dragTarget)
            old->dragLeave();
        m_dragTarget = target;
        // The answer is not needed here, as dragOver decides the effect right after.
        target->dragEnter(point, drag);
    }
    effect = target->dragOver(point, drag) ? 1 : 0;
    return true;
}

bool Frame::dragLeave() {
    m_canvas->requireUiThread("UI::Frame::dragLeave");
    Window* old = m_dragTarget;
    if (!old)
        return false;
    m_dragTarget = nullptr;
    old->dragLeave();
    return true;
}

bool Frame::drop(Point point, const Native::DragInfo& drag) {
    m_canvas->requireUiThread("UI::Frame::drop");
    // Goes to the target of the last dragEnter or dragOver; the point is passed on but not used to
    // search again.
    return m_dragTarget ? m_dragTarget->drop(point, drag) : false;
}

void Frame::registerDropFormats(Window* window) {
    m_canvas->requireUiThread("UI::Frame::registerDropFormats");
    // The window's old entries are replaced as a whole, so calling this again after its accepted
    // formats change is enough to update them.
    const auto range = m_dropFormats.equal_range(window);
    const bool erased = range.first != range.second;
    m_dropFormats.erase(range.first, range.second);
    const std::set<String>& accepted = window->acceptedDropFormats();
    // A window that had no formats and still has none cannot change the union, so the host is not
    // bothered.
    if (!erased && accepted.empty())
        return;
    for (const String& format : accepted)
        m_dropFormats.emplace(window, format);
    syncDropFormats();
}

void Frame::syncDropFormats() {
    if (m_destroying || !m_hostWindow)
        return;
    // The host knows only one list for the whole native window, so the formats are merged: x from
    // one window and x and y from another give x and y.
    std::set<String> formats;
    for (const auto& [window, format] : m_dropFormats)
        formats.insert(format);
    m_hostWindow->setAcceptedDropFormats(formats);
}

// Top-level windows and window bookkeeping.

void Frame::addTopLevelWindow(Window* window) {
    m_canvas->requireUiThread("UI::Frame::addTopLevelWindow");
    if (m_destroying)
        return;
    registerDropFormats(window);
    m_topLevelWindows.push_back(window);
    // The new window went to the end, which is the top, so the indicator may have to move past it.
    keepFocusIndicatorOnTop();
}

void Frame::keepFocusIndicatorOnTop() {
    if (!m_focusIndicator)
        return;
    const auto it = std::find(m_topLevelWindows.begin(), m_topLevelWindows.end(), m_focusIndicator);
    // Windows A, indicator, B become A, B, indicator. An indicator that is already last or not in
    // the list changes nothing.
    if (it != m_topLevelWindows.end() && it + 1 != m_topLevelWindows.end()) {
        m_topLevelWindows.erase(it);
        m_topLevelWindows.push_back(m_focusIndicator);
    }
}

void Frame::sendTopLevelWindowBehind(Window* window, Window* sibling) {
    m_canvas->requireUiThread("UI::Frame::sendTopLevelWindowBehind");
    restackTopLevelWindow(window, sibling, false);
}

void Frame::bringTopLevelWindowAbove(Window* window, Window* sibling) {
    m_canvas->requireUiThread("UI::Frame::bringTopLevelWindowAbove");
    restackTopLevelWindow(window, sibling, true);
}

void Frame::restackTopLevelWindow(Window* window, Window* sibling, bool above) {
    if (m_destroying)
        return;
    std::vector<Window*>& list = m_topLevelWindows;
    const auto self = std::find(list.begin(), list.end(), window);
    if (self == list.end())
        return;
    list.erase(self);
    // Looked up only after the erase, which moves entries and invalidates iterators. From A, B, C,
    // putting A above B gives B, A, C. A missing or unknown sibling, or the window itself, sends
    // the window to the very top or bottom.
    const auto at = sibling ? std::find(list.begin(), list.end(), sibling) : list.end();
    if (at == list.end())
        list.insert(above ? list.end() : list.begin(), window);
    else
        list.insert(above ? at + 1 : at, window);
    // A window placed behind others cannot end up covering the indicator, so only raising needs
    // this.
    if (above)
        keepFocusIndicatorOnTop();
}

void Frame::windowCreated(Window* window) {
    m_canvas->requireUiThread("UI::Frame::windowCreated");
    if (m_accessibilityRoot)
        m_accessibilityRoot->windowCreated(*window);
}

void Frame::eraseFromTopLevelWindows(Window* window) {
    const auto it = std::find(m_topLevelWindows.begin(), m_topLevelWindows.end(), window);
    if (it == m_topLevelWindows.end())
        return;
    // The destructor walks the list by index: keep the slot, empty.
    if (m_destroying)
        *it = nullptr;
    else
        m_topLevelWindows.erase(it);
}

void Frame::windowRemoved(Window* window, bool removeTimers) {
    m_canvas->requireUiThread("UI::Frame::windowRemoved");
    // Told first, while the window's place in the tree can still be read.
    if (m_accessibilityRoot)
        m_accessibilityRoot->windowRemoved(*window, removeTimers);
    m_canvas->forgetWindow(window);

    // A window that leaves the frame for good (deleted, or moved to another
    // frame) takes its whole subtree with it: nothing of the frame may keep
    // pointing into it.
    ++m_removals;
    // The timer flag also says that the window leaves for good. When it is false, descendants keep
    // their hover state, animations and timers, but focus, capture, drag target, modal overlay and
    // focus order are cleared for the whole subtree in either case.
    const bool wholeSubtree = removeTimers;
    auto leaving = [&](const Window* candidate) {
        return candidate == window || (wholeSubtree && isInSubtree(candidate, window));
    };

    if (m_animations) {
        m_animations->stopWindowAnimations(*window);
        if (wholeSubtree)
            forEachDescendant(*window, [this](Window& w) { m_animations->stopWindowAnimations(w); });
    }
    std::erase_if(m_hoveredWindows, leaving);

    if (isInSubtree(m_focusWindow, window))
        m_focusWindow = nullptr;
    if (isInSubtree(m_pendingFocusWindow, window))
        m_pendingFocusWindow = nullptr;
    // The native capture goes with the window that held it: a grab nobody
    // releases keeps the whole display's pointer.
    if (isInSubtree(m_captureWindow, window))
        dropCapture();
    // Only the pointer is dropped; the departing window gets no dragLeave.
    if (isInSubtree(m_dragTarget, window))
        m_dragTarget = nullptr;
    if (isInSubtree(m_modalOverlay, window))
        m_modalOverlay = nullptr;
    if (m_focusIndicator == window)
        m_focusIndicator = nullptr;
    // The windows that remain keep their relative order.
    m_focusOrder.erase(std::remove_if(m_focusOrder.begin(), m_focusOrder.end(),
                                      [&](const Window* w) { return isInSubtree(w, window); }),
                       m_focusOrder.end());

    if (removeTimers) {
        removeTimersOf(window);
        // The walk leaves out the window itself, which is why its own timers are removed
        // separately.
        forEachDescendant(*window, [this](Window& w) { removeTimersOf(&w); });
    }
    m_design->windowRemoved(window);

    if (!m_destroying) {
        const auto range = m_dropFormats.equal_range(window);
        // Only a window that had entries can change the union sent to the host.
        if (range.first != range.second) {
            m_dropFormats.erase(range.first, range.second);
            syncDropFormats();
        }
    }
    // Windows with a parent are not in the top-level list. The parent link must therefore still be
    // intact when this is called.
    if (!window->parent())
        eraseFromTopLevelWindows(window);
}

// Visits each parent before its children and leaves out the starting window. The action must not
// delete windows, because the child is used again right after it.
void Frame::forEachDescendant(Window& window, const std::function<void(Window&)>& action) {
    for (Window* child : window.childList()) {
        action(*child);
        forEachDescendant(*child, action);
    }
}

// Commands and key-value coding.

bool Frame::handleCommand(const String& commandName, Window* sender) {
    m_canvas->requireUiThread("UI::Frame::handleCommand");
    const Command::CommandInvocation invocation(commandName, sender);
    // Both ways of issuing a command meet here and end in the canvas's invokeCommand.
    return handleCommandInvocation(invocation);
}

bool Frame::handleCommandInvocation(const Command::CommandInvocation& invocation) {
    m_canvas->requireUiThread("UI::Frame::handleCommandInvocation");
    return m_canvas->invokeCommand(invocation);
}

bool Frame::preDispatchMouse(std::int32_t, Point, std::uint32_t, std::int32_t) {
    // False lets dispatchMouseEvent go on to the design and the windows; true would end the event
    // there.
    return false;
}

boost::any Frame::valueForKey(const String& key) {
    m_canvas->requireUiThread("UI::Frame::valueForKey");
    // The frame adds no keys of its own; the canvas answers.
    return m_canvas->valueForKey(key);
}

// Accessibility.

Native::AccessibilityServerRoot* Frame::accessibilityRoot() {
    m_canvas->requireUiThread("UI::Frame::accessibilityRoot");
    // Made on first request and then kept. Until then windowCreated, windowRemoved and
    // syncAccessibility have nothing to tell. If the platform returns none, the result is null and
    // the next call tries again.
    if (!m_accessibilityRoot)
        m_accessibilityRoot = Native::PlatformSupport::current().createAccessibilityRoot(*this);
    return m_accessibilityRoot.get();
}

void Frame::syncAccessibility() {
    m_canvas->requireUiThread("UI::Frame::syncAccessibility");
    // Does not create the root: nothing needs syncing before someone has asked for it.
    if (m_accessibilityRoot)
        m_accessibilityRoot->syncNow();
}

} // namespace UI
