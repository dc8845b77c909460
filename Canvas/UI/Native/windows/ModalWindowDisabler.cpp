/*
 * Construction blocks input to the chosen host windows and records their handles in m_disabled;
 * destruction walks that list and lifts the same kind of block. Handles are kept rather than
 * pointers because a window may close while the dialog is up. Windows already disabled are passed
 * over, so nested disablers each undo only their own work.
 */
#include "Canvas/UI/Native/windows/ModalWindowDisabler.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"

namespace UI::Native {

namespace {

void disable(NativeHostWindow& window, std::vector<WindowHandle>& disabled) {
    if (Frame* frame = window.frame())
        frame->releaseMouseCapture();
    window.setEnabled(false);
    disabled.push_back(window.nativeWindow());
}

} // namespace

ModalWindowDisabler::ModalWindowDisabler(WindowHandle owner, Targets targets)
    : m_targets(targets) {
    if (targets != Targets::AllButOwner) {
        NativeHostWindow* window = owner ? NativeHostWindow::fromNativeWindow(owner) : nullptr;
        // An owner already held by an outer disabler is not recorded, so this destructor leaves it
        // held.
        if (!window || !window->isEnabled() || window->takesPointerMovesOnly())
            return;
        if (targets == Targets::Owner) {
            disable(*window, m_disabled);
        } else {
            if (Frame* frame = window->frame())
                frame->releaseMouseCapture();
            window->setPointerMovesOnly(true);
            m_disabled.push_back(owner);
        }
        return;
    }
    for (NativeHostWindow* window : NativeHostWindow::openWindows()) {
        // A null owner matches no open window, so none is spared on that account.
        if (window->nativeWindow() == owner || !window->isEnabled())
            continue;
        // A popup inside one of our own windows belongs to that window.
        if (!window->isTopLevel() && !window->isEmbedded())
            continue;
        disable(*window, m_disabled);
    }
}

ModalWindowDisabler::~ModalWindowDisabler() {
    for (WindowHandle handle : m_disabled) {
        // A window closed meanwhile has left the registry: the lookup gives null and it is
        // skipped.
        NativeHostWindow* window = NativeHostWindow::fromNativeWindow(handle);
        if (window && m_targets == Targets::OwnerKeys)
            window->setPointerMovesOnly(false);
        else if (window)
            window->setEnabled(true);
    }
}

} // namespace UI::Native
