#include "monitor/AudioLinkSchedule.h"

#include "monitor/ZMQAudioSink.h"

#include <algorithm>
#include <cmath>

namespace Corvel::DriverBridge::ZMQ {

checked_value<double> AudioLinkSchedule::next(const Link& link, double now) noexcept {
    observe(link, now);
    m_idleLooking = false;
    if (link.state != m_state) {
        m_state = link.state;
        m_idleLook = kFirstIdleLookSeconds;
    }
    if (link.state == ZMQAudioSink::Idle)
        return {};
    if (link.timeoutAt.valid)
        return link.timeoutAt.value + kLateMarginSeconds;
    if (link.state != ZMQAudioSink::Connected)
        return {};
    // Below the mark the pump has a request to send at once.
    if (link.buffered < link.lowWater)
        return now;
    if (m_rate > 0.0) {
        double at = std::min(crossing(link, now), now + kIdleLookSeconds);
        // The host has pulled once only and may be faster than real time:
        // look again soon, then ever later, up to when its next block is due
        // at the sample rate, by when its pace is known.
        if (m_paceUnknown) {
            const double block = blockSeconds(link);
            m_unknownLook = m_unknownLook > 0.0 ? std::min(m_unknownLook * 2.0, block) : block / 8.0;
            at = std::min(at, now + m_unknownLook + kLateMarginSeconds);
        }
        return at;
    }
    const double look = now + m_idleLook;
    m_idleLook = std::min(m_idleLook * 4.0, kIdleLookSeconds);
    m_idleLooking = true;
    return look;
}

void AudioLinkSchedule::observe(const Link& link, double now) noexcept {
    // A new pull since the last plan: a host that stops again is looked at
    // soon.
    if (!(link.lastPullAt == m_lastPullAt)) {
        m_lastPullAt = link.lastPullAt;
        m_idleLook = kFirstIdleLookSeconds;
        m_lateLook = 0.0;
    }
    // A host of long blocks leaves longer gaps between them.
    double hold = kPlayingHoldSeconds;
    if (link.sampleRate > 0.0f && std::isfinite(link.sampleRate))
        hold =
            std::max(hold, 2.0 * static_cast<double>(link.hostBlock) / static_cast<double>(link.sampleRate));
    const bool playing = link.lastPullAt.valid && now - link.lastPullAt.value <= hold;
    m_rate = playing ? std::max(static_cast<double>(link.sampleRate), link.hostPace) : 0.0;
    m_paceUnknown = playing && !(link.hostPace > 0.0);
    if (!m_paceUnknown)
        m_unknownLook = 0.0;
    // A rate that is not finite or positive predicts nothing.
    if (!std::isfinite(m_rate) || !(m_rate > 0.0))
        m_rate = 0.0;
}

// One host block at m_rate.
double AudioLinkSchedule::blockSeconds(const Link& link) const noexcept {
    return static_cast<double>(std::max<std::uint32_t>(link.hostBlock, 1)) / m_rate;
}

// When the host's blocks, at m_rate, have taken the buffer below the mark.
// Counted from the host's last pull, which the buffer already reflects: the
// blocks come at its pace from there, not from whenever the link plans (a
// plan made late in a long block would otherwise wake nearly a block after
// the crossing). A crossing that should have come already, with no pull
// since (a host that is late), is looked for half a block later, then every
// block.
double AudioLinkSchedule::crossing(const Link& link, double now) noexcept {
    const std::uint64_t block = std::max<std::uint64_t>(link.hostBlock, 1);
    const std::uint64_t need = link.buffered - link.lowWater + 1;
    const std::uint64_t blocks = (need + block - 1) / block;
    const double period = static_cast<double>(block) / m_rate;
    const double from = link.lastPullAt.valid && link.lastPullAt.value <= now ? link.lastPullAt.value : now;
    const double at = from + static_cast<double>(blocks) * period;
    if (at > now)
        return at + kLateMarginSeconds;
    m_lateLook = m_lateLook > 0.0 ? period : period / 2.0;
    return now + m_lateLook;
}

} // namespace Corvel::DriverBridge::ZMQ
