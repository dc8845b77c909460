// Mesa's software GL driver keeps a few blocks in its own globals and is
// unloaded when the last display that used it closes. Under LeakSanitizer
// those blocks then count as leaked, from a module it can no longer name.
// Programs that open GL contexts (the X test programs and the test host)
// link this file so that, in sanitizer builds, the driver stays loaded for
// the life of the process and its globals stay reachable; our own leaks are
// reported as before.

#if defined(__SANITIZE_ADDRESS__)

#include <dlfcn.h>

#include <array>

namespace {

const bool glDriverKept = [] {
    constexpr std::array<const char*, 2> drivers = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                                                    "/usr/lib/dri/swrast_dri.so"};
    for (const char* path : drivers) {
        if (dlopen(path, RTLD_NOW | RTLD_NODELETE))
            return true;
    }
    return false;
}();

} // namespace

#endif
