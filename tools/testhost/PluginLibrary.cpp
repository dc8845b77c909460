/*
 * Opens the plug-in library and looks up its three exported functions as typed pointers. The
 * constructor either ends with all three found or throws, so the accessors never give null. The
 * pointers are good only while this object lives.
 */
#include "PluginLibrary.h"

#include "platform/DynamicLoader.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace TestHost {

PluginLibrary::PluginLibrary(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw LoadFailed("no plug-in library at " + path);
    // A bare "a.so" becomes "./a.so", so that the file just checked is the one opened.
    m_handle = Platform::openLibrary(path.find('/') == std::string::npos ? "./" + path : path);
    if (!m_handle)
        throw LoadFailed("cannot load " + path +
                         ": it is not a loadable library for this system, or a library it needs is missing");
    m_callback =
        reinterpret_cast<PluginCoreCallbackFunction>(Platform::librarySymbol(m_handle, "PluginCoreCallback"));
    m_getFd = reinterpret_cast<RunLoopGetFd>(Platform::librarySymbol(m_handle, "KvRunLoopGetFd"));
    m_runDue = reinterpret_cast<RunLoopRunDue>(Platform::librarySymbol(m_handle, "KvRunLoopRunDue"));
    for (const auto& [name, found] :
         {std::pair<const char*, bool>{"PluginCoreCallback", m_callback != nullptr},
          {"KvRunLoopGetFd", m_getFd != nullptr},
          {"KvRunLoopRunDue", m_runDue != nullptr}}) {
        if (!found) {
            // Closed by hand, because the destructor does not run when a constructor throws.
            Platform::closeLibrary(m_handle);
            throw LoadFailed(path + " does not export " + name);
        }
    }
}

PluginLibrary::~PluginLibrary() {
    Platform::closeLibrary(m_handle);
}

} // namespace TestHost
