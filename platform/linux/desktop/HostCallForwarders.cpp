// The platform's stateful functions that the X11 and font back ends call,
// defined here as calls into the library that loaded the module: the
// window-system maker, the threads' run loops and the rest exist once in the
// process, in the library. The module links no other definition of them
// (it is linked --no-undefined without the platform library, so one missing
// here fails the link instead of slipping in as a copy).

#include "platform/DragAndDrop.h"
#include "platform/PngLibrary.h"
#include "platform/RunLoop.h"
#include "platform/SystemInfo.h"
#include "platform/WindowSystem.h"
#include "platform/linux/desktop/HostCalls.h"

#include <utility>

namespace Platform {

std::shared_ptr<WindowSystem> WindowSystem::forCurrentThread() {
    return Desktop::hostCalls().windowSystemForCurrentThread();
}

void WindowSystem::setMaker(Maker maker) {
    Desktop::hostCalls().setWindowSystemMaker(std::move(maker));
}

void DragAndDrop::setMaker(Maker maker) {
    Desktop::hostCalls().setDragAndDropMaker(std::move(maker));
}

void setDesktopSizeSource(std::shared_ptr<const DesktopSizeSource> source) {
    Desktop::hostCalls().setDesktopSizeSource(std::move(source));
}

std::shared_ptr<RunLoop> RunLoop::forCurrentThread() {
    return Desktop::hostCalls().runLoopForCurrentThread();
}

const PngLibrary* PngLibrary::get() {
    return Desktop::hostCalls().pngLibrary();
}

} // namespace Platform
