/*
 * Deferred functions wait in m_pending, and each one queued posts one message to the run-loop
 * target, whose handler runs one from the front. Sync requests bypass that queue and travel as
 * messages of the host window. Tree events reach the desktop bridge first, then the listener.
 */
#include "Canvas/UI/Native/windows/NativeAccessibilityPlatform.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/accessibility/DesktopAccessibility.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"

namespace UI::Native {

namespace {

NativeAccessibilityPlatform::EventListener& eventListener() {
    static NativeAccessibilityPlatform::EventListener listener;
    return listener;
}

} // namespace

NativeAccessibilityPlatform::NativeAccessibilityPlatform()
    : m_loop(Platform::RunLoop::forCurrentThread()) {
    m_target = m_loop->addTarget([this](std::uint32_t, std::uintptr_t, std::intptr_t) {
        if (m_pending.empty())
            return;
        // Taken off the queue before it runs, so the function may call runSoon() itself.
        std::function<void()> function = std::move(m_pending.front());
        m_pending.pop_front();
        function();
    });
}

NativeAccessibilityPlatform::~NativeAccessibilityPlatform() {
    // The target's handler captures this object, so it is removed before the members go; functions
    // still pending are dropped unrun.
    m_loop->removeTarget(m_target);
}

bool NativeAccessibilityPlatform::postSyncRequest(WindowHandle window) {
    NativeHostWindow* host = NativeHostWindow::fromNativeWindow(window);
    return host && host->postMessage(NativeHostWindow::syncAccessibilityMessage(), 0, 0);
}

void NativeAccessibilityPlatform::runSoon(std::function<void()> function) {
    m_pending.push_back(std::move(function));
    // An entry without its message would be run by a later function's message, leaving that later
    // function waiting in turn.
    if (!m_loop->post(m_target, 1))
        m_pending.pop_back();
}

void NativeAccessibilityPlatform::notifyEvent(const AccessibilityEvent& event) {
    DesktopAccessibility::treeEvent(event);
    // A copy: the listener may replace itself.
    if (EventListener listener = eventListener())
        listener(event);
}

void NativeAccessibilityPlatform::treeChanged(WindowHandle window) {
    DesktopAccessibility::treeChanged(window);
}

String NativeAccessibilityPlatform::windowTitle(Frame& frame) {
    // A frame with no host window, or one of another kind, gives null here and so an empty title.
    auto* host = dynamic_cast<NativeHostWindow*>(frame.hostWindow());
    return host ? host->title() : String();
}

void NativeAccessibilityPlatform::setEventListener(EventListener listener) {
    eventListener() = std::move(listener);
}

} // namespace UI::Native
