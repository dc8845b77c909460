#include "platform/LibraryStart.h"

#include <atomic>
#include <mutex>

namespace Platform {

namespace {

std::atomic<void (*)() noexcept> g_start{nullptr};
std::once_flag g_starting;
// Set once the start has run: every later call, the audio thread's
// included, reads this one flag and touches neither the once flag nor the
// thread-local state call_once uses.
std::atomic<bool> g_started{false};

} // namespace

void setLibraryStart(void (*start)() noexcept) noexcept {
    g_start.store(start, std::memory_order_release);
}

void startLibrary() noexcept {
    if (g_started.load(std::memory_order_acquire))
        return;
    // The start cannot throw, so the once flag is set whatever it does;
    // call_once itself fails only where threads are missing altogether.
    try {
        std::call_once(g_starting, [] {
            if (auto* start = g_start.load(std::memory_order_acquire))
                start();
        });
        g_started.store(true, std::memory_order_release);
    } catch (...) {
    }
}

} // namespace Platform
