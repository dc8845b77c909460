/*
 * Construction records the focused window; destruction gives it the focus again.
 */
#include "Canvas/UI/Native/dialogs/FocusReturn.h"

#include "Canvas/UI/Native/windows/NativeHostWindow.h"

#include "platform/WindowSystem.h"

#include <utility>

namespace UI::Native {

// m_system is declared first, so it is set before m_window's initialiser reads through it.
FocusReturn::FocusReturn(std::shared_ptr<Platform::WindowSystem> system)
    : m_system(std::move(system))
    , m_window(static_cast<WindowHandle>(m_system->focusedWindow())) {}

FocusReturn::~FocusReturn() {
    if (m_window && NativeHostWindow::fromNativeWindow(m_window))
        m_system->setFocus(m_window);
}

} // namespace UI::Native
