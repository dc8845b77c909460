/*
 * Keeps timer callbacks in a map and runs them when a test calls fireAll. Both numbers given to
 * add are ignored, and a timer stays in the map after firing until it is removed. One mutex guards
 * the map and the id counter.
 */
#pragma once

#include "platform/TimerQueue.h"

#include <map>
#include <mutex>
#include <vector>

namespace NativeTest {

// A timer queue whose timers fire only when the test says so, on the
// calling thread.
class ManualTimerQueue : public Platform::TimerQueue {
public:
    TimerId add(std::uint32_t, std::uint32_t, Callback callback) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_timers.emplace(++m_nextId, std::move(callback));
        return m_nextId;
    }
    void remove(TimerId timer) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_timers.erase(timer);
    }
    void fireAll() {
        std::vector<Callback> callbacks;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& [id, callback] : m_timers)
                callbacks.push_back(callback);
        }
        // Runs on copies with the mutex free, so a callback may call add or remove without
        // deadlock.
        for (auto& callback : callbacks)
            callback();
    }
    std::size_t size() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_timers.size();
    }

private:
    std::mutex m_mutex;
    std::map<TimerId, Callback> m_timers;
    TimerId m_nextId = 0;
};

} // namespace NativeTest
