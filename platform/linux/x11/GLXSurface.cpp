/*
 * Shows a picture in an X window by way of one GL texture and a GLX context made for the window's
 * visual. The order of use is create(), then prepareTexture() for the picture's size, uploadRect()
 * for changed parts and drawAndSwap() to show the result; a new size needs prepareTexture() again
 * and a full upload. Each of these steps first calls makeCurrent(), because the current context is
 * state of the thread and another surface may have changed it. The texture name doubles as the
 * ready mark: while it is zero, uploading and drawing return false.
 */
#include "platform/linux/x11/GLXSurface.h"

#include "platform/linux/x11/GLLibrary.h"
#include "platform/linux/x11/PresenterChoice.h"
#include "platform/linux/x11/X11Connection.h"

#include <cstring>

namespace Platform::X11 {

namespace {

using SwapIntervalFunction = void (*)(Display*, GLXDrawable, int);

} // namespace

std::unique_ptr<GLXSurface> GLXSurface::create(std::shared_ptr<Connection> connection, ::Window window) {
    Display* display = connection->display();
    // Decided before the GL library is loaded: where the shared-memory copy
    // wins, the driver never enters the process.
    if (choosePresenter(display) != Presenter::GLX)
        return nullptr;
    const auto visual = connection->visualOf(window);
    if (!visual)
        return nullptr;
    const GLLibrary* gl = GLLibrary::get();
    if (!gl)
        return nullptr;
    int errorBase = 0;
    int eventBase = 0;
    if (!gl->queryExtension(display, &errorBase, &eventBase))
        return nullptr;
    // A double-buffered RGBA configuration of the window's own visual, on
    // its screen.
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
    GLXFBConfig* configs = gl->chooseFBConfig(display, visual->screen, attributes, &count);
    if (!configs)
        return nullptr;
    // Context and window must agree on the visual, or making the context current on the window
    // fails with a BadMatch error. The attribute list cannot ask for one visual, so the
    // configurations are compared by id.
    const VisualID wanted = XVisualIDFromVisual(visual->visual);
    GLXFBConfig chosen = nullptr;
    for (int i = 0; i < count && !chosen; ++i) {
        int configVisual = 0;
        if (gl->getFBConfigAttrib(display, configs[i], GLX_VISUAL_ID, &configVisual) == Success &&
            static_cast<VisualID>(configVisual) == wanted)
            chosen = configs[i];
    }
    GLXContext context =
        chosen ? gl->createNewContext(display, chosen, GLX_RGBA_TYPE, nullptr, True) : nullptr;
    XFree(configs);
    // X errors arrive asynchronously, so a non-null context alone does not prove that the server
    // accepted it.
    if (!context || !connection->syncAndCheck()) {
        if (context)
            gl->destroyContext(display, context);
        return nullptr;
    }
    // The surface owns the context from here on, so the early return below destroys it through the
    // destructor. The connection has been moved from; only the display taken at the start is used
    // after this.
    auto surface = std::unique_ptr<GLXSurface>(new GLXSurface(std::move(connection), window, *gl, context));
    if (!surface->makeCurrent())
        return nullptr;
    // Presenting must not wait for the display's refresh.
    if (const auto swapInterval = reinterpret_cast<SwapIntervalFunction>(
            gl->getProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")))) {
        // glXGetProcAddress may return a pointer even for a function the driver does not support;
        // the extension string decides whether it may be called.
        const char* extensions = gl->queryExtensionsString(display, visual->screen);
        if (extensions && std::strstr(extensions, "GLX_EXT_swap_control"))
            swapInterval(display, window, 0);
    }
    return surface;
}

GLXSurface::GLXSurface(std::shared_ptr<Connection> connection, ::Window window, const GLLibrary& gl,
                       GLXContext context)
    : m_connection(std::move(connection))
    , m_window(window)
    , m_gl(gl)
    , m_context(context) {}

GLXSurface::~GLXSurface() {
    Display* display = m_connection->display();
    // Texture names belong to a context, so the deletion needs this one current. If that fails,
    // the texture goes with the context, which shares its objects with no other.
    if (makeCurrent() && m_texture)
        m_gl.deleteTextures(1, &m_texture);
    // GLX puts off destroying a context while it is current, so it is released first.
    if (m_gl.getCurrentContext() == m_context)
        m_gl.makeContextCurrent(display, None, None, nullptr);
    m_gl.destroyContext(display, m_context);
    m_connection->flush();
}

bool GLXSurface::makeCurrent() {
    // The drawable is compared as well as the context, and the switch is skipped when both already
    // match.
    if (m_gl.getCurrentContext() == m_context && m_gl.getCurrentDrawable() == m_window)
        return true;
    return m_gl.makeContextCurrent(m_connection->display(), m_window, m_window, m_context) == True;
}

bool GLXSurface::prepareTexture(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0 || !makeCurrent())
        return false;
    if (m_texture)
        m_gl.deleteTextures(1, &m_texture);
    m_texture = 0;
    m_gl.genTextures(1, &m_texture);
    m_gl.bindTexture(GL_TEXTURE_2D, m_texture);
    m_gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    m_gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    m_gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    m_gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The null pointer allocates storage without filling it: the contents are undefined until
    // uploadRect() has covered them.
    m_gl.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    if (m_gl.getError() != GL_NO_ERROR) {
        m_gl.deleteTextures(1, &m_texture);
        m_texture = 0;
        return false;
    }
    // The size is recorded only once the storage exists, since uploadRect() checks its rectangles
    // against it.
    m_width = width;
    m_height = height;
    return true;
}

bool GLXSurface::uploadRect(const std::uint32_t* pixels, std::int32_t stride, std::int32_t x, std::int32_t y,
                            std::int32_t width, std::int32_t height) {
    if (!m_texture || !makeCurrent() || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > m_width ||
        y + height > m_height)
        return false;
    m_gl.bindTexture(GL_TEXTURE_2D, m_texture);
    // The words are 0xAARRGGBB, so the bytes in memory are B, G, R, A.
    m_gl.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GL counts the row length in pixels, and so does stride. The pixels pointer is the start of
    // the whole picture: with a stride of 100, a rectangle at x = 10, y = 2 starts at word 210.
    m_gl.pixelStorei(GL_UNPACK_ROW_LENGTH, stride);
    m_gl.texSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE,
                       pixels + static_cast<std::ptrdiff_t>(y) * stride + x);
    // Unpack settings stay in the context, so the default of tightly packed rows is put back.
    m_gl.pixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return m_gl.getError() == GL_NO_ERROR;
}

