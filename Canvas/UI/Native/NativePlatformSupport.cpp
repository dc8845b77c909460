/*
 * Answers the toolkit's platform questions by asking for the calling thread's window system anew
 * and passing the question on. Where there is none, queries answer 0, false, an empty value or
 * what they were given, and commands do nothing. Rectangles change form on the way out: the window
 * system speaks of corner and size, the toolkit of inclusive edges. Messages and cursor changes go
 * through the thread's host windows, while menus, value entry and accessibility are handed to
 * classes of their own.
 */
#include "Canvas/UI/Native/NativePlatformSupport.h"

#include "Canvas/UI/Cursor.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/accessibility/AccessibilityServerRootWin32.h"
#include "Canvas/UI/Native/dialogs/TextEntryPopup.h"
#include "Canvas/UI/Native/menus/NativeMenu.h"
#include "Canvas/UI/Native/windows/CursorImages.h"
#include "Canvas/UI/Native/windows/NativeAccessibilityPlatform.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"

#include "kvbase/util/ConfigFile.h"

#include "platform/MonitorGeometry.h"

#include <algorithm>
#include <cstdint>

namespace UI::Native {

std::shared_ptr<Platform::WindowSystem> NativePlatformSupport::system() const {
    return Platform::WindowSystem::forCurrentThread();
}

// The parent handle is unnamed because it plays no part in building the host. A thread without a
// window system gets null, so the caller has to test the result.
std::unique_ptr<HostWindow>
NativePlatformSupport::createHostWindow(Canvas& canvas, const String& name, WindowHandle,
                                        std::shared_ptr<Util::ConfigFile> settings) {
    std::shared_ptr<Platform::WindowSystem> windows = system();
    if (!windows)
        return nullptr;
    return std::make_unique<NativeHostWindow>(canvas, name, nullptr, std::move(settings), std::move(windows));
}

void NativePlatformSupport::popupWindowCreated(HostWindow& host) {
    host.markAsPopup();
}

std::shared_ptr<Menu> NativePlatformSupport::createMenu() {
    return std::make_shared<NativeMenu>();
}

std::intptr_t NativePlatformSupport::sendMessage(WindowHandle window, std::uint32_t message,
                                                 std::uintptr_t wParam, std::intptr_t lParam) {
    // Only this thread's windows: a window procedure runs on the thread
    // that made its window.
    NativeHostWindow* host = NativeHostWindow::fromNativeWindow(window);
    if (!host)
        return 0;
    return host->deliver(WindowMessage{message, wParam, lParam, Rect(), 0});
}

WindowHandle NativePlatformSupport::activeWindow() {
    const auto windows = system();
    return windows ? static_cast<WindowHandle>(windows->activeWindow()) : 0;
}

WindowHandle NativePlatformSupport::parentWindow(WindowHandle window) {
    const auto windows = system();
    return windows ? static_cast<WindowHandle>(windows->parentOf(window)) : 0;
}

WindowHandle NativePlatformSupport::topLevelWindow(WindowHandle window) {
    const auto windows = system();
    if (!windows || !window)
        return window;
    // When the window system names no top level, the window stands for itself, so that the caller
    // gets a usable handle back instead of 0.
    const Platform::WindowId top = windows->topLevelOf(window);
    return top ? static_cast<WindowHandle>(top) : window;
}

WindowHandle NativePlatformSupport::windowFromPoint(Point screenPoint) {
    const auto windows = system();
    return windows ? static_cast<WindowHandle>(windows->windowAt(screenPoint.x, screenPoint.y)) : 0;
}

checked_value<Point> NativePlatformSupport::clientOriginOnScreen(WindowHandle window) {
    const auto windows = system();
    // An empty answer keeps an unknown position apart from (0, 0), which is a real point on the
    // screen.
    if (!windows || !window)
        return {};
    const auto rect = windows->screenRect(window);
    if (!rect)
        return {};
    return checked_value<Point>(Point{rect->x, rect->y});
}

bool NativePlatformSupport::hasFocus(WindowHandle window) {
    const auto windows = system();
    // Without the test for 0, a null handle would count as focused whenever the window system
    // reports 0 as the focused window.
    return windows && window != 0 && windows->focusedWindow() == window;
}

void NativePlatformSupport::setFocus(WindowHandle window) {
    if (const auto windows = system())
        windows->setFocus(window);
}

bool NativePlatformSupport::isControlKeyDown() {
    const auto windows = system();
    return windows && windows->keyboardState().control;
}

bool NativePlatformSupport::isShiftKeyDown() {
    const auto windows = system();
    return windows && windows->keyboardState().shift;
}

bool NativePlatformSupport::isAltKeyDown() {
    const auto windows = system();
    return windows && windows->keyboardState().alt;
}

bool NativePlatformSupport::isCapsLockOn() {
    const auto windows = system();
    return windows && windows->keyboardState().capsLockOn;
}

bool NativePlatformSupport::isWindowsKeyDown() {
    const auto windows = system();
    return windows && windows->keyboardState().super;
}

bool NativePlatformSupport::isScrollLockKeyDown() {
    const auto windows = system();
    return windows && windows->keyboardState().scrollLockHeld;
}

checked_value<Point> NativePlatformSupport::cursorScreenPosition() {
    const auto windows = system();
    if (!windows)
        return {};
    const auto position = windows->pointerPosition();
    if (!position)
        return {};
    return checked_value<Point>(Point{position->first, position->second});
}

void NativePlatformSupport::setCursor(const Cursor& cursor) {
    const auto windows = system();
    // The call names no window, so the picture goes to the host that pointerWindow() reports.
    // Without one, or before it has a native window, the cursor stays as it is.
    NativeHostWindow* host = NativeHostWindow::pointerWindow();
    if (!windows || !host || !host->nativeWindow())
        return;
    const CursorPicture picture = cursorPictureFor(cursor.shape());
    // A bitmap wins over a name, and a shape that has neither gets the arrow.
    if (picture.bitmap)
        windows->setBitmapCursor(host->nativeWindow(), *picture.bitmap);
    else
        windows->setNamedCursor(host->nativeWindow(), picture.name.value_or(Platform::CursorName::Arrow));
}

void NativePlatformSupport::captureMouse(WindowHandle window) {
    if (const auto windows = system())
        windows->grabPointer(window);
}

void NativePlatformSupport::releaseMouseCapture() {
    if (const auto windows = system())
        windows->ungrabPointer();
}

Rect NativePlatformSupport::workArea() {
    const auto windows = system();
    if (!windows)
        return Rect();
    const Platform::ScreenRect area = windows->workArea();
    // Right and bottom are the last pixels inside, hence the minus one: an area at x 0 that is
    // 1920 wide gives left 0 and right 1919.
    return Rect(area.x, area.x + area.width - 1, area.y, area.y + area.height - 1);
}

Rect NativePlatformSupport::clampRectToWorkArea(const Rect& rect) {
    const auto windows = system();
    if (!windows)
        return rect;
    return clampRectToArea(rect, workAreaOfRect(rect));
}

Rect NativePlatformSupport::workAreaOfRect(const Rect& rect) {
    const auto windows = system();
    if (!windows)
        return rect;
    // An empty rectangle asks for the monitor of its corner.
    const auto side = [](std::int64_t length) {
        // Clamping in 64 bits before the cast keeps odd rectangles from wrapping: a length of -4,
        // from edges in the wrong order, becomes 0, and 3000000000 becomes 2147483647.
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(length, 0, INT32_MAX));
    };
    const Platform::ScreenRect area = Platform::workAreaHolding(
        *windows, Platform::ScreenRect{rect.left, rect.top, side(rect.width()), side(rect.height())});
    return Rect(area.x, area.x + area.width - 1, area.y, area.y + area.height - 1);
}

// Runs a message loop of its own, so windows may change or go before it returns. The text is
// written only when the answer is true.
bool NativePlatformSupport::runTextEntry(Frame& frame, Point point, String& text, checked_value<int> width,
                                         std::int32_t alignment) {
    return TextEntryPopup::runText(frame, point, text, width, alignment);
}

bool NativePlatformSupport::runKeyEntry(Frame& frame, Point point, KeyCapture& capture,
                                        checked_value<int> width) {
    return TextEntryPopup::runKey(frame, point, capture, width);
}

std::shared_ptr<AccessibilityServerRoot> NativePlatformSupport::createAccessibilityRoot(Frame& frame) {
    return AccessibilityServerRootWin32::create(frame, std::make_shared<NativeAccessibilityPlatform>());
}

void installNativePlatformSupport() {
    // Each call makes a new object, which loses nothing because the class keeps no state between
    // calls.
    PlatformSupport::install(std::make_shared<NativePlatformSupport>());
}

} // namespace UI::Native
