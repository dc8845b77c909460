#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace TestSupport {

// A flag one thread raises and another waits for, with a bound that only
// stops a hang.
class Flag {
public:
    void raise() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_raised = true;
        }
        m_changed.notify_all();
    }
    bool wait(std::chrono::milliseconds bound = std::chrono::seconds(60)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, bound, [this] { return m_raised; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_raised = false;
};

} // namespace TestSupport
