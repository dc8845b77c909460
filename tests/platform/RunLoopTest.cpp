#include "platform/RunLoop.h"
#include "platform/RegisteredMessages.h"
#include "platform/RunLoopExports.h"
#include "platform/ThreadCancellation.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

class RunLoopTest : public ::testing::Test {
protected:
    Platform::ManualClock clock{1000};
    std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::create(clock);

    // Pumps the loop for `ms` of clock time in steps, as a host would.
    void pumpFor(int ms, int stepMs = 10) {
        for (int elapsed = 0; elapsed < ms; elapsed += stepMs) {
            clock.advanceMs(stepMs);
            loop->runDue();
        }
    }
};

TEST_F(RunLoopTest, FiresA100MsTimerTenTimesInASecondOfPumping) {
    int fired = 0;
    loop->addTimer(100, [&] { ++fired; });
    pumpFor(1000);
    EXPECT_EQ(fired, 10);
    pumpFor(1000, 7);
    EXPECT_EQ(fired, 20);
}

TEST_F(RunLoopTest, AStalledLoopFiresOnceAndDoesNotBurst) {
    int fired = 0;
    loop->addTimer(100, [&] { ++fired; });
    clock.advanceMs(1000);
    loop->runDue();
    EXPECT_EQ(fired, 1);
    // The next period starts from the late firing.
    clock.advanceMs(99);
    loop->runDue();
    EXPECT_EQ(fired, 1);
    clock.advanceMs(1);
    loop->runDue();
    EXPECT_EQ(fired, 2);
}

TEST_F(RunLoopTest, AnswersTheMillisecondsToTheNextTimer) {
    EXPECT_EQ(loop->runDue(), -1);
    const auto slow = loop->addTimer(250, [] {});
    loop->addTimer(100, [] {});
    EXPECT_EQ(loop->runDue(), 100);
    clock.advanceMs(40);
    EXPECT_EQ(loop->runDue(), 60);
    clock.advanceMs(60);
    EXPECT_EQ(loop->runDue(), 100);
    loop->removeTimer(slow);
    clock.advanceMs(150);
    EXPECT_EQ(loop->runDue(), 50);
}

TEST_F(RunLoopTest, RaisesIntervalsBelowTheMinimum) {
    int fired = 0;
    loop->addTimer(0, [&] { ++fired; });
    EXPECT_EQ(loop->runDue(), static_cast<int>(Platform::RunLoop::kMinimumIntervalMs));
    pumpFor(100, 1);
    EXPECT_EQ(fired, 10);
}

TEST_F(RunLoopTest, ATimerMayRemoveItselfAndOthers) {
    int firstFired = 0, secondFired = 0;
    Platform::RunLoop::TimerId first = 0, second = 0;
    first = loop->addTimer(100, [&] {
        ++firstFired;
        loop->removeTimer(first);
        loop->removeTimer(second);
    });
    second = loop->addTimer(100, [&] { ++secondFired; });
    pumpFor(500);
    EXPECT_EQ(firstFired, 1);
    EXPECT_EQ(secondFired, 0);
}

TEST_F(RunLoopTest, AddingATimerWakesTheHost) {
    loop->runDue();
    EXPECT_FALSE(Platform::waitReadable(loop->descriptor(), 0));
    loop->addTimer(100, [] {});
    EXPECT_TRUE(Platform::waitReadable(loop->descriptor(), 0));
    loop->runDue();
    EXPECT_FALSE(Platform::waitReadable(loop->descriptor(), 0));
}

TEST_F(RunLoopTest, DeliversPostedMessagesInOrderToTheirTarget) {
    std::vector<std::string> seen;
    const auto a = loop->addTarget([&](std::uint32_t m, std::uintptr_t w, std::intptr_t l) {
        seen.push_back("a:" + std::to_string(m) + "," + std::to_string(w) + "," + std::to_string(l));
    });
    const auto b = loop->addTarget(
        [&](std::uint32_t m, std::uintptr_t, std::intptr_t) { seen.push_back("b:" + std::to_string(m)); });
    EXPECT_TRUE(loop->post(a, 1, 2, -3));
    EXPECT_TRUE(loop->post(b, 4));
    EXPECT_TRUE(loop->post(a, 5));
    EXPECT_TRUE(Platform::waitReadable(loop->descriptor(), 0));
    EXPECT_TRUE(seen.empty());
    loop->runDue();
    EXPECT_EQ(seen, (std::vector<std::string>{"a:1,2,-3", "b:4", "a:5,0,0"}));
}

