#include "Canvas/UI/HostWindow.h"

#include "Canvas/UI/PixelGeometry.h"
#include "Canvas/UI/PlatformSupport.h"

#include <algorithm>
#include <cstdint>

namespace UI::Native {

HostWindow::~HostWindow() = default;

void HostWindow::dirtyRectAdded(const Rect&) {}

void HostWindow::tickWanted() {}

Rect HostWindow::fittedToWorkArea(const Rect& rect) const {
    if (rect.isEmpty())
        return PlatformSupport::current().clampRectToWorkArea(rect);
    const float scale = scaleFactor();
    const Point size{saturatedInt(rect.width()), saturatedInt(rect.height())};
    const Point onScreen = frameToScreen(size, Point{}, scale);
    const Rect wanted(rect.left, saturatedInt(std::int64_t(rect.left) + onScreen.x - 1), rect.top,
                      saturatedInt(std::int64_t(rect.top) + onScreen.y - 1));
    const Rect fitted = PlatformSupport::current().clampRectToWorkArea(wanted);
    // A side the work area did not shrink keeps its size exactly; a shrunk
    // one takes the frame pixels that fit whole.
    const Point fittedSize{saturatedInt(fitted.width()), saturatedInt(fitted.height())};
    const Point shrunk = screenToFrame(fittedSize, Point{}, scale);
    const int width = fittedSize.x == onScreen.x ? size.x : std::max(1, shrunk.x);
    const int height = fittedSize.y == onScreen.y ? size.y : std::max(1, shrunk.y);
    return Rect(fitted.left, saturatedInt(std::int64_t(fitted.left) + width - 1), fitted.top,
                saturatedInt(std::int64_t(fitted.top) + height - 1));
}

} // namespace UI::Native
