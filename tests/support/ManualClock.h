#pragma once

#include "platform/PerformanceCounter.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace Platform {

// A millisecond clock that moves only when told: the injected clock of tests
// that drive run-loop timers and time-outs without sleeping.
//
// Threads: any thread may read or move it.
class ManualClock final : public PerformanceCounter {
public:
    explicit ManualClock(std::int64_t startMs = 0)
        : m_ms(startMs) {}
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    std::optional<std::int64_t> count() const noexcept override { return m_ms.load(); }
    std::optional<std::int64_t> frequency() const noexcept override { return 1000; }

    void setMs(std::int64_t ms) noexcept { m_ms = ms; }
    void advanceMs(std::int64_t ms) noexcept { m_ms += ms; }
    std::int64_t ms() const noexcept { return m_ms.load(); }

private:
    std::atomic<std::int64_t> m_ms;
};

} // namespace Platform
