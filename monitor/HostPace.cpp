#include "monitor/HostPace.h"

#include <cmath>

namespace Corvel::DriverBridge::ZMQ {

void HostPace::note(std::uint64_t frames, double now) noexcept {
    const double lastAt = m_lastPullAt.load(std::memory_order_relaxed);
    // A clock that went back, or a gap, begins a new run.
    if (!m_running || !(now >= lastAt) || now - lastAt > kRunGapSeconds) {
        m_running = true;
        m_runFrames = 0;
        m_window = Mark{now, 0};
        m_measuredFrom = m_window;
        m_pace.store(0.0, std::memory_order_relaxed);
    } else {
        m_runFrames += frames;
        if (now - m_window.at >= kWindowSeconds) {
            m_measuredFrom = m_window;
            m_window = Mark{now, m_runFrames};
        }
        const double span = now - m_measuredFrom.at;
        const double pace =
            span > 0.0 ? static_cast<double>(m_runFrames - m_measuredFrom.frames) / span : 0.0;
        m_pace.store(std::isfinite(pace) ? pace : 0.0, std::memory_order_relaxed);
    }
    m_lastPullAt.store(now, std::memory_order_relaxed);
    m_anyPull.store(true, std::memory_order_release);
}

checked_value<double> HostPace::lastPullAt() const noexcept {
    if (!m_anyPull.load(std::memory_order_acquire))
        return {};
    return m_lastPullAt.load(std::memory_order_relaxed);
}

} // namespace Corvel::DriverBridge::ZMQ
