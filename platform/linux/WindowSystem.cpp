#include "platform/WindowSystem.h"

#include <mutex>
#include <utility>

namespace Platform {

namespace {

std::mutex& makerMutex() {
    static std::mutex mutex;
    return mutex;
}

WindowSystem::Maker& installedMaker() {
    static WindowSystem::Maker maker;
    return maker;
}

} // namespace

std::shared_ptr<WindowSystem> WindowSystem::forCurrentThread() {
    // Kept until the thread ends; a failed attempt (no display yet) is
    // tried again on the next request.
    thread_local std::shared_ptr<WindowSystem> connection;
    if (connection)
        return connection;
    Maker maker;
    {
        std::lock_guard<std::mutex> lock(makerMutex());
        maker = installedMaker();
    }
    if (maker)
        connection = maker();
    return connection;
}

void WindowSystem::setMaker(Maker maker) {
    std::lock_guard<std::mutex> lock(makerMutex());
    installedMaker() = std::move(maker);
}

} // namespace Platform
