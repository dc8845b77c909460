#pragma once

#include <GL/gl.h>
#include <GL/glx.h>

namespace Platform::X11 {

// The GL and GLX entry points the GLX presentation calls, taken from the
// system's libGL at the first request rather than linked: loading the GL
// library pulls in the display driver (tens of megabytes and most of a
// library load's time), which a process presenting through shared memory
// never needs.
//
// Once loaded, the library stays for the life of the process: drivers keep
// thread-local state and exit handlers that must not outlive their code.
//
// Threads: any thread may ask for it; the first request loads, the others
// wait for it.
class GLLibrary {
public:
    // Null when the library or one of its entry points is missing; asked
    // again later, the answer stays the same.
    static const GLLibrary* get();
    // Whether the library has been loaded in this process.
    static bool isLoaded();

    Bool (*queryExtension)(Display*, int*, int*) = nullptr;
    GLXFBConfig* (*chooseFBConfig)(Display*, int, const int*, int*) = nullptr;
    int (*getFBConfigAttrib)(Display*, GLXFBConfig, int, int*) = nullptr;
    GLXContext (*createNewContext)(Display*, GLXFBConfig, int, GLXContext, Bool) = nullptr;
    void (*destroyContext)(Display*, GLXContext) = nullptr;
    void (*(*getProcAddress)(const GLubyte*))() = nullptr;
    const char* (*queryExtensionsString)(Display*, int) = nullptr;
    GLXContext (*getCurrentContext)() = nullptr;
    GLXDrawable (*getCurrentDrawable)() = nullptr;
    Bool (*makeContextCurrent)(Display*, GLXDrawable, GLXDrawable, GLXContext) = nullptr;
    void (*swapBuffers)(Display*, GLXDrawable) = nullptr;

    void (*deleteTextures)(GLsizei, const GLuint*) = nullptr;
    void (*genTextures)(GLsizei, GLuint*) = nullptr;
    void (*bindTexture)(GLenum, GLuint) = nullptr;
    void (*texParameteri)(GLenum, GLenum, GLint) = nullptr;
    void (*texImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) = nullptr;
    void (*texSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum,
                          const void*) = nullptr;
    GLenum (*getError)() = nullptr;
    void (*pixelStorei)(GLenum, GLint) = nullptr;
    void (*viewport)(GLint, GLint, GLsizei, GLsizei) = nullptr;
    void (*matrixMode)(GLenum) = nullptr;
    void (*loadIdentity)() = nullptr;
    void (*ortho)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble) = nullptr;
    void (*disable)(GLenum) = nullptr;
    void (*enable)(GLenum) = nullptr;
    void (*texEnvi)(GLenum, GLenum, GLint) = nullptr;
    void (*begin)(GLenum) = nullptr;
    void (*end)() = nullptr;
    void (*texCoord2f)(GLfloat, GLfloat) = nullptr;
    void (*vertex2f)(GLfloat, GLfloat) = nullptr;

private:
    GLLibrary() = default;
    bool resolve(void* library);
};

} // namespace Platform::X11
