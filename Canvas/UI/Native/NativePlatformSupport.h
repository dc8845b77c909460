#pragma once

#include "Canvas/UI/PlatformSupport.h"

#include "platform/WindowSystem.h"

namespace UI::Native {

// The toolkit's platform support on the window system of the calling
// thread (Platform::WindowSystem::forCurrentThread): host windows
// (NativeHostWindow), focus, the keyboard as it is now, the pointer with its
// pictures and grab, the work area, and the popups that type a value in
// place (TextEntryPopup). Without a display every answer is the headless
// one.
//
// Threads: install() at library start (installToolkit) or a test's set-up;
// everything else on any user-interface thread, several at once: it keeps
// no state, and each call acts on the calling thread's connection and host
// windows.
class NativePlatformSupport : public PlatformSupport {
public:
    std::unique_ptr<HostWindow> createHostWindow(Canvas& canvas, const String& name, WindowHandle parent,
                                                 std::shared_ptr<Util::ConfigFile> settings) override;
    // The host window takes the pointer and the keys while it shows.
    void popupWindowCreated(HostWindow& host) override;
    // A NativeMenu.
    std::shared_ptr<Menu> createMenu() override;
    // Delivered at once, inside the window's lock bracket, as the window
    // system's events are.
    std::intptr_t sendMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) override;
    WindowHandle activeWindow() override;
    WindowHandle parentWindow(WindowHandle window) override;
    WindowHandle topLevelWindow(WindowHandle window) override;
    WindowHandle windowFromPoint(Point screenPoint) override;
    checked_value<Point> clientOriginOnScreen(WindowHandle window) override;
    bool hasFocus(WindowHandle window) override;
    void setFocus(WindowHandle window) override;
    bool isControlKeyDown() override;
    bool isShiftKeyDown() override;
    bool isAltKeyDown() override;
    bool isCapsLockOn() override;
    checked_value<Point> cursorScreenPosition() override;
    void setCursor(const Cursor& cursor) override;
    void captureMouse(WindowHandle window) override;
    void releaseMouseCapture() override;
    // The monitors' work areas (Platform::workAreaHolding).
    Rect clampRectToWorkArea(const Rect& rect) override;
    Rect workAreaOfRect(const Rect& rect) override;
    bool runTextEntry(Frame& frame, Point point, String& text, checked_value<int> width,
                      std::int32_t alignment) override;
    bool runKeyEntry(Frame& frame, Point point, KeyCapture& capture, checked_value<int> width) override;
    std::shared_ptr<AccessibilityServerRoot> createAccessibilityRoot(Frame& frame) override;

    // Windows key and Scroll Lock, which the toolkit core does not ask.
    bool isWindowsKeyDown();
    bool isScrollLockKeyDown();
    // The work area of the screen: the desktop's, else the whole screen.
    Rect workArea();

private:
    std::shared_ptr<Platform::WindowSystem> system() const;
};

// Installs the native platform support for the process on its own, for a
// program of the native layer without the rest of the toolkit; the library
// installs it with the toolkit (installToolkit).
void installNativePlatformSupport();

} // namespace UI::Native
