#include "platform/DynamicLoader.h"

#include "platform/AccountTables.h"
#include "platform/RegularFile.h"
#include "platform/linux/SharedObjectFile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <utility>

namespace Platform {

namespace {

constexpr const char* kNotAbsolute = "is not an absolute path";
constexpr const char* kNotRegular = "is missing or not a regular file";
constexpr const char* kNotReadable = "cannot be read: this user may not read the file (permission denied)";
constexpr const char* kNotOurs = "may be changed by others";
constexpr const char* kNotLoaded = "cannot be loaded (the system's loader refused it)";
constexpr const char* kNotTheFileChecked =
    "is not the file loaded under its name (replaced meanwhile, or another file of that name is loaded)";

// One line of the process's map: the file mapped at an address.
struct Mapping {
    std::string path;
    unsigned int deviceMajor = 0;
    unsigned int deviceMinor = 0;
    unsigned long inode = 0;

    bool isFile(const struct stat& file) const noexcept {
        return deviceMajor == major(file.st_dev) && deviceMinor == minor(file.st_dev) && inode == file.st_ino;
    }
};

// The name of the file mapped from start to end, as the kernel keeps it.
// The map's line writes a newline in a name as "\012" (a name that holds
// "\012" itself reads the same there), so the name comes from the
// mapping's own link; the line's, with the newlines put back, where that
// cannot be read.
std::string mappedFileName(unsigned long long start, unsigned long long end, const std::string& inMap) {
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/map_files/%llx-%llx", start, end);
    char path[PATH_MAX];
    const ssize_t length = ::readlink(link, path, sizeof(path) - 1);
    if (length > 0 && path[0] == '/')
        return std::string(path, std::size_t(length));
    std::string name;
    name.reserve(inMap.size());
    constexpr std::string_view kNewline = "\\012";
    for (std::size_t i = 0; i < inMap.size();) {
        if (std::string_view(inMap).substr(i, kNewline.size()) == kNewline) {
            name += '\n';
            i += kNewline.size();
        } else {
            name += inMap[i++];
        }
    }
    return name;
}

// The mapping that holds the address, from the process's map; nothing when
// no mapping holds it. The path is empty for memory that is no file's.
std::optional<Mapping> mappingAt(const void* address) {
    std::ifstream maps("/proc/self/maps");
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        Mapping mapping;
        int pathStart = -1;
        // start-end permissions offset device inode path
        if (std::sscanf(line.c_str(), "%llx-%llx %*s %*s %x:%x %lu %n", &start, &end, &mapping.deviceMajor,
                        &mapping.deviceMinor, &mapping.inode, &pathStart) < 5 ||
            pathStart < 0 || wanted < start || wanted >= end)
            continue;
        mapping.path = mappedFileName(start, end, line.substr(std::size_t(pathStart)));
        // A file removed or replaced since it was mapped keeps its old name
        // with this mark.
        constexpr std::string_view kDeleted = " (deleted)";
        if (mapping.path.ends_with(kDeleted))
            mapping.path.resize(mapping.path.size() - kDeleted.size());
        return mapping;
    }
    return std::nullopt;
}

// Whether the loaded library's image comes from the file: its dynamic
// section lies in a mapping of the file's device and inode.
bool isImageOf(void* handle, const struct stat& file) noexcept {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld)
        return false;
    try {
        const std::optional<Mapping> mapping = mappingAt(map->l_ld);
        return mapping && mapping->isFile(file);
    } catch (...) {
        return false;
    }
}

// The open file's own path, as the kernel knows it (every link resolved);
// empty when it has none any more.
std::string realPathOf(int descriptor) {
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof(path) - 1);
    if (length <= 0 || path[0] != '/')
        return {};
    const std::string_view real(path, std::size_t(length));
    return real.ends_with(" (deleted)") ? std::string() : std::string(real);
}

// The words of a problem made for one file, valid until the thread checks
// another; a fixed buffer, since a library that holds a thread-local object
// with a destructor could no longer be unloaded.
const char* heldProblem(const std::string& words) noexcept {
    thread_local char held[512];
    std::snprintf(held, sizeof(held), "%s", words.c_str());
    return held;
}

// Why the file cannot be opened, when that is a permission: the first
// folder on its way that this user may not search, else the file itself.
// Null when the failure is of another kind.
const char* permissionProblem(const std::string& absolutePath, int error) noexcept {
    if (error != EACCES && error != EPERM)
        return nullptr;
    try {
        for (std::string::size_type slash = absolutePath.find('/', 1); slash != std::string::npos;
             slash = absolutePath.find('/', slash + 1)) {
            const std::string folder = absolutePath.substr(0, slash);
            if (::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) != 0 &&
                (errno == EACCES || errno == EPERM))
                return heldProblem("cannot be read: this user may not enter its folder " + folder +
                                   " (permission denied)");
        }
    } catch (...) {
    }
    return kNotReadable;
}

