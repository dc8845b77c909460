/*
 * Keeps one non-owning main-window pointer per thread and asks the modal loop to quit when the
 * native window behind it is destroyed.
 */
#include "Canvas/UI/Native/windows/ApplicationMainWindow.h"

#include "Canvas/UI/Native/windows/ModalLoop.h"

namespace UI {

namespace {

// One per user-interface thread: a main window owns that thread's menus.
ApplicationMainWindow*& registeredWindow() {
    thread_local ApplicationMainWindow* window = nullptr;
    return window;
}

} // namespace

ApplicationMainWindow::ApplicationMainWindow(Native::WindowHandle nativeWindow)
    : m_nativeWindow(nativeWindow) {}

ApplicationMainWindow::~ApplicationMainWindow() {
    // A window that was replaced must not unregister its successor.
    if (registeredWindow() == this)
        registeredWindow() = nullptr;
}

ApplicationMainWindow* ApplicationMainWindow::registered() {
    return registeredWindow();
}

void ApplicationMainWindow::setRegistered(ApplicationMainWindow* window) {
    registeredWindow() = window;
}

void ApplicationMainWindow::setAcceleratorTable(std::unique_ptr<Native::AcceleratorTable> table) {
    // The old table is destroyed before the new one is stored, so its destructor never runs with
    // the new one in place.
    m_acceleratorTable.reset();
    m_acceleratorTable = std::move(table);
}

void ApplicationMainWindow::quit() {
    Native::ModalLoop::quit(0);
}

void ApplicationMainWindow::nativeWindowDestroyed(Native::WindowHandle window) {
    ApplicationMainWindow* main = registeredWindow();
    // A zero handle never matches, so a main window without a native window does not quit.
    if (main && window != 0 && main->m_nativeWindow == window)
        main->quit();
}

} // namespace UI
