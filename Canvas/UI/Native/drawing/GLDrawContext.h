#pragma once

#include "Canvas/UI/Native/drawing/MemoryDrawContext.h"

#include "platform/WindowSystem.h"

#include <memory>

namespace UI {

// The draw context of every native host window: it draws like the memory
// context and presents through OpenGL. A new surface (after a resize) is
// uploaded whole into a new texture at the next presentation; after that
// only the presented rectangles (cut to the picture) are replaced; then the
// whole texture is drawn as one quad and shown. Without a GL surface (no
// GLX, or the texture could not be made) it presents for good through the
// memory context's blitter (the window system's image copy).
//
// Threads: the user-interface thread that paints.
class GLDrawContext final : public MemoryDrawContext {
public:
    GLDrawContext(String name, std::unique_ptr<Platform::GLSurface> gl,
                  std::shared_ptr<Native::SurfaceBlitter> fallback);
    ~GLDrawContext() override;

    void present(const std::vector<Rect>& rects, Native::WindowHandle window,
                 Native::DeviceHandle device) override;
    void presentRect(const Rect& rect, Native::WindowHandle window, Native::DeviceHandle device) override;
    void createBitmap(Size size, float scale) override;

    // Whether presentation goes through OpenGL.
    bool usable() const { return m_gl != nullptr; }

private:
    bool prepareTexture();
    bool uploadRect(const Rect& logical);

    std::unique_ptr<Platform::GLSurface> m_gl;
    bool m_needsTexture = false;
};

} // namespace UI
