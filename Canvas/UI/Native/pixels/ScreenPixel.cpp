/*
 * Asks the calling thread's window system for one pixel and ORs in full alpha; without a window
 * system or a pixel, black comes back.
 */
#include "Canvas/UI/Native/pixels/ScreenPixel.h"

#include "platform/WindowSystem.h"

namespace UI::Native {

std::uint32_t captureScreenPixel(Point screenPoint) {
    constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
    const auto system = Platform::WindowSystem::forCurrentThread();
    if (!system)
        return kOpaqueBlack;
    const auto pixel = system->screenPixel(screenPoint.x, screenPoint.y);
    return pixel ? *pixel | kOpaqueBlack : kOpaqueBlack;
}

} // namespace UI::Native
