// Frame: keyboard routing, focus, tab order, the focus indicator and the
// modal overlay.

#include "Canvas/UI/Frame.h"

#include "Canvas/UI/AccessibilityServerRoot.h"
#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DesignAidLink.h"
#include "Canvas/UI/FocusIndicator.h"
#include "Canvas/UI/FrameDesign.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/TestAutomation.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/DeletionChecker.h"
#include "kvbase/util/Time.h"

namespace UI {

namespace {

constexpr std::uint32_t kTabKey = 9;
constexpr std::uint32_t kShiftFlag = 0x10;

} // namespace

bool Frame::handleKeyEvent(std::int32_t kind, std::uint32_t key, std::uint32_t character,
                           std::uint32_t modifiers, bool repeat) {
    m_canvas->requireUiThread("UI::Frame::handleKeyEvent");
    const bool handled = dispatchKeyEvent(kind, key, character, modifiers, repeat);
    TestAutomation::reportKeyEvent(kind, key, handled);
    return handled;
}

// This frame routes the key first, and only a key nobody took goes on to the canvas's forward
// frame. A handled key also brings up the focus indicator and restarts its timeout, unless routing
// marked it quiet. The comparison with this frame keeps the forward frame from sending an
// unhandled key to itself without end.
bool Frame::dispatchKeyEvent(std::int32_t kind, std::uint32_t key, std::uint32_t character,
                             std::uint32_t modifiers, bool repeat) {
    m_canvas->requireUiThread("UI::Frame::dispatchKeyEvent");
    bool quiet = false;
    const bool handled = routeKeyEvent(kind, key, character, modifiers, repeat, quiet);
    if (handled) {
        if (!quiet)
            showFocusIndicator();
        return true;
    }
    Frame* forward = m_canvas->keyForwardFrame();
    if (forward && forward != this) {
        // The main frame's answer is reported for its own dispatch, and
        // again by the frame the key came to.
        const bool forwardHandled = forward->dispatchKeyEvent(kind, key, character, modifiers, repeat);
        TestAutomation::reportKeyEvent(kind, key, forwardHandled);
        return forwardHandled;
    }
    return false;
}

// Offers the key in a fixed order, and the first taker ends the routing: design-mode switch,
// design mode, design aid, modal overlay, Tab, then the focus chain. Only the first three set
// quiet, so their keys leave the focus indicator alone.
bool Frame::routeKeyEvent(std::int32_t kind, std::uint32_t key, std::uint32_t character,
                          std::uint32_t modifiers, bool repeat, bool& quiet) {
    quiet = false;
    if (!m_nativeWindow)
        return false;

    // The design-mode switch reads the keys as they are now, not the event's
    // modifiers.
    Native::PlatformSupport& platform = Native::PlatformSupport::current();
    if (kind == 0 && (character == 'd' || character == 'D') && platform.isControlKeyDown() &&
        platform.isShiftKeyDown() && platform.isAltKeyDown()) {
        m_canvas->setDesignToggle(!m_canvas->designToggle());
        quiet = true;
        return true;
    }
    if (m_design->handleKey(kind, key, character, modifiers, repeat)) {
        quiet = true;
        return true;
    }
    // The local shared pointer keeps the aid alive while its handler runs, even if the canvas lets
    // go of it meanwhile.
    if (const std::shared_ptr<DesignAidLink> aid = m_canvas->existingDesignAid()) {
        if (aid->handleKey(kind, key)) {
            quiet = true;
            return true;
        }
    }
    // The overlay has first refusal only. A key it declines still reaches Tab handling and the
    // focus chain below.
    if (Window* overlay = m_modalOverlay) {
        if (deliverKeyEvent(kind, *overlay, key, character, modifiers, repeat))
            return true;
    }
    // Tab is consumed on key down even when the focus order is empty, so windows in the focus
    // chain don't see that event. Its key up and character events take the normal path.
    if (kind == 0 && key == kTabKey) {
        const bool backward = (modifiers & kShiftFlag) != 0;
        tabKeySignal.emit(backward);
        focusNext(!backward);
        return true;
    }
    // Up the focus chain, stopping before the overlay, which had its turn.
    Window* window = m_focusWindow;
    while (window && window != m_modalOverlay) {
        // Parent and checker are taken before delivery because the handler may delete the window,
        // after which it can't be asked for its parent.
        Window* parent = window->parent();
        const Util::DeletionChecker parentChecker =
            parent ? Util::DeletionChecker(*parent) : Util::DeletionChecker();
        if (deliverKeyEvent(kind, *window, key, character, modifiers, repeat))
            return true;
        // A handler may have deleted the chain above it.
        if (!parent || parentChecker.wasDeleted())
            break;
        window = parent;
    }
    return false;
}

bool Frame::deliverKeyEvent(std::int32_t kind, Window& window, std::uint32_t key, std::uint32_t character,
                            std::uint32_t modifiers, bool repeat) {
    // Any kind other than 0 and 2 is delivered as a key up, which carries no repeat flag.
    switch (kind) {
    case 0:
        return window.keyDown(key, modifiers, repeat);
    case 2:
        return window.character(character, modifiers, repeat);
    default:
        return window.keyUp(key, modifiers);
    }
}

// Focus.

void Frame::setFocusWindow(Window* window) {
    m_canvas->requireUiThread("UI::Frame::setFocusWindow");
    // Only one proxy step is followed. It comes before the comparison below, so asking for a
    // window whose proxy already has the focus changes nothing.
    if (window) {
        if (Window* proxy = window->focusProxy())
            window = proxy;
    }
    if (window == m_focusWindow)
        return;

    Native::PlatformSupport& platform = Native::PlatformSupport::current();
    Window* old = m_focusWindow;
    if (m_canvas->takeKeyboardFocus() && !platform.hasFocus(m_nativeWindow)) {
        // The focus cannot be shown now: it waits for the native window.
        if (old)
            old->setFocused(false);
        // If the callback above moved the focus itself, its result stands and this request is
        // dropped.
        if (m_focusWindow == old) {
            m_pendingFocusWindow = window;
            m_focusWindow = nullptr;
            if (m_focusIndicator)
                m_focusIndicator->hide();
        }
        return;
    }
    m_pendingFocusWindow = nullptr;
    // The new focus is stored before any callback runs, so callbacks see it and can override it.
    // For example, if focus goes from A to B and A's setFocused(false) moves it to C, the
    // comparisons below fail and B is never told it is focused.
    m_focusWindow = window;
    if (m_accessibilityRoot && window)
        m_accessibilityRoot->focusChanged(*window);
    if (old)
        old->setFocused(false);
    // The callbacks may move the focus on; the latest call wins.
    if (m_focusWindow == window && window)
        window->setFocused(true);
    if (m_focusWindow == window)
        updateFocusIndicator(false);
}

void Frame::onHostFocusLost() {
    m_canvas->requireUiThread("UI::Frame::onHostFocusLost");
    if (!m_nativeWindow)
        return;
    // Saved first because setFocusWindow(nullptr) clears both the focus and the pending window. If
    // a callback puts the focus on another window meanwhile, that one is remembered instead.
    Window* remembered = m_focusWindow;
    setFocusWindow(nullptr);
    if (m_focusWindow) {
        m_pendingFocusWindow = m_focusWindow;
        m_focusWindow = nullptr;
    } else {
        m_pendingFocusWindow = remembered;
    }
}

void Frame::onHostFocusGained() {
    m_canvas->requireUiThread("UI::Frame::onHostFocusGained");
    if (!m_nativeWindow)
        return;
    // The window system may tell of the gain after a control took the focus
    // while the native window held the keyboard already (a control taking
    // it back as the entry over it closes): nothing waits then, and the
    // focus stays where it went.
    if (m_pendingFocusWindow)
        setFocusWindow(m_pendingFocusWindow);
}

// Only asks the platform for the native focus. The pending window gets its focus later, through
// onHostFocusGained.
void Frame::focusHostWindow() {
    m_canvas->requireUiThread("UI::Frame::focusHostWindow");
    Native::PlatformSupport& platform = Native::PlatformSupport::current();
    if (m_nativeWindow && m_canvas->takeKeyboardFocus() && !platform.hasFocus(m_nativeWindow))
        platform.setFocus(m_nativeWindow);
}

void Frame::setFocusOrder(const std::vector<Window*>& windows) {
    m_canvas->requireUiThread("UI::Frame::setFocusOrder");
    m_focusOrder.clear();
    for (Window* window : windows) {
        if (!window)
            continue;
        Window* proxy = window->focusProxy();
        m_focusOrder.push_back(proxy ? proxy : window);
    }
    // A focused window that is visible but absent from the new order keeps the focus; focusNext
    // then starts from an end of the list.
    if (m_focusWindow && !m_focusWindow->isVisibleUpTo(nullptr))
        setFocusWindow(nullptr);
}

void Frame::notifyFocusDisplayChanged() {
    if (m_focusWindow)
        m_focusWindow->focusDisplayChanged();
}

void Frame::focusNext(bool forward) {
    if (m_focusOrder.empty())
        return;
    const std::uint32_t now = Util::tickCount();
    if (!m_focusIndicatorShowing && m_focusWindow) {
        // The first Tab only shows where the focus is.
        m_focusIndicatorShownTick = now;
        m_focusIndicatorShowing = true;
        notifyFocusDisplayChanged();
        updateFocusIndicator(false);
        return;
    }

    const std::size_t count = m_focusOrder.size();
    // Used when the focused window isn't in the order. With three entries, forward starts at 2 and
    // steps to (2 + 1) % 3 = 0, the first; backward starts at 0 and steps to (0 + 3 - 1) % 3 = 2,
    // the last.
    std::size_t start = forward ? count - 1 : 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (m_focusOrder[i] == m_focusWindow) {
            start = i;
            break;
        }
    }
    auto usable = [](const Window* w) {
        return w->isVisibleUpTo(nullptr) && w->isEnabledUpTo(nullptr);
    };
    std::size_t i = start;
    do {
        // Adding count before subtracting keeps the unsigned index from wrapping below zero.
        i = forward ? (i + 1) % count : (i + count - 1) % count;
    } while (i != start && !usable(m_focusOrder[i]));
    // The loop also stops on coming back round to start, whether or not that entry is usable, so
    // it is tested again here. If no entry is usable, the focus stays where it was.
    if (usable(m_focusOrder[i]))
        setFocusWindow(m_focusOrder[i]);

