#include "platform/DynamicLoader.h"

#include "platform/RegularFile.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace Platform {

void* openLibrary(const std::string& path) noexcept {
    if (path.empty())
        return nullptr;
    // A path comes from a setting or a folder and may name a FIFO, which
    // dlopen would wait on for good; a bare name is the system's to find.
    if (path.find('/') != std::string::npos && !RegularFile::openForReading(path).isOpen())
        return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* openOwnedLibrary(const std::string& absolutePath) noexcept {
    if (absolutePath.empty() || absolutePath.front() != '/')
        return nullptr;
    const RegularFile file = RegularFile::openForReading(absolutePath);
    if (!file.isOpen())
        return nullptr;
    struct stat status {};
    if (::fstat(file.descriptor(), &status) != 0 || (status.st_uid != ::geteuid() && status.st_uid != 0) ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return nullptr;
    // The file just checked, through its descriptor: a file put in its
    // place after the check is not the one loaded.
    const std::string viaDescriptor = "/proc/self/fd/" + std::to_string(file.descriptor());
    return dlopen(viaDescriptor.c_str(), RTLD_NOW | RTLD_LOCAL);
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
    link_map* module = nullptr;
    if (!address || dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 ||
        !info.dli_fname || !*info.dli_fname)
        return std::nullopt;
    try {
        // The program itself is named as it was started (argv[0], perhaps
        // relative to a working directory long changed): its own file is
        // what the kernel knows.
        if (module && (!module->l_name || !*module->l_name)) {
            char path[PATH_MAX];
            const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
            if (length > 0)
                return std::string(path, std::size_t(length));
        }
        return std::string(info.dli_fname);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace Platform
