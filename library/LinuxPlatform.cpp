#include "library/DesktopModuleLoading.h"
#include "platform/AccessibilityBus.h"
#include "platform/DragAndDrop.h"
#include "platform/LazyClipboard.h"
#include "platform/LazyFontEngine.h"
#include "platform/PlatformServices.h"
#include "platform/WindowSystem.h"

#include <memory>
#include <mutex>

namespace Platform {

namespace {

// Installed until the desktop module is loaded: the first thread that asks
// for a connection loads it, whose registration replaces these makers with
// the X11 ones, and then asks again. Without the module they stay, and every
// thread runs headless, as on a machine without a display.
std::shared_ptr<WindowSystem> loadAndMakeConnection() {
    const KvDesktopModule* module = desktopModule();
    if (!module)
        return nullptr;
    static std::once_flag registered;
    std::call_once(registered, [module] {
        module->registerWindowSystem();
        // A window needs a connection first, so the bridge's maker is in
        // place before the first window opens.
        AccessibilityBus::setMaker(module->makeAccessibilityBus);
    });
    return WindowSystem::forCurrentThread();
}

std::shared_ptr<DragAndDrop> loadAndMakeDragAndDrop() {
    if (!WindowSystem::forCurrentThread() || !desktopModuleLoaded())
        return nullptr;
    return DragAndDrop::forCurrentThread();
}

void registerLazyWindowSystem() {
    WindowSystem::setMaker(&loadAndMakeConnection);
    DragAndDrop::setMaker(&loadAndMakeDragAndDrop);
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
