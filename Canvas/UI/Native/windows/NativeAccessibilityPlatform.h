#pragma once

#include "Canvas/UI/Native/accessibility/AccessibilityPlatform.h"

#include "platform/RunLoop.h"

#include <deque>
#include <functional>
#include <memory>

namespace UI::Native {

// The accessibility trees' platform on the user-interface thread's run loop:
// sync requests go to the host window's queue, deferred checks to a run-loop
// target of its own, and events and changes of the trees to the thread's
// bridge to the desktop's accessibility bus (DesktopAccessibility) and to the
// process's listener, if one is set (an in-process client).
//
// Threads: an object belongs to the user-interface thread it was made on;
// several such threads each have theirs. setEventListener() at start-up or
// in a test: the listener is the process's, and every thread's events only
// read it.
class NativeAccessibilityPlatform : public AccessibilityPlatform {
public:
    using EventListener = std::function<void(const AccessibilityEvent& event)>;

    NativeAccessibilityPlatform();
    ~NativeAccessibilityPlatform() override;

    bool postSyncRequest(WindowHandle window) override;
    void runSoon(std::function<void()> function) override;
    void notifyEvent(const AccessibilityEvent& event) override;
    String windowTitle(Frame& frame) override;
    void treeChanged(WindowHandle window) override;

    // Replaces the listener of every tree's events; an empty one removes it.
    static void setEventListener(EventListener listener);

private:
    std::shared_ptr<Platform::RunLoop> m_loop;
    Platform::RunLoop::TargetId m_target = 0;
    std::deque<std::function<void()>> m_pending;
};

} // namespace UI::Native