TEST_F(RunLoopTest, AMessagePostedFromAnotherThreadArrivesOnTheLoopThread) {
    std::thread::id deliveredOn;
    std::uint32_t received = 0;
    const auto target = loop->addTarget([&](std::uint32_t m, std::uintptr_t, std::intptr_t) {
        received = m;
        deliveredOn = std::this_thread::get_id();
    });
    std::thread poster([&] { EXPECT_TRUE(loop->post(target, 0xC123)); });
    poster.join();
    // The post made the descriptor readable, so a host's wait ends.
    ASSERT_TRUE(Platform::waitReadable(loop->descriptor(), 5000));
    loop->runDue();
    EXPECT_EQ(received, 0xC123u);
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}

TEST_F(RunLoopTest, PostsToARemovedTargetAreRefusedOrDropped) {
    int delivered = 0;
    const auto target = loop->addTarget([&](std::uint32_t, std::uintptr_t, std::intptr_t) { ++delivered; });
    EXPECT_TRUE(loop->post(target, 1));
    loop->removeTarget(target);
    EXPECT_FALSE(loop->post(target, 2));
    loop->runDue();
    EXPECT_EQ(delivered, 0);
    EXPECT_FALSE(loop->post(987654321, 1));
}

TEST_F(RunLoopTest, AHandlerMayRemoveItsOwnTarget) {
    int delivered = 0;
    Platform::RunLoop::TargetId target = 0;
    auto alive = std::make_shared<int>(0);
    target = loop->addTarget([&, alive](std::uint32_t, std::uintptr_t, std::intptr_t) {
        ++delivered;
        loop->removeTarget(target);
        // The handler's captures are still there while it runs.
        EXPECT_EQ(*alive, 0);
    });
    std::weak_ptr<int> watch = alive;
    alive.reset();
    loop->post(target, 1);
    loop->post(target, 2);
    loop->runDue();
    EXPECT_EQ(delivered, 1);
    EXPECT_TRUE(watch.expired());
}

TEST_F(RunLoopTest, MessagesPostedWhileDeliveringWaitForTheNextRound) {
    int delivered = 0;
    Platform::RunLoop::TargetId target = 0;
    target = loop->addTarget([&](std::uint32_t, std::uintptr_t, std::intptr_t) {
        ++delivered;
        loop->post(target, 1);
    });
    loop->post(target, 1);
    loop->runDue();
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(loop->runDue(), -1);
    EXPECT_EQ(delivered, 2);
}

TEST_F(RunLoopTest, AFullQueueRefusesPosts) {
    const auto target = loop->addTarget([](std::uint32_t, std::uintptr_t, std::intptr_t) {});
    for (std::size_t i = 0; i < Platform::RunLoop::kMaxPendingMessages; ++i)
        ASSERT_TRUE(loop->post(target, 1));
    EXPECT_FALSE(loop->post(target, 1));
    loop->runDue();
    EXPECT_TRUE(loop->post(target, 1));
}

