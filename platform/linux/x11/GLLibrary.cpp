#include "platform/linux/x11/GLLibrary.h"

#include "platform/DynamicLoader.h"

#include <atomic>
#include <memory>

namespace Platform::X11 {

namespace {

std::atomic<bool> g_loaded{false};

template <typename Function>
bool take(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(librarySymbol(library, name));
    return function != nullptr;
}

} // namespace

bool GLLibrary::resolve(void* library) {
    return take(library, "glXQueryExtension", queryExtension) &&
           take(library, "glXChooseFBConfig", chooseFBConfig) &&
           take(library, "glXGetFBConfigAttrib", getFBConfigAttrib) &&
           take(library, "glXCreateNewContext", createNewContext) &&
           take(library, "glXDestroyContext", destroyContext) &&
           take(library, "glXGetProcAddress", getProcAddress) &&
           take(library, "glXQueryExtensionsString", queryExtensionsString) &&
           take(library, "glXGetCurrentContext", getCurrentContext) &&
           take(library, "glXGetCurrentDrawable", getCurrentDrawable) &&
           take(library, "glXMakeContextCurrent", makeContextCurrent) &&
           take(library, "glXSwapBuffers", swapBuffers) &&
           take(library, "glDeleteTextures", deleteTextures) && take(library, "glGenTextures", genTextures) &&
           take(library, "glBindTexture", bindTexture) && take(library, "glTexParameteri", texParameteri) &&
           take(library, "glTexImage2D", texImage2D) && take(library, "glTexSubImage2D", texSubImage2D) &&
           take(library, "glGetError", getError) && take(library, "glPixelStorei", pixelStorei) &&
           take(library, "glViewport", viewport) && take(library, "glMatrixMode", matrixMode) &&
           take(library, "glLoadIdentity", loadIdentity) && take(library, "glOrtho", ortho) &&
           take(library, "glDisable", disable) && take(library, "glEnable", enable) &&
           take(library, "glTexEnvi", texEnvi) && take(library, "glBegin", begin) &&
           take(library, "glEnd", end) && take(library, "glTexCoord2f", texCoord2f) &&
           take(library, "glVertex2f", vertex2f);
}

const GLLibrary* GLLibrary::get() {
    // A function-local static: the first caller loads, concurrent callers
    // wait for it, and a failed load is not tried again at every window.
    static const std::unique_ptr<const GLLibrary> library = []() -> std::unique_ptr<const GLLibrary> {
        void* handle = openLibrary("libGL.so.1");
        if (!handle)
            return nullptr;
        g_loaded = true;
        std::unique_ptr<GLLibrary> loaded(new GLLibrary());
        if (!loaded->resolve(handle))
            return nullptr;
        // Never closed: see the class comment.
        return loaded;
    }();
    return library.get();
}

bool GLLibrary::isLoaded() {
    return g_loaded;
}

} // namespace Platform::X11
