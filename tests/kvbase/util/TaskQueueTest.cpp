#include "kvbase/util/TaskQueue.h"

#include "support/Flag.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// Counts finished tasks and lets the test wait for a number of them.
class Tally {
public:
    void add() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_count;
        }
        m_changed.notify_all();
    }
    // False when they did not finish within a bound that only stops a hang.
    bool waitFor(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

TEST(TaskQueue, TasksRunOnThePoolsThreads) {
    // Declared before the queue, whose teardown waits for the tasks that
    // still touch them.
    Tally done;
    std::atomic<int> onCallerThread{0};
    Util::TaskQueue queue(true);
    const std::thread::id caller = std::this_thread::get_id();
    for (int i = 0; i < 100; ++i) {
        queue.submit([&] {
            if (std::this_thread::get_id() == caller)
                ++onCallerThread;
            done.add();
        });
    }
    ASSERT_TRUE(done.waitFor(100)) << "not every task finished";
    EXPECT_EQ(onCallerThread, 0);
}

TEST(TaskQueue, AQueueThatNeverRanATaskTearsDownQuietly) {
    Util::TaskQueue queue(false);
    queue.submit(nullptr);
}

// Raises a flag when destroyed, so a task that is dropped unrun says so.
struct DropWitness {
    explicit DropWitness(TestSupport::Flag& signal)
        : signal(&signal) {}
    ~DropWitness() { signal->raise(); }
    TestSupport::Flag* signal;
};

TEST(TaskQueue, TeardownDropsWaitingTasksAndWaitsForRunningOnes) {
    auto queue = std::make_unique<Util::TaskQueue>(true, 1u);
    TestSupport::Flag firstStarted;
    TestSupport::Flag secondDropped;
    std::atomic<bool> firstFinished{false};
    std::atomic<bool> secondRan{false};

    // The pool's one thread holds the first task until the second is
    // dropped, which only teardown does.
    queue->submit([&] {
        firstStarted.raise();
        (void)secondDropped.wait();
        firstFinished = true;
    });
    auto witness = std::make_shared<DropWitness>(secondDropped);
    queue->submit([&secondRan, witness] { secondRan = true; });
    witness.reset();
    ASSERT_TRUE(firstStarted.wait()) << "the first task never started";

    queue.reset();
    EXPECT_TRUE(firstFinished);
    EXPECT_FALSE(secondRan);
}

TEST(TaskQueue, ATaskThatThrowsDoesNotStopTheOthers) {
    Tally done;
    Util::TaskQueue queue(true, 1u);
    queue.submit([] { throw std::runtime_error("task failed"); });
    queue.submit([&] { done.add(); });
    ASSERT_TRUE(done.waitFor(1)) << "the task after the one that threw never finished";
}

} // namespace