TEST_F(RunLoopTest, CallsBackForAReadyDescriptor) {
    const int event = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(event, 0);
    std::vector<std::uint32_t> seen;
    loop->addDescriptor(event, Platform::RunLoop::Readable, [&](std::uint32_t events) {
        seen.push_back(events);
        std::uint64_t count = 0;
        ASSERT_EQ(read(event, &count, sizeof count), static_cast<ssize_t>(sizeof count));
    });
    loop->runDue();
    EXPECT_TRUE(seen.empty());
    const std::uint64_t one = 1;
    ASSERT_EQ(write(event, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    EXPECT_TRUE(Platform::waitReadable(loop->descriptor(), 5000));
    loop->runDue();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0] & Platform::RunLoop::Readable);
    loop->removeDescriptor(event);
    ASSERT_EQ(write(event, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    EXPECT_FALSE(Platform::waitReadable(loop->descriptor(), 0));
    loop->runDue();
    EXPECT_EQ(seen.size(), 1u);
    close(event);
}

TEST_F(RunLoopTest, RefusesLoopThreadOperationsFromOtherThreads) {
    std::thread other([&] {
        EXPECT_FALSE(loop->isLoopThread());
        EXPECT_THROW(loop->runDue(), std::logic_error);
        EXPECT_THROW(loop->addTimer(100, [] {}), std::logic_error);
        EXPECT_THROW(loop->addTarget([](std::uint32_t, std::uintptr_t, std::intptr_t) {}), std::logic_error);
    });
    other.join();
    EXPECT_TRUE(loop->isLoopThread());
}

// A destructor on the wrong thread removes what its object added: nothing
// may throw there, and what was removed is gone for the loop's thread.
TEST_F(RunLoopTest, RemovalsFromAnotherThreadTakeEffectWithoutThrowing) {
    int delivered = 0, fired = 0, ready = 0;
    const auto target = loop->addTarget([&](std::uint32_t, std::uintptr_t, std::intptr_t) { ++delivered; });
    const auto timer = loop->addTimer(10, [&] { ++fired; });
    const int event = eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(event, 0);
    loop->addDescriptor(event, Platform::RunLoop::Readable, [&](std::uint32_t) { ++ready; });
    ASSERT_TRUE(loop->post(target, 1));
    std::thread other([&] {
        EXPECT_NO_THROW(loop->removeTarget(target));
        EXPECT_NO_THROW(loop->removeTimer(timer));
        EXPECT_NO_THROW(loop->removeDescriptor(event));
        // Twice is as harmless as an id that never was.
        EXPECT_NO_THROW(loop->removeTarget(target));
        EXPECT_NO_THROW(loop->removeTimer(987654321));
        EXPECT_NO_THROW(loop->removeDescriptor(event));
    });
    other.join();
    EXPECT_FALSE(loop->post(target, 2));
    clock.advanceMs(100);
    EXPECT_EQ(loop->runDue(), -1);
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(ready, 0);
    close(event);
}

// The caller's side of a hand-off: whatever it asks for has run, on the
// loop's thread, by the time the call returns true.
TEST_F(RunLoopTest, RunOnLoopThreadRunsTheWorkThereWhileTheCallerWaits) {
    std::atomic<bool> returned{false};
    bool answer = false;
    std::thread::id ranOn;
    std::thread caller([&] {
        answer = loop->runOnLoopThread([&] { ranOn = std::this_thread::get_id(); }, 60000);
        returned = true;
        loop->wake();
    });
    while (!returned) {
        ASSERT_TRUE(Platform::waitReadable(loop->descriptor(), 60000)) << "no hand-off woke the loop";
        loop->runDue();
    }
    caller.join();
    EXPECT_TRUE(answer);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// What runs inside runDue runs under the work lock, so that another thread
// holding it knows the loop's thread runs nothing meanwhile; between rounds
// the lock is free.
TEST_F(RunLoopTest, RunDueHoldsTheWorkLockWhileItRuns) {
    const auto otherThreadGetsTheLock = [this] {
        bool got = false;
        std::thread other([&] {
            got = loop->workLock().try_lock();
            if (got)
                loop->workLock().unlock();
        });
        other.join();
        return got;
    };
    std::vector<bool> inside;
    const Platform::RunLoop::TargetId target = loop->addTarget(
        [&](std::uint32_t, std::uintptr_t, std::intptr_t) { inside.push_back(otherThreadGetsTheLock()); });
    ASSERT_TRUE(loop->post(target, 1));
    loop->runDue();
    EXPECT_EQ(inside, std::vector<bool>{false});
    EXPECT_TRUE(otherThreadGetsTheLock());
    loop->removeTarget(target);
}

TEST_F(RunLoopTest, RunOnLoopThreadOnTheLoopsOwnThreadRunsAtOnce) {
    int ran = 0;
    EXPECT_TRUE(loop->runOnLoopThread([&] { ++ran; }, 0));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(loop->runDue(), -1);
    EXPECT_EQ(ran, 1);
}

TEST_F(RunLoopTest, WhatTheHandedOffWorkThrowsReachesTheCaller) {
    std::atomic<bool> returned{false};
    std::string caught;
    std::thread caller([&] {
        try {
            loop->runOnLoopThread([] { throw std::runtime_error("work failed"); }, 60000);
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
        returned = true;
        loop->wake();
    });
    while (!returned) {
        ASSERT_TRUE(Platform::waitReadable(loop->descriptor(), 60000)) << "no hand-off woke the loop";
        EXPECT_NO_THROW(loop->runDue());
    }
    caller.join();
    EXPECT_EQ(caught, "work failed");
}

// A loop that nobody runs within the bound: the work is withdrawn and never
// runs later. A bound of 0 decides at once, so nothing waits here.
TEST_F(RunLoopTest, WorkTheLoopHasNotBegunWithinTheBoundIsWithdrawn) {
    int ran = 0;
    bool answer = true;
    std::thread caller([&] { answer = loop->runOnLoopThread([&] { ++ran; }, 0); });
    caller.join();
    EXPECT_FALSE(answer);
    loop->runDue();
    EXPECT_EQ(ran, 0);
}

// The bound counts only time in which the loop runs no hand-off: work
// queued behind a hand-off that runs for ten bounds of the loop's clock
// still runs.
TEST_F(RunLoopTest, WorkQueuedBehindARunningHandOffWaitsBeyondTheBound) {
    std::atomic<int> returned{0};
    bool first = false, second = false;
    int secondRan = 0;
    std::thread queued;
    std::thread slow([&] {
        first = loop->runOnLoopThread(
            [&] {
                // The second is handed over while this one runs; its queueing
                // wakes the loop.
                queued = std::thread([&] {
                    second = loop->runOnLoopThread([&] { ++secondRan; }, 100);
                    ++returned;
                    loop->wake();
                });
                ASSERT_TRUE(Platform::waitReadable(loop->descriptor(), 60000))
                    << "the second was never queued";
                clock.advanceMs(1000);
            },
            100);
        ++returned;
        loop->wake();
    });
    while (returned < 2) {
        ASSERT_TRUE(Platform::waitReadable(loop->descriptor(), 60000)) << "a hand-off did not wake the loop";
        loop->runDue();
    }
    slow.join();
    queued.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(secondRan, 1);
}

// A loop that runs nothing: the hand-off is refused once the loop's clock
// has moved past the bound while it waited.
TEST_F(RunLoopTest, WorkALoopThatRunsNoHandOffNeverBeginsIsRefusedAfterTheBound) {
    std::atomic<bool> returned{false};
    bool answer = true;
    int ran = 0;
    std::thread caller([&] {
        answer = loop->runOnLoopThread([&] { ++ran; }, 100);
        returned = true;
    });
    // Moved on until the caller gives up: it may start to count after any
    // one step.
    while (!returned) {
        clock.advanceMs(100);
        std::this_thread::yield();
    }
    caller.join();
    EXPECT_FALSE(answer);
    loop->runDue();
    EXPECT_EQ(ran, 0);
}

// The host cancels a thread while its hand-off (made inside one of its
// calls) still waits in the queue: the thread unwinds, and the work, which lives on its stack, is withdrawn
// rather than run later by the loop's thread.
TEST_F(RunLoopTest, ACallerCancelledWhileItsHandOffWaitsWithdrawsIt) {
    struct Caller {
        Platform::RunLoop* loop;
        std::atomic<int> ran{0};
    } caller{loop.get()};
    pthread_t thread;
    ASSERT_EQ(::pthread_create(
                  &thread, nullptr,
                  [](void* argument) -> void* {
                      auto* self = static_cast<Caller*>(argument);
                      // As an entry point calls it: the cancellation is let
                      // in at the wait alone, not in the wake-up before it.
                      const Platform::HostCall call;
                      const std::string onThisStack = "work";
                      self->loop->runOnLoopThread([&] { self->ran += onThisStack.size() > 0 ? 1 : 0; },
                                                  3600000);
                      return nullptr;
                  },
                  &caller),
              0);
    ASSERT_TRUE(Platform::waitReadable(loop->descriptor(), 60000)) << "the hand-off was never queued";
    ::pthread_cancel(thread);
    void* result = nullptr;
    ::pthread_join(thread, &result);
    EXPECT_EQ(result, PTHREAD_CANCELED);
    loop->runDue();
    EXPECT_EQ(caller.ran.load(), 0) << "the withdrawn work ran";
}

// The host cancels the loop's thread while it runs work handed to it, in a
// wait of the work's own (a modal loop's): the thread unwinds, and the
// caller's call fails rather than waiting for an end that never comes.
TEST(RunLoopForCurrentThread, ALoopThreadCancelledInsideHandedOverWorkFailsTheCall) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int never[2];
            if (::pipe(never) != 0)
                std::_Exit(2);
            static std::shared_ptr<Platform::RunLoop> loop;
            static std::atomic<bool> looping{false};
            pthread_t owner;
            ::pthread_create(
                &owner, nullptr,
                [](void*) -> void* {
                    loop = Platform::RunLoop::forCurrentThread();
                    looping = true;
                    for (;;) {
                        loop->runDue();
                        Platform::waitReadable(loop->descriptor(), -1);
                    }
                },
                nullptr);
            while (!looping.load())
                std::this_thread::yield();
            std::atomic<bool> inWork{false};
            std::atomic<int> outcome{0};
            std::thread caller([&] {
                try {
                    loop->runOnLoopThread(
                        [&] {
                            inWork = true;
                            const Platform::CancellationAllowed cancellable;
                            Platform::waitReadable(never[0], -1);
                        },
                        3600000);
                    outcome = 1;
                } catch (const std::runtime_error&) {
                    outcome = 2;
                }
            });
            while (!inWork.load())
                std::this_thread::yield();
            ::pthread_cancel(owner);
            void* result = nullptr;
            ::pthread_join(owner, &result);
            caller.join();
            std::_Exit(result == PTHREAD_CANCELED && outcome.load() == 2 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// A thread with a forCurrentThread loop that it never runs: it hands the
// loop over and ends when told.
class ThreadThatEndsWithoutRunningItsLoop {
public:
    ThreadThatEndsWithoutRunningItsLoop()
        : m_thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_loop = Platform::RunLoop::forCurrentThread();
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_told; });
        }) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_loop != nullptr; });
    }
    ~ThreadThatEndsWithoutRunningItsLoop() {
        if (m_thread.joinable())
            end();
    }

    Platform::RunLoop& loop() const { return *m_loop; }
    std::thread::id id() const { return m_thread.get_id(); }
    // Returns once the thread has ended.
    void end() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_told = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::shared_ptr<Platform::RunLoop> m_loop;
    bool m_told = false;
    std::thread m_thread;
};

