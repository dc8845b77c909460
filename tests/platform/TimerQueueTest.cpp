#include "platform/TimerQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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

} // namespace
