#include "library/DesktopModuleLoading.h"

#include "platform/DebugOutput.h"
#include "platform/DynamicLoader.h"

#include <atomic>
#include <string>

namespace Platform {

namespace {

std::atomic<bool> g_loaded{false};

void reportUnloaded(const std::string& path, const char* why) noexcept {
    try {
        const std::string line = "desktop module " + path + " " + why + ": no windows, no fonts\n";
        debugOutput().write(line.c_str());
    } catch (...) {
    }
}

const KvDesktopModule* load() noexcept {
    try {
        // From this library's own folder: a search path or the working
        // directory could lead to another file of the same name.
        const std::optional<std::string> path =
            pathBesideModule(reinterpret_cast<const void*>(&desktopModuleLoaded), kKvDesktopModuleFile);
        if (!path) {
            reportUnloaded(kKvDesktopModuleFile, "not found (the library's own folder is unknown)");
            return nullptr;
        }
        const char* problem = nullptr;
        void* handle = openOwnedLibrary(*path, &problem);
        if (!handle) {
            reportUnloaded(*path, problem ? problem : "cannot be loaded");
            return nullptr;
        }
        KvDesktopModuleOpenFunction open = nullptr;
        const KvDesktopModule* module = nullptr;
        if (resolveSymbol(handle, kKvDesktopModuleEntry, open))
            module = open(&desktopHostCalls(), kKvDesktopCallsVersion);
        if (!module || module->version != kKvDesktopCallsVersion || !module->registerWindowSystem ||
            !module->makeClipboard || !module->makeFontEngine || !module->makeAccessibilityBus) {
            closeLibrary(handle);
            reportUnloaded(*path, "is not this library's module");
            return nullptr;
        }
        // The module is never unloaded and calls this library's functions
        // through the table it was handed, so this library must stay as long:
        // a host's close of it after the last instance no longer unloads it.
        if (!keepLoaded(reinterpret_cast<const void*>(&desktopModuleLoaded))) {
            closeLibrary(handle);
            reportUnloaded(*path, "cannot be used (this library cannot be kept loaded)");
            return nullptr;
        }
        g_loaded.store(true, std::memory_order_release);
        return module;
    } catch (...) {
        reportUnloaded(kKvDesktopModuleFile, "cannot be loaded");
        return nullptr;
    }
}

} // namespace

const KvDesktopModule* desktopModule() noexcept {
    static const KvDesktopModule* const module = load();
    return module;
}

bool desktopModuleLoaded() noexcept {
    return g_loaded.load(std::memory_order_acquire);
}

} // namespace Platform
