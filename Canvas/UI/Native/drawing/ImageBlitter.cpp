/*
 * Copies a rectangle of a surface into a window through the platform's image surface. The blit
 * cuts the source to the surface, places a rectangle of that size at the destination, cuts this to
 * the window's current size and moves the source start by the same amount. Device handles play no
 * part, so acquiring gives 0 and releasing does nothing.
 */
#include "Canvas/UI/Native/drawing/ImageBlitter.h"

#include "Canvas/UI/Native/pixels/DIBSection.h"

namespace UI::Native {

ImageBlitter::ImageBlitter(std::unique_ptr<Platform::ImageSurface> surface, WindowSize windowSize)
    : m_surface(std::move(surface))
    , m_windowSize(std::move(windowSize)) {}

DeviceHandle ImageBlitter::acquireDevice(WindowHandle) {
    return 0;
}

void ImageBlitter::releaseDevice(WindowHandle, DeviceHandle) {}

void ImageBlitter::blit(DeviceHandle, WindowHandle, const DIBSection& surface, const Rect& source,
                        Point destination, const Rect&) {
    if (!m_surface || !surface.hasPixels())
        return;
    // The destination rectangle cut to the window, and the source with it.
    Rect area = source.intersected(surface.bounds());
    if (area.isEmpty())
        return;
    // Right and bottom edges are inclusive, hence the -1: a width of 100 at x = -10 spans -10 to
    // 89.
    Rect target(destination.x, destination.x + static_cast<int>(area.width()) - 1, destination.y,
                destination.y + static_cast<int>(area.height()) - 1);
    if (m_windowSize) {
        const Size window = m_windowSize();
        target = target.intersected(Rect(0, window.width - 1, 0, window.height - 1));
        if (target.isEmpty())
            return;
    }
    // How much was cut off at the left and top. For the span -10 to 89 cut to 0 to 89, dx is 10,
    // so 90 columns are copied, starting 10 further into the source.
    const int dx = target.left - destination.x;
    const int dy = target.top - destination.y;
    m_surface->put(surface.pixels(), surface.stride(), surface.width(), surface.height(), area.left + dx,
                   area.top + dy, static_cast<std::int32_t>(target.width()),
                   static_cast<std::int32_t>(target.height()), target.left, target.top);
}

} // namespace UI::Native
