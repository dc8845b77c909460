#pragma once

#include "kvbase/util/checked_value.h"

#include <atomic>
#include <cstdint>

namespace Corvel::DriverBridge::ZMQ {

// The pace at which the host takes frames, measured from the times of its
// calls: the frames of the calls before the last one of a run over the time
// from the first call's start to the last one's, so that it is known from the
// second call on, whether or not the rings held anything to give. The link
// thread cannot see the pulls themselves; it plans its wake-ups from this pace
// (see AudioLinkSchedule).
//
// A host call may hand over its block in several pulls (the instance splits a
// long block into sub-blocks, pulled microseconds apart): the pulls between
// beginCall and endCall count as one call, timed at its first pull. A pull
// outside such a bracket is a call of its own.
//
// A run is the calls with no gap longer than kRunGapSeconds between their
// pulls (or, for calls that long, than two of the last call at the sample
// rate: a host of long blocks in real time is not pausing between them); a
// longer gap begins a new one, whose first call measures nothing yet.
// Within a run the measure starts again every kWindowSeconds, from the start
// of the window before, so that it follows a host that changes its pace (one
// that fills its buffers quickly at the start, then plays in real time)
// within a second, and always spans at least one window once the run is that
// long.
//
// Threads: beginCall, endCall and note belong to one thread at a time, the
// host's audio thread; they take no lock, allocate nothing and make no system
// call. framesPerSecond, lastPullAt and longestCallFrames may be called from
// any thread: each is a snapshot, and they may come from neighbouring pulls.
class HostPace {
public:
    static constexpr double kRunGapSeconds = 0.25;
    static constexpr double kWindowSeconds = 0.5;

    // sampleRate: the rate the host's blocks play at in real time, for the
    // gap that long calls may leave; 0 or less: none.
    explicit HostPace(double sampleRate = 0.0) noexcept;

    // Audio side: the pulls until endCall belong to one host call.
    void beginCall() noexcept;
    void endCall() noexcept;
    // Audio side: the host pulled frames at now (seconds on any one clock).
    // Returns whether the pull begins a run: the host's first pull, or the
    // first after a pause.
    bool note(std::uint64_t frames, double now) noexcept;

    // Frames per second over the run so far; 0 while its calls span no time.
    double framesPerSecond() const noexcept { return m_pace.load(std::memory_order_relaxed); }
    // The seconds framesPerSecond was measured over: how far it may be
    // trusted (two calls a moment apart may say little of the host).
    double measuredSeconds() const noexcept { return m_span.load(std::memory_order_relaxed); }
    // When the host last pulled; none before its first pull.
    checked_value<double> lastPullAt() const noexcept;
    // The frames of the longest host call so far (the one under way
    // included).
    std::uint64_t longestCallFrames() const noexcept { return m_longestCall.load(std::memory_order_relaxed); }

private:
    struct Mark {
        double at = 0.0;
        // Frames of the run's calls before the one that began at this mark.
        std::uint64_t frames = 0;
    };

    void noteCallFrames() noexcept;
    bool isPause(double gap) const noexcept;

    double m_sampleRate;

    // The audio side's own.
    bool m_running = false;
    bool m_inCall = false;
    // The call under way has had its first pull.
    bool m_callBegun = false;
    std::uint64_t m_runFrames = 0;
    std::uint64_t m_callFrames = 0;
    Mark m_window;
    Mark m_measuredFrom;

    std::atomic<double> m_pace{0.0};
    std::atomic<double> m_span{0.0};
    std::atomic<double> m_lastPullAt{0.0};
    std::atomic<bool> m_anyPull{false};
    std::atomic<std::uint64_t> m_longestCall{0};
};

} // namespace Corvel::DriverBridge::ZMQ
