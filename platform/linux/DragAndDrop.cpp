#include "platform/DragAndDrop.h"

#include "platform/InstalledMaker.h"

#include <utility>

namespace Platform {

namespace {

InstalledMaker<DragAndDrop::Maker>& installedDragMaker() {
    static InstalledMaker<DragAndDrop::Maker> maker;
    return maker;
}

} // namespace

std::shared_ptr<DragAndDrop> DragAndDrop::forCurrentThread() {
    // As the window-system connection: kept for the thread, made again
    // after a failed attempt or a lost connection.
    thread_local std::shared_ptr<DragAndDrop> service;
    if (service && !service->connectionLost())
        return service;
    const Maker maker = installedDragMaker().get();
    if (maker)
        service = maker();
    return service;
}

void DragAndDrop::setMaker(Maker maker) {
    installedDragMaker().set(std::move(maker));
}

} // namespace Platform
