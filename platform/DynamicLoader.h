#pragma once

#include <optional>
#include <string>

// Run-time loading of shared libraries. Handles are opaque; null means none.
// Any thread may call; the system serialises loading and unloading.
namespace Platform {

// Loads a library by path, or by bare file name through the system's search
// path, with every symbol resolved now so that a broken library fails here
// rather than at its first call. A path (a name with a "/") is loaded only
// when it leads to a regular file, which is checked without waiting (see
// RegularFile). Null when it cannot be loaded. Each successful open must be
// matched by one closeLibrary.
void* openLibrary(const std::string& path) noexcept;

// Loads a library only by an absolute path, and only when the file is a
// regular file owned by this user or by root that neither its group nor
// other users may write: a library someone else could have put or changed
// there is never run. The file is opened without waiting (a FIFO there is
// refused at once), and the check and the load read the same open file. Null
// otherwise, or when it cannot be loaded; a successful open is closed with
// closeLibrary.
void* openOwnedLibrary(const std::string& absolutePath) noexcept;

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
// image holds the address, e.g. a function of this library itself. Nothing
// when no module holds it.
std::optional<std::string> modulePathContaining(const void* address) noexcept;

// The absolute path of `fileName` in the folder of the loaded module whose
// image holds the address: where a library finds the files installed beside
// it, whatever the working directory or search path. Nothing when that
// folder is unknown.
std::optional<std::string> pathBesideModule(const void* address, const std::string& fileName) noexcept;

// Keeps the loaded shared library whose image holds the address in the
// process until it ends: closes of it no longer unload it. For a library that
// has handed its own functions to one that is never unloaded. False when no
// loaded library holds the address.
bool keepLoaded(const void* address) noexcept;

} // namespace Platform
