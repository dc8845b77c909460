#pragma once

#include "Canvas/UI/Native/pixels/SurfaceBlitter.h"

#include "params/UI/Size.h"
#include "platform/WindowSystem.h"

#include <functional>
#include <memory>

namespace UI::Native {

// The plain presentation of a host window's picture: each rectangle copied
// into the window through the window system's image surface (XPutImage,
// shared memory when offered). A rectangle is cut to the surface and to the
// window's current size, so a stale or overhanging area copies only what
// both have.
//
// Threads: the user-interface thread of the window.
class ImageBlitter final : public SurfaceBlitter {
public:
    using WindowSize = std::function<Size()>;

    ImageBlitter(std::unique_ptr<Platform::ImageSurface> surface, WindowSize windowSize);

    DeviceHandle acquireDevice(WindowHandle window) override;
    void releaseDevice(WindowHandle window, DeviceHandle device) override;
    void blit(DeviceHandle device, WindowHandle window, const DIBSection& surface, const Rect& source,
              Point destination, const Rect& target) override;

    bool usesSharedMemory() const { return m_surface && m_surface->usesSharedMemory(); }

private:
    std::unique_ptr<Platform::ImageSurface> m_surface;
    WindowSize m_windowSize;
};

} // namespace UI::Native
