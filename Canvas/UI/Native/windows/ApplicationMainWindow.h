#pragma once

#include "Canvas/UI/DrawContext.h"

#include <memory>

namespace UI {

namespace Native {
// A keyboard-accelerator table the native menus build; opaque here.
class AcceleratorTable {
public:
    virtual ~AcceleratorTable() = default;
};
} // namespace Native

// The main window of an application that registers one (a plug-in inside a
// host has none): it keeps the process's one accelerator table, and when its
// own native window goes, the application's main loop ends.
//
// Threads: the user-interface thread; the registered window is one per
// such thread (each sees its own, or none).
class ApplicationMainWindow {
public:
    explicit ApplicationMainWindow(Native::WindowHandle nativeWindow);
    ~ApplicationMainWindow();
    ApplicationMainWindow(const ApplicationMainWindow&) = delete;
    ApplicationMainWindow& operator=(const ApplicationMainWindow&) = delete;

    // The registered window, or null; registering another replaces it.
    static ApplicationMainWindow* registered();
    static void setRegistered(ApplicationMainWindow* window);

    Native::WindowHandle nativeWindow() const { return m_nativeWindow; }
    void setNativeWindow(Native::WindowHandle window) { m_nativeWindow = window; }

    // Takes the new table; the one held before is destroyed. Null leaves
    // none.
    void setAcceleratorTable(std::unique_ptr<Native::AcceleratorTable> table);
    const Native::AcceleratorTable* acceleratorTable() const { return m_acceleratorTable.get(); }

    // Ends the application's main loop with exit code 0.
    void quit();

    // A host window's native window went: quits when it is the registered
    // main window's own.
    static void nativeWindowDestroyed(Native::WindowHandle window);

private:
    Native::WindowHandle m_nativeWindow;
    std::unique_ptr<Native::AcceleratorTable> m_acceleratorTable;
};

} // namespace UI