    const bool wasShowing = m_focusIndicatorShowing;
    m_focusIndicatorShownTick = now;
    m_focusIndicatorShowing = true;
    if (!wasShowing)
        notifyFocusDisplayChanged();
    // Needed even after setFocusWindow, which may have updated the indicator while the showing
    // flag was still false and so hidden it.
    updateFocusIndicator(false);
}

void Frame::showFocusIndicator() {
    const bool wasShowing = m_focusIndicatorShowing;
    m_focusIndicatorShownTick = Util::tickCount();
    m_focusIndicatorShowing = true;
    // The focused window is told only when the display switches on, not on each key that merely
    // restarts the timeout.
    if (!wasShowing)
        notifyFocusDisplayChanged();
    updateFocusIndicator(false);
}

bool Frame::focusIndicatorHidesAfterTimeout() const {
    // Once an accessibility client has asked for the root, the display
    // stays: the client follows the indicator.
    return m_focusIndicatorShowing && m_focusIndicatorAutoHide && !m_accessibilityRoot;
}

void Frame::hideFocusIndicatorAfterTimeout(std::uint32_t now) {
    if (!focusIndicatorHidesAfterTimeout())
        return;
    // Unsigned subtraction stays right when the tick count wraps: shown at 0xFFFFFF00 and now
    // 0x00000A00 gives 0xB00, or 2816 ms, still under the default 3000.
    if (now - m_focusIndicatorShownTick < m_focusIndicatorTimeout)
        return;
    m_focusIndicatorShownTick = 0;
    // Cleared before the notification so the focused window already reads the new state;
    // updateFocusIndicator then hides the indicator.
    m_focusIndicatorShowing = false;
    notifyFocusDisplayChanged();
    updateFocusIndicator(false);
}

