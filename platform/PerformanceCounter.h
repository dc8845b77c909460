#pragma once

#include <cstdint>
#include <optional>

namespace Platform {

// A high-resolution counter that only moves forward: counts since an
// arbitrary start, unaffected when the wall clock is set.
//
// Threads: any thread, the audio thread included; reading takes no lock and
// never blocks.
class PerformanceCounter {
public:
    virtual ~PerformanceCounter() = default;

    // Nothing when the counter cannot be read.
    virtual std::optional<std::int64_t> count() const noexcept = 0;
    // Counts per second; nothing when it cannot be read.
    virtual std::optional<std::int64_t> frequency() const noexcept = 0;
};

// The system's monotonic clock in nanoseconds (frequency 1,000,000,000).
const PerformanceCounter& monotonicCounter() noexcept;

} // namespace Platform
