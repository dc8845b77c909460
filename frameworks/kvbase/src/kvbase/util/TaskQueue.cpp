#include "kvbase/util/TaskQueue.h"

#include "kvbase/util/SystemInfo.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <cstdio>
#include <deque>
#include <exception>

namespace Util {

// Tasks wait in our own list rather than in the pool's: the pool cannot take
// back what was posted to it, and dropping unstarted tasks at teardown must
// not depend on how quickly its threads notice a stop. Each post only says
// "run the oldest waiting task".
struct TaskQueue::Environment {
    explicit Environment(unsigned int threads)
        : pool(threads) {}

    void runOne() {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (waiting.empty())
                return;
            task = std::move(waiting.front());
            waiting.pop_front();
        }
        try {
            task();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "Task queue: a task threw: %s\n", error.what());
        } catch (...) {
            std::fprintf(stderr, "Task queue: a task threw\n");
        }
    }

    std::mutex mutex;
    std::deque<std::function<void()>> waiting;
    boost::asio::thread_pool pool;
};

TaskQueue::TaskQueue(bool flag, unsigned int threads)
    : m_flag(!flag)
    , m_threads(threads)
    , m_environment(std::make_unique<EnvironmentHolder>()) {}

TaskQueue::~TaskQueue() {
    std::unique_ptr<Environment> environment;
    {
        std::lock_guard<std::mutex> lock(m_environment->mutex);
        environment = std::move(m_environment->environment);
    }
    if (!environment)
        return;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(environment->mutex);
        dropped.swap(environment->waiting);
    }
    // Destroyed outside the lock: a task's captures may do anything.
    dropped.clear();
    environment->pool.stop();
    environment->pool.join();
}

void TaskQueue::submit(std::function<void()> task) {
    if (!task)
        return;
    Environment* environment = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_environment->mutex);
        if (!m_environment->environment)
            m_environment->environment = std::make_unique<Environment>(m_threads ? m_threads : cpuCount());
        environment = m_environment->environment.get();
    }
    {
        std::lock_guard<std::mutex> lock(environment->mutex);
        environment->waiting.push_back(std::move(task));
    }
    boost::asio::post(environment->pool, [environment] { environment->runOne(); });
}

} // namespace Util
