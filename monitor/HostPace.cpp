#include "monitor/HostPace.h"

#include <cmath>

namespace Corvel::DriverBridge::ZMQ {

HostPace::HostPace(double sampleRate) noexcept
    : m_sampleRate(std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : 0.0) {}

void HostPace::beginCall() noexcept {
    m_inCall = true;
    m_callBegun = false;
}

void HostPace::endCall() noexcept {
    m_inCall = false;
}

bool HostPace::note(std::uint64_t frames, double now) noexcept {
    if (m_inCall && m_callBegun) {
        // A later sub-block of the call under way: its frames, not its time.
        m_callFrames += frames;
        noteCallFrames();
        m_lastPullAt.store(now, std::memory_order_relaxed);
        return false;
    }
    m_callBegun = m_inCall;
    const double lastAt = m_lastPullAt.load(std::memory_order_relaxed);
    bool begins = false;
    // A clock that went back, or a gap, begins a new run.
    if (!m_running || !(now >= lastAt) || isPause(now - lastAt)) {
        m_running = true;
        m_runFrames = 0;
        m_window = Mark{now, 0};
        m_measuredFrom = m_window;
        m_pace.store(0.0, std::memory_order_relaxed);
        m_span.store(0.0, std::memory_order_relaxed);
        begins = true;
    } else {
        // The call before was played between its start and this one's.
        m_runFrames += m_callFrames;
        if (now - m_window.at >= kWindowSeconds) {
            m_measuredFrom = m_window;
            m_window = Mark{now, m_runFrames};
        }
        const double span = now - m_measuredFrom.at;
        const double pace =
            span > 0.0 ? static_cast<double>(m_runFrames - m_measuredFrom.frames) / span : 0.0;
        m_pace.store(std::isfinite(pace) ? pace : 0.0, std::memory_order_relaxed);
        m_span.store(span, std::memory_order_relaxed);
    }
    m_callFrames = frames;
    noteCallFrames();
    m_lastPullAt.store(now, std::memory_order_relaxed);
    m_anyPull.store(true, std::memory_order_release);
    return begins;
}

void HostPace::noteCallFrames() noexcept {
    // Only this thread writes it: a plain compare, no read-modify-write.
    if (m_callFrames > m_longestCall.load(std::memory_order_relaxed))
        m_longestCall.store(m_callFrames, std::memory_order_relaxed);
}

bool HostPace::isPause(double gap) const noexcept {
    if (gap <= kRunGapSeconds)
        return false;
    return !(m_sampleRate > 0.0) || gap > 2.0 * static_cast<double>(m_callFrames) / m_sampleRate;
}

checked_value<double> HostPace::lastPullAt() const noexcept {
    if (!m_anyPull.load(std::memory_order_acquire))
        return {};
    return m_lastPullAt.load(std::memory_order_relaxed);
}

} // namespace Corvel::DriverBridge::ZMQ
