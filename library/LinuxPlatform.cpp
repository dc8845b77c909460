#include "library/DesktopModuleLoading.h"
#include "platform/AccessibilityBus.h"
#include "platform/DragAndDrop.h"
#include "platform/LazyClipboard.h"
#include "platform/LazyFontEngine.h"
#include "platform/PlatformServices.h"
#include "platform/SystemInfo.h"
#include "platform/WindowSystem.h"

#include <memory>
#include <mutex>
#include <optional>

namespace Platform {

namespace {

// Loads the desktop module and lets it register its window system, once;
// false without the module.
bool registerDesktopModule() {
    const KvDesktopModule* module = desktopModule();
    if (!module)
        return false;
    static std::once_flag registered;
    std::call_once(registered, [module] {
        module->registerWindowSystem();
        // A window needs a connection first, so the bridge's maker is in
        // place before the first window opens.
        AccessibilityBus::setMaker(module->makeAccessibilityBus);
    });
    return true;
}

// Installed until the desktop module is loaded: the first thread that asks
// for a connection loads it, whose registration replaces these makers with
// the X11 ones, and then asks again. Without the module they stay, and every
// thread runs headless, as on a machine without a display.
std::shared_ptr<WindowSystem> loadAndMakeConnection() {
    if (!registerDesktopModule())
        return nullptr;
    return WindowSystem::forCurrentThread();
}

// The desktop's size is asked for before any window (the usage facts of a
// new instance): the first question loads the module, whose registration
// replaces this source with one that reads the display, and asks that.
class LazyDesktopSize final : public DesktopSizeSource {
public:
    std::optional<DesktopExtent> desktopExtent() const override {
        // A module that left this source in place would bring the question
        // back here.
        thread_local bool asking = false;
        if (asking || !registerDesktopModule())
            return std::nullopt;
        asking = true;
        const std::optional<DesktopExtent> extent = systemInfo().desktopExtent();
        asking = false;
        return extent;
    }
};

std::shared_ptr<DragAndDrop> loadAndMakeDragAndDrop() {
    if (!WindowSystem::forCurrentThread() || !desktopModuleLoaded())
        return nullptr;
    return DragAndDrop::forCurrentThread();
}

void registerLazyWindowSystem() {
    WindowSystem::setMaker(&loadAndMakeConnection);
    DragAndDrop::setMaker(&loadAndMakeDragAndDrop);
    setDesktopSizeSource(std::make_shared<LazyDesktopSize>());
}

} // namespace

PlatformServices linuxPlatform() {
    const DesktopModuleSource module{.load = &desktopModule, .loaded = &desktopModuleLoaded};
    return PlatformServices{
        .registerWindowSystem = &registerLazyWindowSystem,
        .fontEngine = std::make_shared<LazyFontEngine>(module),
        .clipboard = std::make_shared<LazyClipboard>(module),
    };
}

} // namespace Platform
