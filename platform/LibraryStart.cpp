#include "platform/LibraryStart.h"

#include <atomic>
#include <mutex>

namespace Platform {

namespace {

std::atomic<void (*)() noexcept> g_start{nullptr};
std::once_flag g_started;

} // namespace

void setLibraryStart(void (*start)() noexcept) noexcept {
    g_start.store(start, std::memory_order_release);
}

void startLibrary() noexcept {
    // The start cannot throw, so the flag is set once whatever it does;
    // call_once itself fails only where threads are missing altogether.
    try {
        std::call_once(g_started, [] {
            if (auto* start = g_start.load(std::memory_order_acquire))
                start();
        });
    } catch (...) {
    }
}

} // namespace Platform
