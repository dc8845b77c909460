#pragma once

#include "platform/WindowSystem.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <memory>

namespace Platform::X11 {

class Connection;

// The OpenGL presentation of one window: a GLX context on the window, one
// texture of the picture's size, rectangles replaced with glTexSubImage2D,
// one textured quad drawn at the window's top-left, swapped without waiting
// for the vertical blank.
//
// Threads: the connection's thread.
class GLXSurface final : public GLSurface {
public:
    // Null when the server offers no GLX or no configuration for the
    // window's visual, or the context cannot be made.
    static std::unique_ptr<GLXSurface> create(std::shared_ptr<Connection> connection, ::Window window);
    ~GLXSurface() override;

    bool prepareTexture(std::int32_t width, std::int32_t height) override;
    bool uploadRect(const std::uint32_t* pixels, std::int32_t stride, std::int32_t x, std::int32_t y,
                    std::int32_t width, std::int32_t height) override;
    bool drawAndSwap() override;

private:
    GLXSurface(std::shared_ptr<Connection> connection, ::Window window, GLXContext context);
    bool makeCurrent();

    std::shared_ptr<Connection> m_connection;
    ::Window m_window;
    GLXContext m_context;
    GLuint m_texture = 0;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
};

} // namespace Platform::X11
