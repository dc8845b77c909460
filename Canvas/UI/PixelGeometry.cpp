#include "Canvas/UI/PixelGeometry.h"

#include "platform/SystemInfo.h"

#include <algorithm>
#include <cmath>

namespace UI {

Size surfaceSizeLimit() {
    const std::optional<Platform::DesktopExtent> desktop = Platform::systemInfo().desktopExtent();
    // A desktop without pixels is a window system that could not say.
    if (!desktop || desktop->width <= 0 || desktop->height <= 0)
        return Size{kMaxSurfaceSide, kMaxSurfaceSide};
    return Size{std::min(desktop->width, kMaxSurfaceSide), std::min(desktop->height, kMaxSurfaceSide)};
}

Size boundedSurfaceSize(Size wanted) {
    const Size limit = surfaceSizeLimit();
    return Size{std::min(wanted.width, limit.width), std::min(wanted.height, limit.height)};
}

namespace {

// The host windows refuse scales outside this range as well.
double usableScale(float scale) noexcept {
    return std::isfinite(scale) && scale >= 0.25f && scale <= 10.0f ? double(scale) : 1.0;
}

int saturated(double value) noexcept {
    if (!(value > double(std::numeric_limits<int>::min())))
        return std::numeric_limits<int>::min();
    if (!(value < double(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

int toScreen(int frame, int origin, double scale) {
    return saturated(double(origin) + std::floor(double(frame) * scale + 0.5));
}

// The frame pixel p whose span [round(p x s), round((p + 1) x s)) holds
// the screen pixel d: the p with p x s < d + 0.5 <= (p + 1) x s.
int toFrame(int screen, int origin, double scale) {
    return saturated(std::ceil((double(screen) - double(origin) + 0.5) / scale) - 1.0);
}

} // namespace

Point frameToScreen(Point framePoint, Point origin, float scale) noexcept {
    const double s = usableScale(scale);
    return Point{toScreen(framePoint.x, origin.x, s), toScreen(framePoint.y, origin.y, s)};
}

Point screenToFrame(Point screenPoint, Point origin, float scale) noexcept {
    const double s = usableScale(scale);
    return Point{toFrame(screenPoint.x, origin.x, s), toFrame(screenPoint.y, origin.y, s)};
}

} // namespace UI
