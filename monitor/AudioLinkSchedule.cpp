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
    if (m_rate > 0.0)
        return std::min(crossing(link, now), now + kIdleLookSeconds);
    const double look = now + m_idleLook;
    m_idleLook = std::min(m_idleLook * 4.0, kIdleLookSeconds);
    m_idleLooking = true;
    return look;
}

void AudioLinkSchedule::observe(const Link& link, double now) noexcept {
    if (!m_seen) {
        m_seen = true;
        m_consumed = link.consumed;
        m_consumedAt = now;
        return;
    }
    if (link.consumed != m_consumed) {
        if (m_rate == 0.0) {
            m_streakConsumed = m_consumed;
            m_streakAt = m_consumedAt;
        }
        const double span = now - m_streakAt;
        const double measured =
            span >= kMinRateSpanSeconds ? static_cast<double>(link.consumed - m_streakConsumed) / span : 0.0;
        m_rate = std::max(static_cast<double>(link.sampleRate), measured);
        // A rate that is not finite or positive predicts nothing.
        if (!std::isfinite(m_rate) || !(m_rate > 0.0))
            m_rate = 0.0;
        m_consumed = link.consumed;
        m_consumedAt = now;
        m_idleLook = kFirstIdleLookSeconds;
        return;
    }
    if (now - m_consumedAt > kConsumingHoldSeconds)
        m_rate = 0.0;
}

// When the host's blocks, at m_rate, have taken the buffer below the mark.
double AudioLinkSchedule::crossing(const Link& link, double now) const noexcept {
    const std::uint64_t block = std::max<std::uint64_t>(link.hostBlock, 1);
    const std::uint64_t need = link.buffered - link.lowWater + 1;
    const std::uint64_t blocks = (need + block - 1) / block;
    return now + static_cast<double>(blocks * block) / m_rate + kLateMarginSeconds;
}

} // namespace Corvel::DriverBridge::ZMQ
