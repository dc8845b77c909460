#include "platform/DynamicLoader.h"

#include "platform/RegularFile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>

namespace Platform {

namespace {

// Copies of one descriptor, held open together so that each takes a new
// number, and closed at once.
class HeldDescriptors {
public:
    HeldDescriptors() = default;
    HeldDescriptors(const HeldDescriptors&) = delete;
    HeldDescriptors& operator=(const HeldDescriptors&) = delete;
    ~HeldDescriptors() {
        for (std::size_t i = 0; i < m_count; ++i)
            ::close(m_descriptors[i]);
    }

    // The copy's number; -1 when no more can be made.
    int copy(int descriptor) noexcept {
        if (m_count == m_descriptors.size())
            return -1;
        const int copied = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        if (copied >= 0)
            m_descriptors[m_count++] = copied;
        return copied;
    }

private:
    std::array<int, 64> m_descriptors{};
    std::size_t m_count = 0;
};

// Whether the loaded library's image comes from the file: its dynamic
// section lies in a mapping of the file's device and inode.
bool isImageOf(void* handle, const struct stat& file) noexcept {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld)
        return false;
    const auto address = reinterpret_cast<std::uintptr_t>(map->l_ld);
    try {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line)) {
            unsigned long low = 0;
            unsigned long high = 0;
            unsigned int deviceMajor = 0;
            unsigned int deviceMinor = 0;
            unsigned long inode = 0;
            if (std::sscanf(line.c_str(), "%lx-%lx %*s %*s %x:%x %lu", &low, &high, &deviceMajor,
                            &deviceMinor, &inode) != 5 ||
                address < low || address >= high)
                continue;
            return deviceMajor == major(file.st_dev) && deviceMinor == minor(file.st_dev) &&
                   inode == file.st_ino;
        }
    } catch (...) {
    }
    return false;
}

} // namespace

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
    // place after the check is not the one loaded. The loader knows a loaded
    // library by every name it was opened under, and an earlier library
    // opened through a descriptor since closed carries that number's name,
    // which the loader would hand back instead of this file. So the result
    // must be this file's image, else the descriptor is copied to a new
    // number and the load tried again.
    HeldDescriptors copies;
    int descriptor = file.descriptor();
    for (;;) {
        const std::string viaDescriptor = "/proc/self/fd/" + std::to_string(descriptor);
        void* handle = dlopen(viaDescriptor.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle || isImageOf(handle, status))
            return handle;
        dlclose(handle);
        descriptor = copies.copy(descriptor);
        if (descriptor < 0)
            return nullptr;
    }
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

namespace {

// The absolute path of the file mapped at the address, from the process's
// map; nothing when no file is mapped there.
std::optional<std::string> mappedFileAt(const void* address) {
    std::ifstream maps("/proc/self/maps");
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        int pathStart = -1;
        // start-end permissions offset device inode path
        if (std::sscanf(line.c_str(), "%llx-%llx %*s %*s %*s %*s %n", &start, &end, &pathStart) < 2 ||
            pathStart < 0)
            continue;
        if (wanted < start || wanted >= end)
            continue;
        const std::string path = line.substr(std::size_t(pathStart));
        if (path.empty() || path.front() != '/')
            return std::nullopt;
        return path;
    }
    return std::nullopt;
}

} // namespace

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
        // A library loaded by a relative path keeps that name, relative to
        // the working directory of the moment, and one loaded through its
        // open descriptor (openOwnedLibrary) the descriptor's name, closed
        // since: the file mapped there is what the kernel knows.
        if (info.dli_fname[0] != '/' || std::string_view(info.dli_fname).starts_with("/proc/self/fd/")) {
            if (std::optional<std::string> mapped = mappedFileAt(address))
                return mapped;
        }
        return std::string(info.dli_fname);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> pathBesideModule(const void* address, const std::string& fileName) noexcept {
    const std::optional<std::string> module = modulePathContaining(address);
    const std::string::size_type slash = module ? module->rfind('/') : std::string::npos;
    if (!module || slash == std::string::npos || module->front() != '/')
        return std::nullopt;
    try {
        return module->substr(0, slash + 1) + fileName;
    } catch (...) {
        return std::nullopt;
    }
}

bool keepLoaded(const void* address) noexcept {
    Dl_info info{};
    link_map* module = nullptr;
    if (!address || dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 ||
        !module || !module->l_name || !*module->l_name)
        return false;
    // The loader finds the loaded library by the name it was loaded under and
    // marks it never to be unloaded; the reference this takes is dropped again.
    void* handle = dlopen(module->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

} // namespace Platform
