/*
 * Measures the open as wall and CPU time up to the round that first showed the final picture,
 * collecting one stamp per roundEnded and choosing among them only when timings is asked.
 */
#include "OpenTimer.h"

#include <chrono>
#include <ctime>

namespace TestHost {

OpenTimer::Clocks OpenTimer::systemClocks() {
    Clocks clocks;
    clocks.wallMs = [] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    clocks.cpuMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    };
    return clocks;
}

OpenTimer::OpenTimer(Picture picture, Clocks clocks)
    : m_picture(std::move(picture))
    , m_clocks(std::move(clocks)) {}

void OpenTimer::callStarting() {
    m_startWallMs = m_clocks.wallMs();
    m_startCpuMs = m_clocks.cpuMs();
}

void OpenTimer::callEnded() {
    m_callMs = m_clocks.wallMs() - m_startWallMs;
}

void OpenTimer::roundEnded() {
    // The stamp comes first: the look that follows is the timer's own cost,
    // not the editor's.
    Stamp stamp{m_clocks.wallMs() - m_lookingWallMs, m_clocks.cpuMs() - m_lookingCpuMs, std::nullopt};
    const double lookWallStart = m_clocks.wallMs();
    const double lookCpuStart = m_clocks.cpuMs();
    stamp.picture = m_picture();
    // Added after the stamp was taken, so a look's cost is subtracted from later stamps and not
    // from its own.
    m_lookingWallMs += m_clocks.wallMs() - lookWallStart;
    m_lookingCpuMs += m_clocks.cpuMs() - lookCpuStart;
    m_stamps.push_back(stamp);
}

std::optional<OpenTimings> OpenTimer::timings() const {
    if (!m_callMs || m_stamps.empty() || !m_stamps.back().picture)
        return std::nullopt;
    // Walks back over the unbroken run of stamps equal to the last. Pictures A, B, B settle at
    // index 1; B, A, B stay at index 2, because the earlier B was replaced in between.
    std::size_t settled = m_stamps.size() - 1;
    while (settled > 0 && m_stamps[settled - 1].picture == m_stamps.back().picture)
        --settled;
    const Stamp& first = m_stamps[settled];
    return OpenTimings{*m_callMs, first.wallMs - m_startWallMs, first.cpuMs - m_startCpuMs};
}

} // namespace TestHost
