#include "Canvas/UI/PixelGeometry.h"

#include "platform/SystemInfo.h"

#include <algorithm>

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

} // namespace UI
