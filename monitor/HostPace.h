#pragma once

#include "kvbase/util/checked_value.h"

#include <atomic>
#include <cstdint>

namespace Corvel::DriverBridge::ZMQ {

// The pace at which the host takes frames, measured from the times of its
// pulls: the frames of the pulls after the first of a run over the time from
// that first pull to the last, so that it is known from the second block on,
// whether or not the rings held anything to give. The link thread cannot see
// the pulls themselves; it plans its wake-ups from this pace (see
// AudioLinkSchedule).
//
// A run is the pulls with no gap longer than kRunGapSeconds between them; a
// longer gap begins a new one, whose first pull measures nothing yet. Within
// a run the measure starts again every kWindowSeconds, from the start of the
// window before, so that it follows a host that changes its pace (one that
// fills its buffers quickly at the start, then plays in real time) within a
// second, and always spans at least one window once the run is that long.
//
// Threads: note belongs to one thread at a time, the host's audio thread; it
// takes no lock, allocates nothing and makes no system call. framesPerSecond
// and lastPullAt may be called from any thread: each is a snapshot, and the
// two may come from neighbouring pulls.
class HostPace {
public:
    static constexpr double kRunGapSeconds = 0.25;
    static constexpr double kWindowSeconds = 0.5;

    // Audio side: the host pulled frames at now (seconds on any one clock).
    void note(std::uint64_t frames, double now) noexcept;

    // Frames per second over the run so far; 0 while its pulls span no time.
    double framesPerSecond() const noexcept { return m_pace.load(std::memory_order_relaxed); }
    // When the host last pulled; none before its first pull.
    checked_value<double> lastPullAt() const noexcept;

private:
    struct Mark {
        double at = 0.0;
        // Frames of the run's pulls after its first, up to this mark.
        std::uint64_t frames = 0;
    };

    // The audio side's own.
    bool m_running = false;
    std::uint64_t m_runFrames = 0;
    Mark m_window;
    Mark m_measuredFrom;

    std::atomic<double> m_pace{0.0};
    std::atomic<double> m_lastPullAt{0.0};
    std::atomic<bool> m_anyPull{false};
};

} // namespace Corvel::DriverBridge::ZMQ
