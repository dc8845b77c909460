#include "platform/WindowSystem.h"

#include "platform/InstalledMaker.h"

#include <utility>

namespace Platform {

namespace {

InstalledMaker<WindowSystem::Maker>& installedMaker() {
    static InstalledMaker<WindowSystem::Maker> maker;
    return maker;
}

} // namespace

std::shared_ptr<WindowSystem> WindowSystem::forCurrentThread() {
    // Kept until the thread ends or the connection is lost; a failed
    // attempt (no display yet) is tried again on the next request.
    thread_local std::shared_ptr<WindowSystem> connection;
    if (connection && !connection->connectionLost())
        return connection;
    const Maker maker = installedMaker().get();
    if (maker)
        connection = maker();
    return connection;
}

void WindowSystem::setMaker(Maker maker) {
    installedMaker().set(std::move(maker));
}

} // namespace Platform
