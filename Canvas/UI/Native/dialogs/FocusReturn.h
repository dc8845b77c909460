#pragma once

#include "Canvas/UI/DrawContext.h"

#include <memory>

namespace Platform {
class WindowSystem;
}

namespace UI::Native {

// Gives the keyboard back, as a dialog that took it closes, to the window of
// this thread that had it when the dialog opened; that window's frame then
// focuses the control it had focused (Frame::onHostFocusGained), as the
// system does for the owner of a dialog. A window that went meanwhile, or
// another program's, is left alone.
//
// User-interface thread only.
class FocusReturn {
public:
    explicit FocusReturn(std::shared_ptr<Platform::WindowSystem> system);
    ~FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    std::shared_ptr<Platform::WindowSystem> m_system;
    WindowHandle m_window;
};

} // namespace UI::Native
