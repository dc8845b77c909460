#pragma once

#include "Canvas/UI/DrawContext.h"

#include "params/UI/Point.h"
#include "params/UI/Rect.h"

namespace UI::Native {

class DIBSection;

// Where a memory draw context's picture goes when it is presented: the
// presentation back end of the host window (an XImage put, an OpenGL
// texture upload). A present acquires the window's device once, copies each
// rectangle and releases it.
//
// Threads: called on the user-interface thread that paints.
class SurfaceBlitter {
public:
    virtual ~SurfaceBlitter() = default;

    virtual DeviceHandle acquireDevice(WindowHandle window) = 0;
    virtual void releaseDevice(WindowHandle window, DeviceHandle device) = 0;
    // Copies the source rectangle (device pixels, inside the surface) to
    // the destination point of the device. `target` is the context's stored
    // target rectangle, handed along for back ends that want it.
    virtual void blit(DeviceHandle device, WindowHandle window, const DIBSection& surface, const Rect& source,
                      Point destination, const Rect& target) = 0;
};

} // namespace UI::Native
