#include "library/entry/CoreLibrary.h"

#include "platform/DebugOutput.h"
#include "platform/DynamicLoader.h"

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
           resolveSymbol(handle, "RWDEFGetEventNoteInfo", entries.getEventNoteInfo);
}

// The loaded core: its handle, closed when this library is unloaded, and
// its entry points.
class LoadedCore {
public:
    LoadedCore() noexcept {
        try {
            load();
        } catch (...) {
            reportUnloaded(kCoreLibraryFile, "cannot be loaded");
        }
    }
    LoadedCore(const LoadedCore&) = delete;
    LoadedCore& operator=(const LoadedCore&) = delete;
    ~LoadedCore() { Platform::closeLibrary(m_handle); }

    const CoreEntryPoints* entries() const noexcept { return m_handle ? &m_entries : nullptr; }

private:
    void load() {
        // From this library's own folder: a search path or the working
        // directory could lead to another file of the same name.
        const std::optional<std::string> path =
            Platform::pathBesideModule(reinterpret_cast<const void*>(&core), kCoreLibraryFile);
        if (!path) {
            reportUnloaded(kCoreLibraryFile, "not found (this library's own folder is unknown)");
            return;
        }
        void* handle = Platform::openOwnedLibrary(*path);
        if (!handle) {
            reportUnloaded(*path, "cannot be loaded (missing, not a library, or writable by others)");
            return;
        }
        CoreEntryPoints entries;
        if (!resolveAll(handle, entries)) {
            Platform::closeLibrary(handle);
            reportUnloaded(*path, "lacks an entry point of the plug-in");
            return;
        }
        m_entries = entries;
        m_handle = handle;
    }

    void* m_handle = nullptr;
    CoreEntryPoints m_entries;
};

} // namespace

const CoreEntryPoints* core() noexcept {
    static const LoadedCore loaded;
    return loaded.entries();
}

} // namespace Entry
