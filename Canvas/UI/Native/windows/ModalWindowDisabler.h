#pragma once

#include "Canvas/UI/DrawContext.h"

#include <vector>

namespace UI::Native {

// While a modal dialog is up, the thread's other windows take no input: the
// disabler disables every enabled host window of the thread that stands for
// a top-level window (a top-level one, or one embedded in another
// program's window) other than the owner, and enables again, when it goes,
// those it disabled that still exist. Windows disabled before stay so.
//
// Threads: the user-interface thread.
class ModalWindowDisabler {
public:
    explicit ModalWindowDisabler(WindowHandle owner);
    ~ModalWindowDisabler();
    ModalWindowDisabler(const ModalWindowDisabler&) = delete;
    ModalWindowDisabler& operator=(const ModalWindowDisabler&) = delete;

    const std::vector<WindowHandle>& disabled() const { return m_disabled; }

private:
    std::vector<WindowHandle> m_disabled;
};

} // namespace UI::Native
