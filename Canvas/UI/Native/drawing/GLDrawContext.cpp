/*
 * Presents the inherited memory surface through an OpenGL texture. Creating a bitmap marks the
 * texture as outdated; the next present then makes a new one and uploads the whole picture, while
 * later calls upload only the given rectangles. Drawing and swapping happen in presentRect. Once
 * the texture cannot be made or the swap fails, the GL surface is dropped, and from then on the
 * calls go to the base class.
 */
#include "Canvas/UI/Native/drawing/GLDrawContext.h"

#include "Canvas/UI/Native/pixels/DIBSection.h"

namespace UI {

GLDrawContext::GLDrawContext(String name, std::unique_ptr<Platform::GLSurface> gl,
                             std::shared_ptr<Native::SurfaceBlitter> fallback)
    : MemoryDrawContext(std::move(name), std::move(fallback))
    , m_gl(std::move(gl)) {}

GLDrawContext::~GLDrawContext() = default;

// The base class's resize calls this when the pixel size or scale changes, so the flag is set with
// each new surface.
void GLDrawContext::createBitmap(Size size, float scale) {
    MemoryDrawContext::createBitmap(size, scale);
    m_needsTexture = true;
}

bool GLDrawContext::prepareTexture() {
    const std::shared_ptr<Native::DIBSection>& surface = bitmap();
    if (!m_gl || !surface || !surface->hasPixels())
        return false;
    if (!m_gl->prepareTexture(surface->width(), surface->height())) {
        // A texture that cannot be made means presenting without GL.
        m_gl.reset();
        return false;
    }
    return true;
}

// Returns true when nothing is left to upload, so that an area outside the picture does not stop
// the presentation. The area is cut in logical units, then scaled and cut again to the surface's
// pixels.
bool GLDrawContext::uploadRect(const Rect& logical) {
    const std::shared_ptr<Native::DIBSection>& surface = bitmap();
    if (!m_gl || !surface || !surface->hasPixels())
        return false;
    const Size size = logicalSize();
    const Rect inside = logical.intersected(Rect(0, size.width - 1, 0, size.height - 1));
    const Rect device = inside.scaled(scaleFactor()).intersected(surface->bounds());
    if (inside.isEmpty() || device.isEmpty())
        return true;
    return m_gl->uploadRect(surface->pixels(), surface->stride(), device.left, device.top,
                            static_cast<std::int32_t>(device.width()),
                            static_cast<std::int32_t>(device.height()));
}

void GLDrawContext::present(const std::vector<Rect>& rects, Native::WindowHandle window,
                            Native::DeviceHandle device) {
    if (!m_gl) {
        MemoryDrawContext::present(rects, window, device);
        return;
    }
    const std::shared_ptr<Native::DIBSection>& surface = bitmap();
    if (!surface || !surface->hasPixels())
        return;
    // The flag is cleared only when the texture was made.
    if (m_needsTexture) {
        m_needsTexture = !prepareTexture();
        if (!m_needsTexture) {
            const Size size = logicalSize();
            uploadRect(Rect(0, size.width - 1, 0, size.height - 1));
        } else if (!m_gl) {
            MemoryDrawContext::present(rects, window, device);
            return;
        }
    } else {
        for (const Rect& rect : rects) {
            if (!uploadRect(rect))
                return;
        }
    }
    // This must come before the base call below, which sets the logical size to -1 by -1;
    // presentRect needs the real size if it has to fall back.
    if (!m_needsTexture)
        presentRect(Rect(), window, device);
    // With no rectangles the base class copies nothing and only does its closing work.
    MemoryDrawContext::present({}, window, device);
}

void GLDrawContext::presentRect(const Rect& rect, Native::WindowHandle window, Native::DeviceHandle device) {
    // The base class's present calls this override for each rectangle, so without GL the call is
    // handed back to the base version.
    if (!m_gl) {
        MemoryDrawContext::presentRect(rect, window, device);
        return;
    }
    // The whole texture every time; the rectangle only says that something
    // changed.
    if (!m_gl->drawAndSwap()) {
        // The fallback copies the whole picture, not just the rectangle, because nothing of this
        // frame was shown through GL.
        m_gl.reset();
        const Size size = logicalSize();
        MemoryDrawContext::presentRect(Rect(0, size.width - 1, 0, size.height - 1), window, device);
    }
}

} // namespace UI
