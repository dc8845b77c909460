#include "platform/PerformanceCounter.h"

#include "platform/linux/NeverDestroyed.h"

#include <time.h>

namespace Platform {

namespace {

class MonotonicCounter final : public PerformanceCounter {
public:
    std::optional<std::int64_t> count() const noexcept override {
        timespec now{};
        if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
            return std::nullopt;
        return static_cast<std::int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
    }

    std::optional<std::int64_t> frequency() const noexcept override { return kNanosecondsPerSecond; }

private:
    static constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
};

} // namespace

const PerformanceCounter& monotonicCounter() noexcept {
    // Never destroyed: the threads of instances that outlive the exit's
    // destruction of statics read the clock until the process is gone.
    static NeverDestroyed<MonotonicCounter> counter;
    return counter.get();
}

} // namespace Platform