// The thread of a forCurrentThread loop ends: a hand-off waiting for it and
// every later one are refused at once, not at their bound (an hour here).
TEST(RunLoopForCurrentThread, RefusesHandOffsOnceItsThreadHasEnded) {
    ThreadThatEndsWithoutRunningItsLoop owner;
    Platform::RunLoop& loop = owner.loop();
    EXPECT_FALSE(loop.loopThreadEnded());
    int ran = 0;
    std::thread caller([&] { EXPECT_FALSE(loop.runOnLoopThread([&] { ++ran; }, 3600000)); });
    // The hand-off wakes the loop once it is queued.
    ASSERT_TRUE(Platform::waitReadable(loop.descriptor(), 60000)) << "the hand-off was never queued";
    // Ends without running the loop once the hand-off is waiting.
    owner.end();
    caller.join();
    EXPECT_TRUE(loop.loopThreadEnded());
    EXPECT_FALSE(loop.runOnLoopThread([&] { ++ran; }, 3600000));
    EXPECT_EQ(ran, 0);
}

// Work posted to a forCurrentThread loop whose thread ends without running
// it (a delete left to that thread): it runs as the thread ends, on a thread
// of its own, which the ending thread waits for. Work posted afterwards is
// refused.
TEST(RunLoopForCurrentThread, RunsThePostedWorkAsItsThreadEnds) {
    ThreadThatEndsWithoutRunningItsLoop owner;
    Platform::RunLoop& loop = owner.loop();
    const std::thread::id ownerId = owner.id();
    std::atomic<int> ran{0};
    std::thread::id ranOn;
    ASSERT_TRUE(loop.postWork([&] {
        ranOn = std::this_thread::get_id();
        ++ran;
    }));
    ASSERT_TRUE(loop.postWork([] { throw std::runtime_error("dropped"); }));
    ASSERT_TRUE(loop.postWork([&] { ++ran; }));
    owner.end();
    EXPECT_EQ(ran.load(), 2) << "the work posted to the ended thread was dropped";
    EXPECT_NE(ranOn, ownerId);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(loop.postWork([&] { ++ran; }));
    EXPECT_EQ(ran.load(), 2);
}

