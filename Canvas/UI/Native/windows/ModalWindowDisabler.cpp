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

ModalWindowDisabler::ModalWindowDisabler(WindowHandle owner, Targets targets) {
    if (targets == Targets::Owner) {
        NativeHostWindow* window = owner ? NativeHostWindow::fromNativeWindow(owner) : nullptr;
        if (window && window->isEnabled())
            disable(*window, m_disabled);
        return;
    }
    for (NativeHostWindow* window : NativeHostWindow::openWindows()) {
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
        if (NativeHostWindow* window = NativeHostWindow::fromNativeWindow(handle))
            window->setEnabled(true);
    }
}

} // namespace UI::Native
