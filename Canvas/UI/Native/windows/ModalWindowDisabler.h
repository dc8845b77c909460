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
// The owner itself is left alone by that form, as the system's own boxes
// disable their owner on their own: a box or an entry drawn by the toolkit
// stands in for them with a second disabler of the Owner form, which
// disables only the owner's host window (when it is one of this thread's
// and enabled). Disabling a window also ends its frame's mouse capture, as
// the system's does: the release of a button held then would never reach it.
// A text entry holds only its owner's keys, buttons and wheel, with the
// OwnerKeys form: pointer moves still reach the owner, and a press there
// (which ends the entry) is held until the entry is over.
//
// Threads: the user-interface thread.
class ModalWindowDisabler {
public:
    enum class Targets { AllButOwner, Owner, OwnerKeys };

    explicit ModalWindowDisabler(WindowHandle owner, Targets targets = Targets::AllButOwner);
    ~ModalWindowDisabler();
    ModalWindowDisabler(const ModalWindowDisabler&) = delete;
    ModalWindowDisabler& operator=(const ModalWindowDisabler&) = delete;

    const std::vector<WindowHandle>& disabled() const { return m_disabled; }

private:
    std::vector<WindowHandle> m_disabled;
    Targets m_targets;
};

} // namespace UI::Native