// An owned library's file, open and checked; `problem` says why it cannot
// be loaded, null when it can.
struct CheckedLibrary {
    RegularFile file;
    struct stat status {};
    const char* problem = nullptr;
};

CheckedLibrary checkOwnedLibrary(const std::string& absolutePath, const AccountTables& accounts) noexcept {
    CheckedLibrary checked;
    if (absolutePath.empty() || absolutePath.front() != '/') {
        checked.problem = kNotAbsolute;
        return checked;
    }
    checked.file = RegularFile::openForReading(absolutePath);
    const int descriptor = checked.file.descriptor();
    if (!checked.file.isOpen() || ::fstat(descriptor, &checked.status) != 0) {
        const char* denied = permissionProblem(absolutePath, errno);
        checked.problem = denied ? denied : kNotRegular;
        return checked;
    }
    try {
        const std::string others = accounts.whoElseMayChange(checked.status.st_uid, checked.status.st_gid,
                                                             checked.status.st_mode, ::geteuid());
        if (!others.empty()) {
            checked.problem = heldProblem(std::string(kNotOurs) + ": " + others);
            return checked;
        }
    } catch (...) {
        checked.problem = kNotOurs;
        return checked;
    }
    checked.problem = sharedObjectProblem(descriptor, std::uint64_t(checked.status.st_size));
    return checked;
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

void* openOwnedLibrary(const std::string& absolutePath, const char** problem) noexcept {
    const char* ignored = nullptr;
    const char*& why = problem ? *problem : ignored;
    CheckedLibrary checked = checkOwnedLibrary(absolutePath, AccountTables::system());
    why = checked.problem;
    if (why)
        return nullptr;
    try {
        // The file just checked, by the name the kernel gives the open file,
        // which every report of the process then shows. Another file may have
        // taken that name since the check, or one loaded earlier under it
        // may still be loaded (the loader hands that one back): the image
        // must be the file checked, else it is unloaded again.
        const std::string realPath = realPathOf(checked.file.descriptor());
        if (realPath.empty()) {
            why = kNotRegular;
            return nullptr;
        }
        void* handle = dlopen(realPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            why = kNotLoaded;
            return nullptr;
        }
        if (!isImageOf(handle, checked.status)) {
            dlclose(handle);
            why = kNotTheFileChecked;
            return nullptr;
        }
        return handle;
    } catch (...) {
        why = kNotLoaded;
        return nullptr;
    }
}

const char* ownedLibraryProblem(const std::string& absolutePath) noexcept {
    return checkOwnedLibrary(absolutePath, AccountTables::system()).problem;
}

const char* ownedLibraryProblem(const std::string& absolutePath, const AccountTables& accounts) noexcept {
    return checkOwnedLibrary(absolutePath, accounts).problem;
}

bool isFileOfModule(const std::string& path, const void* address) noexcept {
    try {
        const RegularFile file = RegularFile::openForReading(path);
        struct stat status {};
        if (!file.isOpen() || ::fstat(file.descriptor(), &status) != 0)
            return false;
        // The same file has the same build ID, so the process's map (long in
        // a host with many plug-ins) is read only when there are none.
        const std::string ownId = loadedModuleBuildId(address);
        const std::string fileId =
            ownId.empty() ? std::string()
                          : sharedObjectBuildId(file.descriptor(), std::uint64_t(status.st_size));
        if (!ownId.empty() && !fileId.empty())
            return fileId == ownId;
        const std::optional<Mapping> mapping = mappingAt(address);
        return mapping && mapping->isFile(status);
    } catch (...) {
        return false;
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

std::optional<std::string> modulePathContaining(const void* address) noexcept {
    Dl_info info{};
    link_map* module = nullptr;
    if (!address || dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 ||
        !info.dli_fname || !*info.dli_fname)
        return std::nullopt;
    try {
        // The name a module was loaded by may no longer lead to its file, or
        // lead elsewhere: a link (a plug-in folder holds a link to the
        // installed library), a path relative to a working directory since
        // changed, the program's argv[0]. The file mapped there is what the
        // kernel knows, every link resolved.
        if (std::optional<Mapping> mapped = mappingAt(address); mapped && mapped->path.starts_with('/'))
            return std::move(mapped->path);
        if (module && (!module->l_name || !*module->l_name)) {
            char path[PATH_MAX];
            const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
            if (length > 0)
                return std::string(path, std::size_t(length));
        }
        if (info.dli_fname[0] == '/')
            return std::string(info.dli_fname);
        return std::nullopt;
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

bool inSameModule(const void* first, const void* second) noexcept {
    Dl_info info{};
    link_map* firstModule = nullptr;
    link_map* secondModule = nullptr;
    return first && second &&
           dladdr1(first, &info, reinterpret_cast<void**>(&firstModule), RTLD_DL_LINKMAP) != 0 &&
           dladdr1(second, &info, reinterpret_cast<void**>(&secondModule), RTLD_DL_LINKMAP) != 0 &&
           firstModule && firstModule == secondModule;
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
