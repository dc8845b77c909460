#pragma once

#include "plugincore/PluginCoreCallback.h"

#include <stdexcept>
#include <string>

namespace TestHost {

// The plug-in library as a host-format wrapper loads it: opened when made,
// closed when destroyed, with the entry point and the two run-loop functions
// a wrapper's user-interface thread drives resolved.
//
// Threads: made, used and destroyed on the host's one thread.
class PluginLibrary {
public:
    using RunLoopGetFd = int (*)();
    using RunLoopRunDue = int (*)();

    // What went wrong, in the words the host prints.
    class LoadFailed : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Loads the library at path (a bare file name is taken from the current
    // folder, not the loader's search path). Throws LoadFailed when there is
    // no file, it does not load, or it lacks one of the three functions.
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    PluginCoreCallbackFunction callback() const { return m_callback; }
    RunLoopGetFd runLoopGetFd() const { return m_getFd; }
    RunLoopRunDue runLoopRunDue() const { return m_runDue; }

private:
    void* m_handle = nullptr;
    PluginCoreCallbackFunction m_callback = nullptr;
    RunLoopGetFd m_getFd = nullptr;
    RunLoopRunDue m_runDue = nullptr;
};

} // namespace TestHost
