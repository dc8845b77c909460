#pragma once

#include "analytics/AnalyticsDispatcher.h"
#include "analytics/Event.h"

#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Analytics {

// Decides whether a hit goes out: nothing does while analytics is off (the
// user's "EnableAnalytics" switch). An immediate hit goes straight to the
// dispatcher; any other waits in the queue for the next flush, which the
// plug-in core calls when the host deactivates the plug-in. Queued hits that
// were never flushed are discarded with the manager.
//
// Threads: post and setEnabled come from the user-interface thread, flush
// from the host's deactivation call, which may be another thread; the queue
// is behind a mutex and the switch is atomic, so any thread may call any of
// them. Hits are sent outside the mutex, and sending never waits on the
// network.
class AnalyticsManager {
public:
    static constexpr const char* useFrequencyCategory = "Use Frequency";
    static constexpr const char* dayLastOpenedValue = "AnalyticsDayLastOpened";

    // Disabled.
    explicit AnalyticsManager(std::shared_ptr<AnalyticsDispatcher> dispatcher);

    AnalyticsManager(const AnalyticsManager&) = delete;
    AnalyticsManager& operator=(const AnalyticsManager&) = delete;

    // Dropped while disabled.
    void post(const Event& event, bool immediate);
    // Sends the queue in order and empties it; while disabled the queue is
    // left as it is.
    void flush();
    // Hits queued before switching off stay queued.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled.load(std::memory_order_acquire); }

    // The daily hit: when the day number (seconds since 1970 as an unsigned
    // 32-bit number, divided by 86,400) is past the one stored in the plug-in
    // store's "AnalyticsDayLastOpened", posts an immediate "Use Frequency"
    // hit with the days in between, and answers true (also while disabled,
    // when post drops it). Stores today's number in any case. nowSeconds is
    // the wall clock unless given.
    bool postUseFrequency(Util::ConfigFile& pluginStore, const String& action,
                          checked_value<std::int64_t> nowSeconds = {});

    std::size_t queuedCount() const;
    const std::shared_ptr<AnalyticsDispatcher>& dispatcher() const { return m_dispatcher; }

private:
    const std::shared_ptr<AnalyticsDispatcher> m_dispatcher;
    mutable std::mutex m_mutex;
    std::vector<Event> m_queue;
    std::atomic<bool> m_enabled{false};
};

} // namespace Analytics