bool GLXSurface::drawAndSwap() {
    if (!m_texture || !makeCurrent())
        return false;
    // In a window 600 high, a picture of 400 rows gets a viewport starting at 200, which puts it
    // against the top. In a window 300 high the start is -100, and the lowest 100 rows are cut
    // off.
    const auto [windowWidth, windowHeight] = m_connection->knownSize(m_window);
    // The picture sits at the window's top-left, one texel per pixel; GL
    // counts rows from the bottom.
    m_gl.viewport(0, windowHeight - m_height, m_width, m_height);
    m_gl.matrixMode(GL_PROJECTION);
    m_gl.loadIdentity();
    // Bottom and top are given swapped, so y grows downwards and the vertices below are plain
    // picture coordinates.
    m_gl.ortho(0.0, m_width, m_height, 0.0, -1.0, 1.0);
    m_gl.matrixMode(GL_MODELVIEW);
    m_gl.loadIdentity();
    m_gl.disable(GL_LIGHTING);
    m_gl.disable(GL_BLEND);
    m_gl.disable(GL_DEPTH_TEST);
    m_gl.enable(GL_TEXTURE_2D);
    m_gl.bindTexture(GL_TEXTURE_2D, m_texture);
    // Shows the texels unchanged, whatever the current colour is.
    m_gl.texEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The strip runs top-left, bottom-left, top-right, bottom-right, making two triangles. Texture
    // coordinate 0 is the first uploaded row, which lands at the top.
    m_gl.begin(GL_TRIANGLE_STRIP);
    m_gl.texCoord2f(0.0f, 0.0f);
    m_gl.vertex2f(0.0f, 0.0f);
    m_gl.texCoord2f(0.0f, 1.0f);
    m_gl.vertex2f(0.0f, static_cast<float>(m_height));
    m_gl.texCoord2f(1.0f, 0.0f);
    m_gl.vertex2f(static_cast<float>(m_width), 0.0f);
    m_gl.texCoord2f(1.0f, 1.0f);
    m_gl.vertex2f(static_cast<float>(m_width), static_cast<float>(m_height));
    m_gl.end();
    m_gl.disable(GL_TEXTURE_2D);
    // The back buffer is undefined after a swap, which is why the whole picture is drawn each
    // time, even after a small upload.
    m_gl.swapBuffers(m_connection->display(), m_window);
    (void)windowWidth;
    const bool ok = m_gl.getError() == GL_NO_ERROR;
    m_connection->flush();
    return ok;
}

} // namespace Platform::X11
