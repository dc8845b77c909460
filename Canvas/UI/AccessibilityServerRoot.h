#pragma once

namespace UI {

class Window;

namespace Native {

// The frame's side of the accessibility bridge: what the frame tells it about
// its window tree. The platform makes one per frame on the frame's first
// request (PlatformSupport::createAccessibilityRoot).
//
// User-interface thread only.
class AccessibilityServerRoot {
public:
    virtual ~AccessibilityServerRoot() = default;

    virtual void windowCreated(Window& window) = 0;
    virtual void windowRemoved(Window& window, bool removeTimers) = 0;
    virtual void focusChanged(Window& window) = 0;
    virtual void syncNow() = 0;
    // The frame is going; nothing may reach it any more.
    virtual void detach() = 0;
};

} // namespace Native
} // namespace UI
