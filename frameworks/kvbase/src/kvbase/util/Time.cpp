/*
 * Reads time from a replaceable counter, as seconds or as wrapping milliseconds, and calendar time
 * from the C library. Both counter readers go through performanceCounter(), so one replacement
 * affects them together.
 */
#include "kvbase/util/Time.h"

#include <atomic>
#include <ctime>

namespace Util {

namespace {

std::atomic<const Platform::PerformanceCounter*> g_counter{nullptr};

} // namespace

const Platform::PerformanceCounter& performanceCounter() noexcept {
    const Platform::PerformanceCounter* counter = g_counter.load(std::memory_order_acquire);
    return counter ? *counter : Platform::monotonicCounter();
}

// Only the pointer is stored; the release pairs with the acquire in performanceCounter().
void setPerformanceCounter(const Platform::PerformanceCounter* counter) noexcept {
    g_counter.store(counter, std::memory_order_release);
}

double currentTimeSeconds() noexcept {
    const Platform::PerformanceCounter& counter = performanceCounter();
    const auto count = counter.count();
    const auto frequency = counter.frequency();
    if (!count || !frequency || *frequency <= 0)
        return 0.0;
    return static_cast<double>(*count) / static_cast<double>(*frequency);
}

std::uint32_t tickCount() noexcept {
    const Platform::PerformanceCounter& counter = performanceCounter();
    const auto count = counter.count();
    const auto frequency = counter.frequency();
    if (!count || !frequency || *frequency <= 0)
        return 0;
    // Split so that count * 1000 cannot overflow however long the machine runs.
    const std::int64_t whole = *count / *frequency;
    // At 1,000,000,000 counts per second, a count of 1,234,567,890 splits into 1 and 234,567,890,
    // giving 1000 + 234 = 1234.
    const std::int64_t part = *count % *frequency;
    const std::int64_t milliseconds = whole * 1000 + part * 1000 / *frequency;
    // Keeps the low 32 bits: 4,294,967,296 ms becomes 0.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(milliseconds));
}

std::int64_t calendarTime() noexcept {
    return static_cast<std::int64_t>(std::time(nullptr));
}

} // namespace Util
