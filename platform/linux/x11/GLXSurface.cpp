#include "platform/linux/x11/GLXSurface.h"

#include "platform/linux/x11/X11Connection.h"

#include <GL/gl.h>

#include <cstring>

namespace Platform::X11 {

namespace {

using SwapIntervalFunction = void (*)(Display*, GLXDrawable, int);

} // namespace

std::unique_ptr<GLXSurface> GLXSurface::create(std::shared_ptr<Connection> connection, ::Window window) {
    Display* display = connection->display();
    int errorBase = 0;
    int eventBase = 0;
    if (!glXQueryExtension(display, &errorBase, &eventBase))
        return nullptr;
    // A double-buffered RGBA configuration of the window's own visual.
    const int attributes[] = {GLX_X_RENDERABLE,
                              True,
                              GLX_DRAWABLE_TYPE,
                              GLX_WINDOW_BIT,
                              GLX_RENDER_TYPE,
                              GLX_RGBA_BIT,
                              GLX_DOUBLEBUFFER,
                              True,
                              None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (!configs)
        return nullptr;
    const VisualID wanted = XVisualIDFromVisual(connection->visual());
    GLXFBConfig chosen = nullptr;
    for (int i = 0; i < count && !chosen; ++i) {
        int visual = 0;
        if (glXGetFBConfigAttrib(display, configs[i], GLX_VISUAL_ID, &visual) == Success &&
            static_cast<VisualID>(visual) == wanted)
            chosen = configs[i];
    }
    GLXContext context =
        chosen ? glXCreateNewContext(display, chosen, GLX_RGBA_TYPE, nullptr, True) : nullptr;
    XFree(configs);
    if (!context || !connection->syncAndCheck()) {
        if (context)
            glXDestroyContext(display, context);
        return nullptr;
    }
    auto surface = std::unique_ptr<GLXSurface>(new GLXSurface(std::move(connection), window, context));
    if (!surface->makeCurrent())
        return nullptr;
    // Presenting must not wait for the display's refresh.
    if (const auto swapInterval = reinterpret_cast<SwapIntervalFunction>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")))) {
        const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
        if (extensions && std::strstr(extensions, "GLX_EXT_swap_control"))
            swapInterval(display, window, 0);
    }
    return surface;
}

GLXSurface::GLXSurface(std::shared_ptr<Connection> connection, ::Window window, GLXContext context)
    : m_connection(std::move(connection))
    , m_window(window)
    , m_context(context) {}

GLXSurface::~GLXSurface() {
    Display* display = m_connection->display();
    if (makeCurrent() && m_texture)
        glDeleteTextures(1, &m_texture);
    if (glXGetCurrentContext() == m_context)
        glXMakeContextCurrent(display, None, None, nullptr);
    glXDestroyContext(display, m_context);
    m_connection->flush();
}

bool GLXSurface::makeCurrent() {
    if (glXGetCurrentContext() == m_context && glXGetCurrentDrawable() == m_window)
        return true;
    return glXMakeContextCurrent(m_connection->display(), m_window, m_window, m_context) == True;
}

bool GLXSurface::prepareTexture(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0 || !makeCurrent())
        return false;
    if (m_texture)
        glDeleteTextures(1, &m_texture);
    m_texture = 0;
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &m_texture);
        m_texture = 0;
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

bool GLXSurface::uploadRect(const std::uint32_t* pixels, std::int32_t stride, std::int32_t x, std::int32_t y,
                            std::int32_t width, std::int32_t height) {
    if (!m_texture || !makeCurrent() || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > m_width ||
        y + height > m_height)
        return false;
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // The words are 0xAARRGGBB, so the bytes in memory are B, G, R, A.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE,
                    pixels + static_cast<std::ptrdiff_t>(y) * stride + x);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return glGetError() == GL_NO_ERROR;
}

bool GLXSurface::drawAndSwap() {
    if (!m_texture || !makeCurrent())
        return false;
    const auto [windowWidth, windowHeight] = m_connection->knownSize(m_window);
    // The picture sits at the window's top-left, one texel per pixel; GL
    // counts rows from the bottom.
    glViewport(0, windowHeight - m_height, m_width, m_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, m_width, m_height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(0.0f, static_cast<float>(m_height));
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(static_cast<float>(m_width), 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(static_cast<float>(m_width), static_cast<float>(m_height));
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glXSwapBuffers(m_connection->display(), m_window);
    (void)windowWidth;
    const bool ok = glGetError() == GL_NO_ERROR;
    m_connection->flush();
    return ok;
}

} // namespace Platform::X11
