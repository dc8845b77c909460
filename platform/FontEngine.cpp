#include "platform/FontEngine.h"

#include <mutex>
#include <utility>

namespace Platform {

namespace {

std::mutex& engineMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<FontEngine>& installedEngine() {
    static std::shared_ptr<FontEngine> engine;
    return engine;
}

} // namespace

std::shared_ptr<FontEngine> fontEngine() {
    std::lock_guard<std::mutex> lock(engineMutex());
    return installedEngine();
}

void setFontEngine(std::shared_ptr<FontEngine> engine) {
    std::shared_ptr<FontEngine> previous;
    {
        std::lock_guard<std::mutex> lock(engineMutex());
        previous = std::exchange(installedEngine(), std::move(engine));
    }
    // The old engine goes outside the lock: its faces may still be closing.
}

} // namespace Platform
