#include "platform/TimerQueue.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Waits (with a generous limit) until the condition holds.
template <typename Condition>
bool eventually(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(ThreadTimerQueue, RunsCallbacksOnItsOwnThreadUntilRemoved) {
    auto queue = Platform::createThreadTimerQueue();
    std::atomic<int> fired{0};
    std::atomic<bool> otherThread{false};
    const auto caller = std::this_thread::get_id();
    const auto id = queue->add(1, 1, [&] {
        otherThread = std::this_thread::get_id() != caller;
        ++fired;
    });
    ASSERT_TRUE(eventually([&] { return fired >= 3; }));
    EXPECT_TRUE(otherThread);
    queue->remove(id);
    const int afterRemove = fired;
    // Nothing runs after remove() returned, while later timers still do.
    std::atomic<int> marker{0};
    queue->add(20, 0, [&] { ++marker; });
    ASSERT_TRUE(eventually([&] { return marker == 1; }));
    EXPECT_EQ(fired, afterRemove);
}

TEST(ThreadTimerQueue, APeriodOfZeroFiresOnce) {
    auto queue = Platform::createThreadTimerQueue();
    std::atomic<int> once{0}, marker{0};
    queue->add(0, 0, [&] { ++once; });
    queue->add(30, 0, [&] { ++marker; });
    ASSERT_TRUE(eventually([&] { return marker == 1; }));
    EXPECT_EQ(once, 1);
}

TEST(ThreadTimerQueue, RemoveWaitsForACallbackInFlight) {
    auto queue = Platform::createThreadTimerQueue();
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, release = false;
    std::atomic<bool> finished{false};
    const auto id = queue->add(0, 0, [&] {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        finished = true;
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
    });
    queue->remove(id);
    EXPECT_TRUE(finished);
    releaser.join();
}

TEST(ThreadTimerQueue, ACallbackMayRemoveItself) {
    auto queue = Platform::createThreadTimerQueue();
    std::atomic<int> fired{0};
    Platform::TimerQueue::TimerId id = 0;
    std::atomic<bool> ready{false};
    id = queue->add(1, 1, [&] {
        while (!ready)
            std::this_thread::yield();
        ++fired;
        queue->remove(id);
    });
    ready = true;
    ASSERT_TRUE(eventually([&] { return fired >= 1; }));
    std::atomic<int> marker{0};
    queue->add(20, 0, [&] { ++marker; });
    ASSERT_TRUE(eventually([&] { return marker == 1; }));
    EXPECT_EQ(fired, 1);
}

// A forked child's status, or -1 when it did not end within a bound that
// only stops a hang (it is killed then).
int statusOfChild(pid_t child) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) != child) {
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The process's queue keeps its thread from its first timer to the exit, and
// a forked child has none of the parent's threads: the child's exit neither
// waits for that thread nor joins it, and the child's own first timer starts
// a thread of the child's. The fork comes while the parent's thread runs a
// periodic timer, so that it may hold the queue's lock or wait on it.
TEST(DefaultTimerQueue, AForkedChildNeitherWaitsForNorJoinsTheParentsThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Platform::TimerQueue& queue = Platform::defaultTimerQueue();
            static std::atomic<int> ticks{0};
            const auto periodic = queue.add(1, 1, [] { ++ticks; });
            if (!eventually([] { return ticks.load() >= 3; }))
                std::_Exit(2);
            const pid_t exiting = ::fork();
            if (exiting == 0)
                std::exit(0);
            const pid_t timing = ::fork();
            if (timing == 0) {
                static std::atomic<int> fired{0};
                const auto once = queue.add(1, 0, [] { ++fired; });
                const bool ran = eventually([] { return fired.load() == 1; });
                queue.remove(once);
                std::exit(ran ? 0 : 6);
            }
            const int exitingStatus = statusOfChild(exiting);
            const int timingStatus = statusOfChild(timing);
            queue.remove(periodic);
            std::_Exit(exitingStatus == 0 && timingStatus == 0 ? 0 : 10 + (exitingStatus != 0 ? 1 : 0));
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
