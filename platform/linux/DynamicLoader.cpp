#include "platform/DynamicLoader.h"

#include <dlfcn.h>

namespace Platform {

void* openLibrary(const std::string& path) noexcept {
    if (path.empty())
        return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* librarySymbol(void* handle, const std::string& name) noexcept {
    if (!handle || name.empty())
        return nullptr;
    return dlsym(handle, name.c_str());
}

void closeLibrary(void* handle) noexcept {
    if (handle)
        dlclose(handle);
}

std::optional<std::string> modulePathContaining(const void* address) noexcept {
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return std::nullopt;
    try {
        return std::string(info.dli_fname);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace Platform
