/*
 * Hands out one constant table of function pointers to this module's window-system, drag-and-drop,
 * desktop-size, run-loop and PNG entry points.
 */
#include "platform/DesktopModule.h"

namespace Platform {

const KvDesktopHostCalls& desktopHostCalls() noexcept {
    // Constant-initialised, so it needs no first-call guard and no thread can see it half filled.
    static constexpr KvDesktopHostCalls calls{
        .version = kKvDesktopCallsVersion,
        .size = sizeof(KvDesktopHostCalls),
        .setWindowSystemMaker = &WindowSystem::setMaker,
        .windowSystemForCurrentThread = &WindowSystem::forCurrentThread,
        .setDragAndDropMaker = &DragAndDrop::setMaker,
        .setDesktopSizeSource = &setDesktopSizeSource,
        .runLoopForCurrentThread = &RunLoop::forCurrentThread,
        .pngLibrary = &PngLibrary::get,
    };
    return calls;
}

} // namespace Platform
