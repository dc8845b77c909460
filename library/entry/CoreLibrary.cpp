#include "library/entry/CoreLibrary.h"

#include "platform/DebugOutput.h"
#include "platform/DynamicLoader.h"
#include "platform/ThreadCancellation.h"

#include <optional>
#include <string>

namespace Entry {

namespace {

void reportUnloaded(const std::string& path, const char* why) noexcept {
    try {
        const std::string line = "plug-in core " + path + " " + why + ": the plug-in cannot run\n";
        Platform::debugOutput().write(line.c_str());
    } catch (...) {
    }
}

bool resolveAll(void* handle, CoreEntryPoints& entries) noexcept {
    using Platform::resolveSymbol;
    return resolveSymbol(handle, "PluginCoreCallback", entries.pluginCoreCallback) &&
           resolveSymbol(handle, "KvRunLoopGetFd", entries.runLoopGetFd) &&
           resolveSymbol(handle, "KvRunLoopRunDue", entries.runLoopRunDue) &&
           resolveSymbol(handle, "RWDEFOpenDevice", entries.openDevice) &&
           resolveSymbol(handle, "RWDEFCloseDevice", entries.closeDevice) &&
           resolveSymbol(handle, "RWDEFIsCloseOK", entries.isCloseOK) &&
           resolveSymbol(handle, "RWDEFDriveAudio", entries.driveAudio) &&
           resolveSymbol(handle, "RWDEFIdle", entries.idle) &&
           resolveSymbol(handle, "RWDEFSetAudioInfo", entries.setAudioInfo) &&
           resolveSymbol(handle, "RWDEFIsPanelAppLaunched", entries.isPanelAppLaunched) &&
           resolveSymbol(handle, "RWDEFLaunchPanelApp", entries.launchPanelApp) &&
           resolveSymbol(handle, "RWDEFQuitPanelApp", entries.quitPanelApp) &&
           resolveSymbol(handle, "RWDEFGetEventInfo", entries.getEventInfo) &&
           resolveSymbol(handle, "RWDEFGetEventBusInfo", entries.getEventBusInfo) &&
           resolveSymbol(handle, "RWDEFGetEventChannelInfo", entries.getEventChannelInfo) &&
           resolveSymbol(handle, "RWDEFGetEventControllerInfo", entries.getEventControllerInfo) &&
           resolveSymbol(handle, "RWDEFGetEventNoteInfo", entries.getEventNoteInfo) &&
           resolveSymbol(handle, "KvCoreBeforeClose", entries.beforeClose);
}

constexpr const char* kThisLibrary = "is this library itself (a link to it or a copy), not its core";

// The core's file, checked once without loading it: its path, empty when
// this library's own folder is unknown.
struct CoreFile {
    std::string path;
    bool usable = false;
};

CoreFile checkCoreFile() noexcept {
    // The file is read here (a cancellation point), inside the first call of
    // whatever entry point: a host's cancellation of the thread meanwhile
    // waits for the call's end, as unwinding through this noexcept check
    // would end the process.
    const Platform::CancellationBlocked whole;
    CoreFile file;
    try {
        // From this library's own folder: a search path or the working
        // directory could lead to another file of the same name.
        const std::optional<std::string> path =
            Platform::pathBesideModule(reinterpret_cast<const void*>(&core), kCoreLibraryFile);
        if (!path) {
            reportUnloaded(kCoreLibraryFile, "not found (this library's own folder is unknown)");
            return file;
        }
        file.path = *path;
        if (const char* problem = Platform::ownedLibraryProblem(file.path))
            reportUnloaded(file.path, problem);
        else if (Platform::isFileOfModule(file.path, reinterpret_cast<const void*>(&core)))
            reportUnloaded(file.path, kThisLibrary);
        else
            file.usable = true;
    } catch (...) {
        reportUnloaded(kCoreLibraryFile, "cannot be checked");
    }
    return file;
}

const CoreFile& coreFile() noexcept {
    static const CoreFile checked = checkCoreFile();
    return checked;
}

// The loaded core: its handle, closed when this library is unloaded or the
// process exits (the core keeps itself loaded then while a thread of it
// still runs), and its entry points.
class LoadedCore {
public:
    LoadedCore() noexcept {
        // As for the check: the load runs to its end whatever the host
        // cancels meanwhile.
        const Platform::CancellationBlocked whole;
        try {
            load();
        } catch (...) {
            reportUnloaded(kCoreLibraryFile, "cannot be loaded");
        }
    }
    LoadedCore(const LoadedCore&) = delete;
    LoadedCore& operator=(const LoadedCore&) = delete;
    ~LoadedCore() {
        if (!m_handle)
            return;
        // The core's close waits (bounded) for the files it still has to
        // write: a destructor, it runs to its end whatever the host cancels.
        const Platform::CancellationBlocked whole;
        m_entries.beforeClose();
        Platform::closeLibrary(m_handle);
    }

    const CoreEntryPoints* entries() const noexcept { return m_handle ? &m_entries : nullptr; }

private:
    void load() {
        const CoreFile& file = coreFile();
        if (!file.usable)
            return;
        const char* problem = nullptr;
        void* handle = Platform::openOwnedLibrary(file.path, &problem);
        if (!handle) {
            reportUnloaded(file.path, problem ? problem : "cannot be loaded");
            return;
        }
        CoreEntryPoints entries;
        if (!resolveAll(handle, entries)) {
            Platform::closeLibrary(handle);
            reportUnloaded(file.path, "lacks an entry point of the plug-in");
            return;
        }
        // This library put in the core's place after the check: its entry
        // point would call itself without end.
        if (Platform::inSameModule(reinterpret_cast<const void*>(entries.pluginCoreCallback),
                                   reinterpret_cast<const void*>(&core))) {
            Platform::closeLibrary(handle);
            reportUnloaded(file.path, kThisLibrary);
            return;
        }
        m_entries = entries;
        m_handle = handle;
    }

    void* m_handle = nullptr;
    CoreEntryPoints m_entries;
};

} // namespace

bool coreUsable() noexcept {
    return coreFile().usable;
}

const CoreEntryPoints* core() noexcept {
    static const LoadedCore loaded;
    return loaded.entries();
}

} // namespace Entry
