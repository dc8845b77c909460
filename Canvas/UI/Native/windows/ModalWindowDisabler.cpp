#include "Canvas/UI/Native/windows/ModalWindowDisabler.h"

#include "Canvas/UI/Native/windows/NativeHostWindow.h"

namespace UI::Native {

ModalWindowDisabler::ModalWindowDisabler(WindowHandle owner) {
    for (NativeHostWindow* window : NativeHostWindow::openWindows()) {
        if (window->nativeWindow() == owner || !window->isEnabled())
            continue;
        // A popup inside one of our own windows belongs to that window.
        if (!window->isTopLevel() && !window->isEmbedded())
            continue;
        window->setEnabled(false);
        m_disabled.push_back(window->nativeWindow());
    }
}

ModalWindowDisabler::~ModalWindowDisabler() {
    for (WindowHandle handle : m_disabled) {
        if (NativeHostWindow* window = NativeHostWindow::fromNativeWindow(handle))
            window->setEnabled(true);
    }
}

} // namespace UI::Native
