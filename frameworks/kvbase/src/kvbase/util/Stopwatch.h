#pragma once

#include <cstdint>

namespace Util {

// Measures an interval on the high-resolution counter (Util::performanceCounter).
// Used by one thread at a time; any thread, the audio thread included.
class Stopwatch {
public:
    // Stopped, or started at once when start is true.
    explicit Stopwatch(bool start = false) noexcept;

    // Starts a stopped stopwatch; a running one keeps its start.
    void start() noexcept;

    // Stops a running stopwatch and returns the seconds since its start; 0
    // when it was not running or the counter cannot be read. When both
    // caches are given they hold the counter frequency and its reciprocal
    // between calls: they are refreshed when the frequency differs from the
    // cached one (a NaN cache always differs), and the cached reciprocal is
    // used.
    double stop(double* frequencyCache = nullptr, double* reciprocalCache = nullptr) noexcept;

private:
    bool m_running = false;
    std::int64_t m_startCount = 0;
};

} // namespace Util