void Frame::updateFocusIndicator(bool immediate) {
    m_canvas->requireUiThread("UI::Frame::updateFocusIndicator");
    FocusIndicator* indicator = m_focusIndicator;
    if (!indicator)
        return;
    Window* focus = m_focusWindow;
    if (!m_focusIndicatorShowing || !focus) {
        indicator->hide();
        return;
    }
    const Rect target = indicator->adjustFocusRect(focus->focusRect());
    indicator->setTarget(target);
    // A hidden indicator is put straight onto the target before it is shown, so it doesn't travel
    // from its old place. The immediate argument matters only for one already visible.
    if (!indicator->isVisible()) {
        indicator->setStyle(focus->focusIndicatorStyle());
        indicator->stopAnimation();
        indicator->setGeometry(target.left, target.top, static_cast<int>(target.width()),
                               static_cast<int>(target.height()));
        indicator->show();
    } else {
        indicator->moveTo(target, focus->focusIndicatorStyle(), immediate);
    }
}

void Frame::setModalOverlay(Window* window) {
    m_canvas->requireUiThread("UI::Frame::setModalOverlay");
    // The refusal is silent, so changing overlays takes a call with null first. Passing the
    // current overlay again just resizes it to the frame's present size.
    if (m_modalOverlay && window && window != m_modalOverlay)
        return;
    m_modalOverlay = window;
    if (window)
        window->setGeometry(0, 0, m_size.width, m_size.height);
}

} // namespace UI
