#pragma once

#include "platform/WindowSystem.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <memory>

namespace Platform::X11 {

class Connection;
class GLLibrary;

// The OpenGL presentation of one window: a GLX context on the window, one
// texture of the picture's size, rectangles replaced with glTexSubImage2D,
// one textured quad drawn at the window's top-left, swapped without waiting
// for the vertical blank. Made only where GLX is the presentation that pays
// (PresenterChoice); the GL library is loaded by the first one made.
//
// Threads: the connection's thread.
class GLXSurface final : public GLSurface {
public:
    // Null where the shared-memory image copy is the better presentation,
    // or when the GL library cannot be loaded, the server offers no GLX or
    // no configuration for the window's visual, or the context cannot be
    // made.
    static std::unique_ptr<GLXSurface> create(std::shared_ptr<Connection> connection, ::Window window);
    ~GLXSurface() override;

    bool prepareTexture(std::int32_t width, std::int32_t height) override;
    bool uploadRect(const std::uint32_t* pixels, std::int32_t stride, std::int32_t x, std::int32_t y,
                    std::int32_t width, std::int32_t height) override;
    bool drawAndSwap() override;

private:
    GLXSurface(std::shared_ptr<Connection> connection, ::Window window, const GLLibrary& gl,
               GLXContext context);
    bool makeCurrent();

    std::shared_ptr<Connection> m_connection;
    ::Window m_window;
    const GLLibrary& m_gl;
    GLXContext m_context;
    GLuint m_texture = 0;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
};

} // namespace Platform::X11
