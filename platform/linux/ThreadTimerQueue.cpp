#include "platform/TimerQueue.h"

#include "platform/ThreadControl.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace Platform {

namespace {

class ThreadTimerQueue final : public TimerQueue {
public:
    ThreadTimerQueue() = default;
    ThreadTimerQueue(const ThreadTimerQueue&) = delete;
    ThreadTimerQueue& operator=(const ThreadTimerQueue&) = delete;

    ~ThreadTimerQueue() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // Around a fork of the process: the books are whole in the child, whose
    // only thread is the forking one. The queue's thread is not there: its
    // handle is let go of unjoined, its timers (the parent's windows') are
    // dropped, and the lock and conditions it may have held or waited on
    // are made anew, never destroyed, so that the child's exit neither
    // joins nor waits for it. The child's first timer starts a thread of its
    // own.
    void beforeFork() { m_mutex.lock(); }
    void afterForkInParent() { m_mutex.unlock(); }
    void afterForkInChild() {
        new (&m_thread) std::thread();
        new (&m_changed) std::condition_variable();
        new (&m_finished) std::condition_variable();
        m_timers.clear();
        m_running = 0;
        m_stopping = false;
        new (&m_mutex) std::mutex();
    }

    TimerId add(std::uint32_t dueMs, std::uint32_t periodMs, Callback callback) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        const TimerId id = m_nextId++;
        m_timers.emplace(id, Timer{Clock::now() + std::chrono::milliseconds(dueMs), periodMs,
                                   std::make_shared<Callback>(std::move(callback))});
        m_changed.notify_all();
        return id;
    }

    void remove(TimerId timer) override {
        std::shared_ptr<Callback> callback;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            const auto found = m_timers.find(timer);
            if (found != m_timers.end()) {
                callback = std::move(found->second.callback);
                m_timers.erase(found);
            }
            // From inside its own callback the caller must not wait for itself.
            if (std::this_thread::get_id() != m_thread.get_id())
                m_finished.wait(lock, [&] { return m_running != timer; });
        }
        // The callback object goes here, outside the lock.
    }

private:
    using Clock = std::chrono::steady_clock;

    struct Timer {
        Clock::time_point due;
        std::uint32_t periodMs;
        std::shared_ptr<Callback> callback;
    };

    void run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stopping) {
            if (m_timers.empty()) {
                m_changed.wait(lock);
                continue;
            }
            auto next = m_timers.begin();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
                if (it->second.due < next->second.due)
                    next = it;
            // A copy: the timer may be removed while this thread waits.
            const Clock::time_point due = next->second.due;
            if (Clock::now() < due) {
                m_changed.wait_until(lock, due);
                continue;
            }
            const TimerId id = next->first;
            std::shared_ptr<Callback> callback = next->second.callback;
            if (next->second.periodMs == 0)
                m_timers.erase(next);
            else
                next->second.due = Clock::now() + std::chrono::milliseconds(next->second.periodMs);
            m_running = id;
            lock.unlock();
            try {
                if (*callback)
                    (*callback)();
            } catch (...) {
                // A timer callback only posts; a failure there must not end the queue.
            }
            callback.reset();
            lock.lock();
            m_running = 0;
            m_finished.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_finished;
    std::map<TimerId, Timer> m_timers;
    TimerId m_nextId = 1;
    TimerId m_running = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

// The process's queue, while it lives, for the fork handlers: registered
// once and never taken back, they find it gone after the exit destroyed it.
std::atomic<ThreadTimerQueue*> g_defaultQueue{nullptr};

void defaultQueueBeforeFork() {
    if (ThreadTimerQueue* queue = g_defaultQueue.load())
        queue->beforeFork();
}

void defaultQueueInParent() {
    if (ThreadTimerQueue* queue = g_defaultQueue.load())
        queue->afterForkInParent();
}

void defaultQueueInChild() {
    if (ThreadTimerQueue* queue = g_defaultQueue.load())
        queue->afterForkInChild();
}

struct DefaultQueue {
    DefaultQueue() {
        g_defaultQueue.store(&queue);
        callAroundFork(&defaultQueueBeforeFork, &defaultQueueInParent, &defaultQueueInChild);
    }
    ~DefaultQueue() { g_defaultQueue.store(nullptr); }

    ThreadTimerQueue queue;
};

} // namespace

TimerQueue& defaultTimerQueue() {
    static DefaultQueue made;
    return made.queue;
}

std::unique_ptr<TimerQueue> createThreadTimerQueue() {
    return std::make_unique<ThreadTimerQueue>();
}

} // namespace Platform
