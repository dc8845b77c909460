#pragma once

#include <optional>
#include <string>

// Run-time loading of shared libraries. Handles are opaque; null means none.
// Any thread may call; the system serialises loading and unloading.
namespace Platform {

class AccountTables;

// Loads a library by path, or by bare file name through the system's search
// path, with every symbol resolved now so that a broken library fails here
// rather than at its first call. A path (a name with a "/") is loaded only
// when it leads to a regular file, which is checked without waiting (see
// RegularFile). Null when it cannot be loaded. Each successful open must be
// matched by one closeLibrary.
void* openLibrary(const std::string& path) noexcept;

// Loads a library only by an absolute path, and only when the file is a
// regular file owned by this user or by root that no other user may write
// (a library someone else could have put or changed there is never run):
// not every user, and its group only when that is its owner's private group
// (AccountTables::whyNotPrivateGroup); and a shared object of this build's
// kind whose every segment the file holds (a copy cut short would fault the process in the
// system's loader, where nothing can catch it). The file is opened without
// waiting (a FIFO there is refused at once) and checked on the open file,
// then loaded by its real path, so that crash reports, debuggers and
// sanitizers name it, and the loaded image must be the file checked (the
// same device and inode): one put in its place between the check and the
// load is unloaded again. Null otherwise, or when it cannot be loaded, with
// `problem` (when given) set to why; a successful open is closed with
// closeLibrary.
void* openOwnedLibrary(const std::string& absolutePath, const char** problem = nullptr) noexcept;

// Why openOwnedLibrary would refuse the file, found by the same checks
// without loading it (an open, a status and a read of the headers); null
// when it would load it, as far as a file can tell. The words follow the
// file's name in a message: "<path> is cut short (...)". Words that name
// the file's own mode, owner or group stay valid until the thread's next
// check of a library.
const char* ownedLibraryProblem(const std::string& absolutePath) noexcept;
// The same, with the users and groups read from the tables given.
const char* ownedLibraryProblem(const std::string& absolutePath, const AccountTables& accounts) noexcept;

// Whether the file at the path is the loaded module whose image holds the
// address, or a copy of it: the same file (device and inode, links
// followed) or the same build (equal build IDs, the linker's hash of the
// contents). False when it is neither or cannot be read. Read from the
// file, without loading it.
bool isFileOfModule(const std::string& path, const void* address) noexcept;

// The address of an exported symbol; null when the handle is null or the
// library does not export the name.
void* librarySymbol(void* handle, const std::string& name) noexcept;

// Sets a function pointer to the library's export of that name; false, with
// the pointer null, when there is none.
template <typename Function>
bool resolveSymbol(void* handle, const char* name, Function& function) noexcept {
    function = reinterpret_cast<Function>(librarySymbol(handle, name));
    return function != nullptr;
}

// Drops one reference; the library is unloaded with the last. Null is ignored.
void closeLibrary(void* handle) noexcept;

// Opens the library (as openLibrary) for a table of its entry points, which
// resolve(handle) fills, answering whether it found every one. When one is
// missing the library is closed again, as nothing of it ran; otherwise it is
// never closed, since the table points into it. False when it cannot be
// loaded or lacks an entry point.
template <typename Resolve>
bool openForEntryPoints(const std::string& library, Resolve resolve) noexcept {
    void* handle = openLibrary(library);
    if (!handle)
        return false;
    if (!resolve(handle)) {
        closeLibrary(handle);
        return false;
    }
    return true;
}

// The file of the loaded module (the executable or a shared library) whose
// image holds the address, e.g. a function of this library itself: the file
// mapped there, whatever name it was loaded by (a link, a relative path).
// Nothing when no module holds it.
std::optional<std::string> modulePathContaining(const void* address) noexcept;

// The absolute path of `fileName` in the folder of the loaded module whose
// image holds the address: where a library finds the files installed beside
// it, whatever the working directory or search path, and beside its own
// file when it was loaded through a link to it. Nothing when that
// folder is unknown.
std::optional<std::string> pathBesideModule(const void* address, const std::string& fileName) noexcept;

// Whether both addresses lie in the image of one loaded module; false when
// either lies in none.
bool inSameModule(const void* first, const void* second) noexcept;

// Keeps the loaded shared library whose image holds the address in the
// process until it ends: closes of it no longer unload it. For a library that
// has handed its own functions to one that is never unloaded. False when no
// loaded library holds the address.
bool keepLoaded(const void* address) noexcept;

} // namespace Platform
