/*
 * Gates hits on one atomic switch and either hands them to the shared dispatcher at once or
 * appends them to a mutex-guarded queue that a later flush drains. The daily-use count is computed
 * from day numbers kept in a config store and goes out through the same gate. What the dispatcher
 * answers is ignored, so a refused hit is not queued again.
 */
#include "analytics/AnalyticsManager.h"

#include "kvbase/util/Time.h"

namespace Analytics {

AnalyticsManager::AnalyticsManager(std::shared_ptr<AnalyticsDispatcher> dispatcher)
    : m_dispatcher(std::move(dispatcher)) {}

void AnalyticsManager::post(const Event& event, bool immediate) {
    if (!isEnabled())
        return;
    if (immediate) {
        if (m_dispatcher)
            m_dispatcher->send(event);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(event);
}

void AnalyticsManager::flush() {
    if (!isEnabled())
        return;
    // Swapping leaves an empty queue behind, so a hit posted while these are being sent waits for
    // the next flush.
    std::vector<Event> pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pending.swap(m_queue);
    }
    if (!m_dispatcher)
        return;
    for (const Event& event : pending)
        m_dispatcher->send(event);
}

void AnalyticsManager::setEnabled(bool enabled) {
    m_enabled.store(enabled, std::memory_order_release);
}

std::size_t AnalyticsManager::queuedCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

bool AnalyticsManager::postUseFrequency(Util::ConfigFile& pluginStore, const String& action,
                                        checked_value<std::int64_t> nowSeconds) {
    const std::int64_t now = nowSeconds.valid ? nowSeconds.value : Util::calendarTime();
    const std::uint32_t today = static_cast<std::uint32_t>(now) / 86400u;
    // With nothing stored, yesterday is assumed and the first use counts as 1 day; a stored 19844
    // with today at 19847 gives 3.
    const std::uint32_t last = pluginStore.getUInt(dayLastOpenedValue, today - 1);
    // Signed, so that a clock set back (or a day stored from the future)
    // posts nothing instead of a huge count.
    const std::int32_t days = static_cast<std::int32_t>(today - last);
    bool posted = false;
    if (days > 0) {
        post(Event(useFrequencyCategory, action, Event::HitType_Event, Event::Value(days)), true);
        posted = true;
    }
    pluginStore.setUInt(dayLastOpenedValue, today);
    return posted;
}

} // namespace Analytics
