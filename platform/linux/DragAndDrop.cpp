#include "platform/DragAndDrop.h"

#include <mutex>
#include <utility>

namespace Platform {

namespace {

std::mutex& dragMakerMutex() {
    static std::mutex mutex;
    return mutex;
}

DragAndDrop::Maker& installedDragMaker() {
    static DragAndDrop::Maker maker;
    return maker;
}

} // namespace

std::shared_ptr<DragAndDrop> DragAndDrop::forCurrentThread() {
    // As the window-system connection: kept for the thread, made again
    // after a failed attempt.
    thread_local std::shared_ptr<DragAndDrop> service;
    if (service)
        return service;
    Maker maker;
    {
        std::lock_guard<std::mutex> lock(dragMakerMutex());
        maker = installedDragMaker();
    }
    if (maker)
        service = maker();
    return service;
}

void DragAndDrop::setMaker(Maker maker) {
    std::lock_guard<std::mutex> lock(dragMakerMutex());
    installedDragMaker() = std::move(maker);
}

} // namespace Platform
