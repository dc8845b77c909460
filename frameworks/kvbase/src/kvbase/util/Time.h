#pragma once

#include "platform/PerformanceCounter.h"

#include <cstdint>

// The clocks of the system. Every function here may be called from any
// thread, the audio thread included: none of them locks or allocates.
namespace Util {

// The high-resolution counter in seconds since an arbitrary start; 0 when
// the counter cannot be read. For time-outs and intervals, not for dates.
double currentTimeSeconds() noexcept;

// Milliseconds of the same counter, cut to 32 bits, so it wraps after about
// 49.7 days: compare two ticks by their unsigned difference only.
std::uint32_t tickCount() noexcept;

// Seconds since 1970-01-01 00:00 UTC by the wall clock.
std::int64_t calendarTime() noexcept;

// The counter the functions above and Util::Stopwatch read: the system's
// monotonic clock unless replaced.
const Platform::PerformanceCounter& performanceCounter() noexcept;

// Replaces that counter for the whole process; null puts the system's back.
// Meant for tests that drive time-outs by hand: the counter must outlive its
// use, and it should be swapped only while no other thread reads the time.
void setPerformanceCounter(const Platform::PerformanceCounter* counter) noexcept;

} // namespace Util