// Work handed over during a round, by its own callbacks or by another thread
// meanwhile, runs at that round's end: a host that stops running the loop
// after it still has it done.
TEST_F(RunLoopTest, WorkPostedDuringARoundRunsAtItsEnd) {
    std::vector<std::string> order;
    const Platform::RunLoop::TargetId target =
        loop->addTarget([&](std::uint32_t, std::uintptr_t, std::intptr_t) {
            order.push_back("message");
            loop->postWork([&] { order.push_back("posted by the message"); });
            std::thread([&] { loop->postWork([&] { order.push_back("posted by another thread"); }); }).join();
        });
    ASSERT_TRUE(loop->post(target, 1));
    loop->runDue();
    EXPECT_EQ(order,
              (std::vector<std::string>{"message", "posted by the message", "posted by another thread"}));
    loop->removeTarget(target);
}

TEST_F(RunLoopTest, ANestedRoundKeepsThePostingOrder) {
    std::vector<int> seen;
    Platform::RunLoop::TargetId target = 0;
    target = loop->addTarget([&](std::uint32_t m, std::uintptr_t, std::intptr_t) {
        seen.push_back(static_cast<int>(m));
        if (m == 1)
            loop->runDue();
    });
    for (std::uint32_t m = 1; m <= 3; ++m)
        loop->post(target, m);
    loop->runDue();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(RunLoopForCurrentThread, IsOnePerThread) {
    const auto here = Platform::RunLoop::forCurrentThread();
    EXPECT_EQ(here, Platform::RunLoop::forCurrentThread());
    std::shared_ptr<Platform::RunLoop> there;
    std::thread other([&] { there = Platform::RunLoop::forCurrentThread(); });
    other.join();
    EXPECT_NE(here, there);
    EXPECT_NE(here->descriptor(), there->descriptor());
}

// The host side of the exported functions, on a thread of its own so that
// its loop is fresh: the descriptor stays the same, an idle loop has no
// timer, and a posted message wakes the host's wait.
TEST(RunLoopExports, DriveTheCallingThreadsLoop) {
    std::thread host([] {
        const int fd = KvRunLoopGetFd();
        ASSERT_GE(fd, 0);
        EXPECT_EQ(KvRunLoopGetFd(), fd);
        EXPECT_EQ(KvRunLoopRunDue(), -1);
        const auto loop = Platform::RunLoop::forCurrentThread();
        EXPECT_EQ(loop->descriptor(), fd);
        int delivered = 0;
        const auto target =
            loop->addTarget([&](std::uint32_t, std::uintptr_t, std::intptr_t) { ++delivered; });
        std::thread poster([&] { loop->post(target, 7); });
        poster.join();
        ASSERT_TRUE(Platform::waitReadable(fd, 5000));
        KvRunLoopRunDue();
        EXPECT_EQ(delivered, 1);
    });
    host.join();
}

// On the system clock: a host that waits on the descriptor with the
// returned time-out gets its timer. Only a generous time-out is asserted.
TEST(RunLoopExports, AHostWaitingWithTheReturnedTimeoutGetsItsTimer) {
    std::thread host([] {
        const auto loop = Platform::RunLoop::forCurrentThread();
        int fired = 0;
        loop->addTimer(20, [&] { ++fired; });
        const int fd = KvRunLoopGetFd();
        int timeout = KvRunLoopRunDue();
        for (int round = 0; round < 1000 && fired < 3; ++round) {
            Platform::waitReadable(fd, timeout);
            timeout = KvRunLoopRunDue();
            ASSERT_GE(timeout, 0);
            ASSERT_LE(timeout, 20);
        }
        EXPECT_GE(fired, 3);
    });
    host.join();
}

TEST(RunLoopExports, ReportAFailingCallbackAndCarryOn) {
    std::thread host([] {
        const auto loop = Platform::RunLoop::forCurrentThread();
        const auto target = loop->addTarget(
            [](std::uint32_t, std::uintptr_t, std::intptr_t) { throw std::runtime_error("handler failed"); });
        loop->post(target, 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(KvRunLoopRunDue(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "KvRunLoopRunDue: handler failed\n");
        EXPECT_EQ(KvRunLoopRunDue(), -1);
    });
    host.join();
}

TEST(RegisteredMessages, GiveOneNumberPerNameFromC000) {
    const std::uint32_t canvas = Platform::registerMessage("RunLoopTest_WM_A");
    const std::uint32_t other = Platform::registerMessage("RunLoopTest_WM_B");
    EXPECT_GE(canvas, 0xC000u);
    EXPECT_LE(canvas, 0xFFFFu);
    EXPECT_NE(canvas, other);
    EXPECT_EQ(Platform::registerMessage("RunLoopTest_WM_A"), canvas);
    EXPECT_EQ(Platform::registerMessage(""), 0u);
    std::uint32_t fromThread = 0;
    std::thread t([&] { fromThread = Platform::registerMessage("RunLoopTest_WM_B"); });
    t.join();
    EXPECT_EQ(fromThread, other);
}

} // namespace
