#include "platform/AccessibilityBus.h"

#include <mutex>
#include <utility>

namespace Platform {

namespace {

std::mutex& busMakerMutex() {
    static std::mutex mutex;
    return mutex;
}

AccessibilityBus::Maker& installedBusMaker() {
    static AccessibilityBus::Maker maker;
    return maker;
}

} // namespace

void AccessibilityBus::setMaker(Maker maker) {
    std::lock_guard<std::mutex> lock(busMakerMutex());
    installedBusMaker() = std::move(maker);
}

AccessibilityBus::Maker AccessibilityBus::maker() {
    std::lock_guard<std::mutex> lock(busMakerMutex());
    return installedBusMaker();
}

} // namespace Platform
