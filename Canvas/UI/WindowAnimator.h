#pragma once

namespace UI {

class Window;

// The running window animations of one frame (moves, resizes, fades). The
// frame makes it, ticks it first in every frame tick and tells it when a
// window leaves the frame.
//
// User-interface thread only.
class WindowAnimator {
public:
    WindowAnimator() = default;
    WindowAnimator(const WindowAnimator&) = delete;
    WindowAnimator& operator=(const WindowAnimator&) = delete;
    virtual ~WindowAnimator();

    // Advances every running animation.
    virtual void tick() = 0;
    // Stops the window's animations; nothing of them touches it afterwards.
    virtual void stopAnimations(Window& window) = 0;
};

} // namespace UI
