#pragma once

#include "kvbase/util/checked_value.h"

#include <cstdint>

namespace Corvel::DriverBridge::ZMQ {

// When the audio link's thread has work next, so that it can sleep until
// then: the time-out of a request in flight (or of the next connect attempt),
// or, while the host plays, the moment its blocks take the buffer below the
// low-water mark. While the host plays its audio thread never wakes the link, so that
// moment is predicted from the host's pulls: the host plays while its last
// pull is at most kPlayingHoldSeconds old, at the pace measured from the
// times of its pulls (HostPace), and never slower than the sample rate (a
// host that plays faster than real time is seen to from its second block;
// until then the link looks again after an eighth of a block at the sample
// rate, twice as late each time, up to one block; one that falls behind only
// costs an early look). While the host plays
// nothing nothing is predicted; the link then looks again after
// kFirstIdleLookSeconds, four times later each time, up to kIdleLookSeconds.
//
// Blocks are consumed whole, at times the link can only predict, so the wake
// is planned for when the block that crosses the mark has surely been played,
// counted from the host's last pull at its pace: the request then goes out
// kLateMarginSeconds after the crossing (more only when the host's blocks
// come late), with at least the low water less one block still buffered,
// which the thresholds keep at one block or more.
//
// Threads: the link thread's own; a plain value, times in seconds on any one
// clock the caller chooses (the one the host's pulls are timed on).
class AudioLinkSchedule {
public:
    static constexpr double kFirstIdleLookSeconds = 0.02;
    // Long: a host that begins to play is normally seen sooner, through
    // AudioLinkThread::hurry.
    static constexpr double kIdleLookSeconds = 2.0;
    // A last pull older than this (or than two host blocks at the sample
    // rate, for longer blocks) no longer predicts anything: the host has
    // stopped playing.
    static constexpr double kPlayingHoldSeconds = 0.25;
    // Lets a wake computed to the crossing block land after it, not just
    // before, also when the host's block comes a little late.
    static constexpr double kLateMarginSeconds = 0.002;

    // The link as its thread sees it before it waits. state is a
    // ZMQAudioSink::State.
    struct Link {
        std::int32_t state = 0;
        // When the request in flight, or the attempt before the next one,
        // times out; none while connected with nothing outstanding.
        checked_value<double> timeoutAt;
        std::uint64_t buffered = 0;
        // When the host last pulled (none before its first pull), and the
        // frames per second it pulls at (0 while not yet measured).
        checked_value<double> lastPullAt;
        double hostPace = 0.0;
        std::uint64_t lowWater = 0;
        std::uint32_t hostBlock = 0;
        float sampleRate = 0.0f;
    };

    // Answers when to wake next; none: only a socket event or a wake-up has
    // work.
    checked_value<double> next(const Link& link, double now) noexcept;

    // The frames per second the last prediction used; 0 while the host is
    // not seen to play.
    double rate() const noexcept { return m_rate; }
    // Whether the last answer was a look while nothing was consumed.
    bool idleLooking() const noexcept { return m_idleLooking; }

private:
    void observe(const Link& link, double now) noexcept;
    double crossing(const Link& link, double now) noexcept;
    double blockSeconds(const Link& link) const noexcept;

    // The host's last pull seen at the plan before.
    checked_value<double> m_lastPullAt;
    double m_rate = 0.0;
    // The host plays, but its pace is not measured yet; the look planned
    // last meanwhile (0: none yet).
    bool m_paceUnknown = false;
    double m_unknownLook = 0.0;
    // The look planned last while the host's block is overdue (0: none).
    double m_lateLook = 0.0;
    double m_idleLook = kFirstIdleLookSeconds;
    std::int32_t m_state = -1;
    bool m_idleLooking = false;
};

} // namespace Corvel::DriverBridge::ZMQ
