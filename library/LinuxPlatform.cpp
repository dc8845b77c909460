#include "platform/PlatformServices.h"
#include "platform/WindowSystem.h"

namespace Platform {

PlatformServices linuxPlatform() {
    return PlatformServices{
        .registerWindowSystem = &registerX11WindowSystem,
        .fontEngine = makeFreeTypeFontEngine(),
        .clipboard = makeX11Clipboard(),
    };
}

} // namespace Platform
