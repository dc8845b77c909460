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
    // The rectangle's position is the window's own top-left pixel: its
    // frame (title bar, borders) goes around it and must fit too.
    const FrameMargins margins = frameMargins();
    const Rect wanted(saturatedInt(std::int64_t(rect.left) - margins.left),
                      saturatedInt(std::int64_t(rect.left) + onScreen.x - 1 + margins.right),
                      saturatedInt(std::int64_t(rect.top) - margins.top),
                      saturatedInt(std::int64_t(rect.top) + onScreen.y - 1 + margins.bottom));
    const Rect outer = PlatformSupport::current().clampRectToWorkArea(wanted);
    const Rect fitted(saturatedInt(std::int64_t(outer.left) + margins.left),
                      saturatedInt(std::int64_t(outer.right) - margins.right),
                      saturatedInt(std::int64_t(outer.top) + margins.top),
                      saturatedInt(std::int64_t(outer.bottom) - margins.bottom));
    // A side the work area did not shrink keeps its size exactly; a shrunk
    // one takes the frame pixels that fit whole.
    const Point fittedSize{std::max(1, saturatedInt(fitted.width())),
                           std::max(1, saturatedInt(fitted.height()))};
    const Point shrunk = screenToFrame(fittedSize, Point{}, scale);
    const int width = fittedSize.x == onScreen.x ? size.x : std::max(1, shrunk.x);
    const int height = fittedSize.y == onScreen.y ? size.y : std::max(1, shrunk.y);
    return Rect(fitted.left, saturatedInt(std::int64_t(fitted.left) + width - 1), fitted.top,
                saturatedInt(std::int64_t(fitted.top) + height - 1));
}

} // namespace UI::Native
