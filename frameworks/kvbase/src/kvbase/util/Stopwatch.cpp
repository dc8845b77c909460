/*
 * Times an interval by storing the counter at start() and, in stop(), multiplying the counts since
 * then by the reciprocal of the frequency.
 */
#include "kvbase/util/Stopwatch.h"

#include "kvbase/util/Time.h"

namespace Util {

Stopwatch::Stopwatch(bool start) noexcept {
    if (start)
        this->start();
}

void Stopwatch::start() noexcept {
    if (m_running)
        return;
    m_running = true;
    m_startCount = performanceCounter().count().value_or(0);
}

double Stopwatch::stop(double* frequencyCache, double* reciprocalCache) noexcept {
    if (!m_running)
        return 0.0;
    m_running = false;
    const Platform::PerformanceCounter& counter = performanceCounter();
    const auto now = counter.count();
    const auto frequency = counter.frequency();
    if (!now || !frequency || *frequency <= 0)
        return 0.0;
    const double frequencyValue = static_cast<double>(*frequency);
    double reciprocal = 1.0 / frequencyValue;
    if (frequencyCache && reciprocalCache) {
        // Written as a negated equality so that a NaN cache, which equals nothing, is refreshed
        // too.
        if (!(*frequencyCache == frequencyValue)) {
            *frequencyCache = frequencyValue;
            *reciprocalCache = reciprocal;
        }
        reciprocal = *reciprocalCache;
    }
    // With 1000000 counts a second, a difference of 2500 counts gives 0.0025 seconds.
    return static_cast<double>(*now - m_startCount) * reciprocal;
}

} // namespace Util
