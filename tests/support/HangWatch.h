#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace TestSupport {

// Ends the test program with a message when a step does not finish within
// the bound: a lock-order hang leaves the test's own thread stuck, which no
// expectation can report.
class HangWatch {
public:
    HangWatch(std::string what, std::chrono::seconds bound)
        : m_what(std::move(what))
        , m_watch([this, bound] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_changed.wait_for(lock, bound, [this] { return m_over; })) {
                std::fprintf(stderr, "hung: %s\n", m_what.c_str());
                std::_Exit(1);
            }
        }) {}
    ~HangWatch() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_over = true;
        }
        m_changed.notify_all();
        m_watch.join();
    }

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_over = false;
    std::thread m_watch;
};

} // namespace TestSupport
