/*
 * Holds the process-wide slot for the windowing implementation and the answers given when none is
 * installed or an override is absent. Callers reach the object through current(), which picks the
 * installed one or a built-in headless one on each call. Most operations simply report nothing,
 * but topLevelWindow and workAreaAt compute their answers from other virtual calls, so overriding
 * parentWindow or workAreaOfRect changes them too. clampRectToArea is separate arithmetic that
 * asks the system nothing.
 */
#include "Canvas/UI/PlatformSupport.h"

#include "Canvas/UI/AccessibilityServerRoot.h"
#include "Canvas/UI/CanvasUICodeToken.h"
#include "Canvas/UI/HostWindow.h"

#include "kvbase/util/ConfigFile.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace UI::Native {

namespace {

std::shared_ptr<PlatformSupport>& installed() {
    // Built on the first call, so an install() run from another file's static initialiser finds it
    // ready.
    static std::shared_ptr<PlatformSupport> support;
    return support;
}

} // namespace

PlatformSupport::~PlatformSupport() = default;

PlatformSupport& PlatformSupport::current() {
    static PlatformSupport headless;
    // The returned reference owns nothing: an install() that drops the last shared pointer leaves
    // it dangling.
    PlatformSupport* support = installed().get();
    return support ? *support : headless;
}

void PlatformSupport::install(std::shared_ptr<PlatformSupport> support) {
    installed() = std::move(support);
}

std::unique_ptr<HostWindow> PlatformSupport::createHostWindow(Canvas&, const String&, WindowHandle,
                                                              std::shared_ptr<Util::ConfigFile>) {
    return nullptr;
}

void PlatformSupport::popupWindowCreated(HostWindow&) {}

std::shared_ptr<Menu> PlatformSupport::createMenu() {
    return nullptr;
}

std::intptr_t PlatformSupport::sendMessage(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) {
    return 0;
}

Rect PlatformSupport::emptyRect() {
    return Rect(0, -1, 0, -1);
}

WindowHandle PlatformSupport::activeWindow() {
    return 0;
}

WindowHandle PlatformSupport::parentWindow(WindowHandle) {
    return 0;
}

// Climbs until parentWindow answers null. A null window comes back as null, and with the default
// parentWindow each window is its own top level.
WindowHandle PlatformSupport::topLevelWindow(WindowHandle window) {
    // Bounded, so that a system answering a cycle cannot hold the walk.
    for (int depth = 0; window && depth < 64; ++depth) {
        const WindowHandle parent = parentWindow(window);
        if (!parent)
            break;
        window = parent;
    }
    return window;
}

WindowHandle PlatformSupport::windowFromPoint(Point) {
    return 0;
}

// An unset value, so that callers can tell an unknown origin from one at (0, 0).
checked_value<Point> PlatformSupport::clientOriginOnScreen(WindowHandle) {
    return {};
}

bool PlatformSupport::hasFocus(WindowHandle) {
    return false;
}

void PlatformSupport::setFocus(WindowHandle) {}

bool PlatformSupport::isControlKeyDown() {
    return false;
}

bool PlatformSupport::isShiftKeyDown() {
    return false;
}

bool PlatformSupport::isAltKeyDown() {
    return false;
}

bool PlatformSupport::isCapsLockOn() {
    return false;
}

checked_value<Point> PlatformSupport::cursorScreenPosition() {
    return {};
}

void PlatformSupport::setCursor(const Cursor&) {}

void PlatformSupport::captureMouse(WindowHandle) {}

void PlatformSupport::releaseMouseCapture() {}

Rect PlatformSupport::clampRectToWorkArea(const Rect& rect) {
    return rect;
}

Rect PlatformSupport::workAreaOfRect(const Rect& rect) {
    return rect;
}

Rect PlatformSupport::workAreaAt(Point anchor) {
    // Edges are inclusive, so equal left and right still span one pixel.
    const Rect probe(anchor.x, anchor.x, anchor.y, anchor.y);
    const Rect area = workAreaOfRect(probe);
    // No work area is one pixel: that is the probe given back unknown.
    return area == probe ? Rect() : area;
}

Rect clampRectToArea(const Rect& rect, const Rect& area) {
    if (area.isEmpty() || rect.isEmpty())
        return rect;
    // In 64 bits: a stored or requested rectangle may have its edges at
    // either end of the int range.
    const std::int64_t width = std::min(rect.width(), area.width());
    const std::int64_t height = std::min(rect.height(), area.height());
    // The width was cut to the area's first, so the upper bound never falls below the lower one,
    // as std::clamp requires. With an area of 0 to 99, a 50 wide rectangle at left 80 gets the
    // upper bound 99 - 50 + 1 = 50 and ends up at 50 to 99.
    const std::int64_t left = std::clamp<std::int64_t>(rect.left, area.left, area.right - width + 1);
    const std::int64_t top = std::clamp<std::int64_t>(rect.top, area.top, area.bottom - height + 1);
    return Rect(static_cast<int>(left), static_cast<int>(left + width - 1), static_cast<int>(top),
                static_cast<int>(top + height - 1));
}

bool PlatformSupport::runTextEntry(Frame&, Point, String&, checked_value<int>, std::int32_t) {
    return false;
}

bool PlatformSupport::runKeyEntry(Frame&, Point, KeyCapture&, checked_value<int>) {
    return false;
}

std::shared_ptr<AccessibilityServerRoot> PlatformSupport::createAccessibilityRoot(Frame&) {
    return nullptr;
}

std::shared_ptr<CanvasUICodeToken> PlatformSupport::applicationUICodeToken() {
    return nullptr;
}

} // namespace UI::Native
