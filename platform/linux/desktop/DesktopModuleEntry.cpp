// The module's one export: the library hands it its table of platform
// functions and gets the desktop back ends' makers in return.

#include "platform/AccessibilityBus.h"
#include "platform/ClipboardBackend.h"
#include "platform/DesktopModule.h"
#include "platform/FontEngine.h"
#include "platform/WindowSystem.h"
#include "platform/linux/desktop/HostCalls.h"

namespace {

// Each maker runs inside the library's own calls, which catch at its
// boundary; these only keep the table's plain function pointers.
void registerWindowSystem() {
    Platform::registerX11WindowSystem();
}

std::shared_ptr<Platform::ClipboardBackend> makeClipboard() {
    return Platform::makeX11Clipboard();
}

std::shared_ptr<Platform::FontEngine> makeFontEngine() {
    return Platform::makeFreeTypeFontEngine();
}

std::shared_ptr<Platform::AccessibilityBus>
makeAccessibilityBus(std::shared_ptr<Platform::AccessibleTree> tree) {
    return Platform::makeAtspiBridge(std::move(tree));
}

constexpr KvDesktopModule kModule{
    .version = kKvDesktopCallsVersion,
    .reserved = 0,
    .registerWindowSystem = &registerWindowSystem,
    .makeClipboard = &makeClipboard,
    .makeFontEngine = &makeFontEngine,
    .makeAccessibilityBus = &makeAccessibilityBus,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const KvDesktopModule*
KvDesktopModuleOpen(const KvDesktopHostCalls* calls, std::uint32_t callsVersion) {
    // A table of another build would be called through the wrong slots.
    if (!calls || callsVersion != kKvDesktopCallsVersion || calls->version != kKvDesktopCallsVersion ||
        calls->size != sizeof(KvDesktopHostCalls))
        return nullptr;
    Platform::Desktop::setHostCalls(calls);
    return &kModule;
}
