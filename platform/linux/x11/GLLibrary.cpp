/*
 * Loads libGL on demand and fills a table of function pointers from it. The first call of get()
 * opens the library and has resolve() look up the entry points; later calls return the same table,
 * or the same null. A separate flag records that the library was opened, so isLoaded() can answer
 * without causing a load.
 */
#include "platform/linux/x11/GLLibrary.h"

#include "platform/DynamicLoader.h"

#include <atomic>
#include <memory>

namespace Platform::X11 {

namespace {

// Atomic because isLoaded() reads it without waiting for a load that another thread may be running
// in get().
std::atomic<bool> g_loaded{false};

} // namespace

bool GLLibrary::resolve(void* library) {
    // The chain stops at the first lookup that fails and leaves the later pointers null, so get()
    // gives out no partly filled table. A new entry point needs both its member in the class and a
    // lookup here.
    return resolveSymbol(library, "glXQueryExtension", queryExtension) &&
           resolveSymbol(library, "glXChooseFBConfig", chooseFBConfig) &&
           resolveSymbol(library, "glXGetFBConfigAttrib", getFBConfigAttrib) &&
           resolveSymbol(library, "glXCreateNewContext", createNewContext) &&
           resolveSymbol(library, "glXDestroyContext", destroyContext) &&
           resolveSymbol(library, "glXGetProcAddress", getProcAddress) &&
           resolveSymbol(library, "glXQueryExtensionsString", queryExtensionsString) &&
           resolveSymbol(library, "glXGetCurrentContext", getCurrentContext) &&
           resolveSymbol(library, "glXGetCurrentDrawable", getCurrentDrawable) &&
           resolveSymbol(library, "glXMakeContextCurrent", makeContextCurrent) &&
           resolveSymbol(library, "glXSwapBuffers", swapBuffers) &&
           resolveSymbol(library, "glDeleteTextures", deleteTextures) &&
           resolveSymbol(library, "glGenTextures", genTextures) &&
           resolveSymbol(library, "glBindTexture", bindTexture) &&
           resolveSymbol(library, "glTexParameteri", texParameteri) &&
           resolveSymbol(library, "glTexImage2D", texImage2D) &&
           resolveSymbol(library, "glTexSubImage2D", texSubImage2D) &&
           resolveSymbol(library, "glGetError", getError) &&
           resolveSymbol(library, "glPixelStorei", pixelStorei) &&
           resolveSymbol(library, "glViewport", viewport) &&
           resolveSymbol(library, "glMatrixMode", matrixMode) &&
           resolveSymbol(library, "glLoadIdentity", loadIdentity) &&
           resolveSymbol(library, "glOrtho", ortho) && resolveSymbol(library, "glDisable", disable) &&
           resolveSymbol(library, "glEnable", enable) && resolveSymbol(library, "glTexEnvi", texEnvi) &&
           resolveSymbol(library, "glBegin", begin) && resolveSymbol(library, "glEnd", end) &&
           resolveSymbol(library, "glTexCoord2f", texCoord2f) &&
           resolveSymbol(library, "glVertex2f", vertex2f);
}

const GLLibrary* GLLibrary::get() {
    // A function-local static: the first caller loads, concurrent callers
    // wait for it, and a failed load is not tried again at every window.
    static const std::unique_ptr<const GLLibrary> library = []() -> std::unique_ptr<const GLLibrary> {
        void* handle = openLibrary("libGL.so.1");
        if (!handle)
            return nullptr;
        // Set before the entry points are looked up: the library is in the process from here on
        // even if one is missing. isLoaded() can therefore be true while get() returns null.
        g_loaded = true;
        std::unique_ptr<GLLibrary> loaded(new GLLibrary());
        if (!loaded->resolve(handle))
            return nullptr;
        // Never closed: see the class comment.
        return loaded;
    }();
    // The static keeps ownership; callers must not delete the table.
    return library.get();
}

bool GLLibrary::isLoaded() {
    return g_loaded;
}

} // namespace Platform::X11
