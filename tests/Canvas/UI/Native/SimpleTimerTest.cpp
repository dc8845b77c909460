/*
 * Drives UI::SimpleTimer with a clock, a run loop and a timer queue that the tests move by hand,
 * so ticks can be counted exactly. In WindowTimerTicks mode a tick needs the clock advanced and
 * then runDue on the loop. In TimerQueueTicks mode a new timer takes three steps in order: the
 * loop serves its own timer, fireAll lets the queue post a message, and a further runDue delivers
 * it. The tokens and helper threads show when the timer holds the interface lock and on which
 * thread its callback is released.
 */
#include "Canvas/UI/Native/windows/SimpleTimer.h"
#include "ManualTimerQueue.h"

#include "Canvas/UI/CanvasUICodeToken.h"
#include "kvbase/util/CriticalSection.h"
#include "platform/RunLoop.h"
#include "platform/TimerQueue.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using NativeTest::ManualTimerQueue;

// Counts its enter and leave hooks, so a test can tell how many brackets were opened and whether
// they were closed. The counters are plain ints written by the entering thread, so a test must
// join that thread before reading them.
class CountingToken : public UI::CanvasUICodeToken {
public:
    Atomic::CriticalSection criticalSection{String("Timer Test UI CritSec")};
    int enters = 0;
    int leaves = 0;
    Atomic::CriticalSection* lock() override { return &criticalSection; }

protected:
    void enterHook() override { ++enters; }
    void leaveHook() override { ++leaves; }
};

// Holds the token's lock on another thread until released.
class LockHolder {
public:
    explicit LockHolder(Atomic::CriticalSection& section)
        : m_thread([&] {
            section.lock();
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_held = true;
                m_changed.notify_all();
                // The wait gives up m_mutex but not the section, so the constructor can see m_held
                // while the section stays locked.
                m_changed.wait(lock, [&] { return m_release; });
            }
            section.unlock();
        }) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Returns once the section is taken, so a test can pump at once without a race. The
        // predicate also covers a thread that notified before this wait began.
        m_changed.wait(lock, [&] { return m_held; });
    }
    ~LockHolder() { release(); }
    void release() {
        // The destructor may come after an explicit release, and joining a thread twice would
        // throw.
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the mutex, so the change cannot fall between the thread's check of the
            // predicate and its going to sleep.
            m_release = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_release = false;
    // Declared last because members are initialised in declaration order: the thread uses the
    // mutex, the condition variable and both flags as soon as it starts.
    std::thread m_thread;
};

class SimpleTimerTest : public ::testing::Test {
protected:
    // The clock comes before the loop that is created from it. Timers are locals of the test
    // bodies, so they are gone before these members, which matters because services() hands out
    // the bare address of the queue.
    Platform::ManualClock clock{5000};
    std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::create(clock);
    ManualTimerQueue queue;

    UI::SimpleTimer::Services services() { return UI::SimpleTimer::Services{loop, &queue}; }

    // Serves the loop after each step, so a timer due exactly at the end still runs: pumpFor(300)
    // makes 30 passes and reaches the periods at 100, 200 and 300. A time that is no multiple of
    // the step is overshot, 25 becoming 30.
    void pumpFor(int ms, int stepMs = 10) {
        for (int elapsed = 0; elapsed < ms; elapsed += stepMs) {
            clock.advanceMs(stepMs);
            loop->runDue();
        }
    }
};

TEST_F(SimpleTimerTest, TicksTenTimesASecondAt100MsInsideTheBracket) {
    auto token = std::make_shared<CountingToken>();
    int ticks = 0;
    UI::SimpleTimer timer(
        [&] {
            ++ticks;
            // A count of 1 shows that the callback runs after the enter and before the leave, with
            // the token entered just once.
            EXPECT_EQ(token->nestingCount(), 1);
        },
        100, false, token, UI::SimpleTimer::WindowTimerTicks, {}, services());
    ASSERT_TRUE(timer.isStarted());
    pumpFor(1000);
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(token->enters, 10);
    EXPECT_EQ(token->leaves, 10);
}

TEST_F(SimpleTimerTest, ThePlainFunctionFormPassesItsArgument) {
    int ticks = 0;
    UI::SimpleTimer timer([](void* argument) { ++*static_cast<int*>(argument); }, &ticks, 100, false, nullptr,
                          UI::SimpleTimer::WindowTimerTicks, {}, services());
    pumpFor(300);
    EXPECT_EQ(ticks, 3);
}

TEST_F(SimpleTimerTest, StopsWhenDestroyed) {
    int ticks = 0;
    auto timer = std::make_unique<UI::SimpleTimer>([&] { ++ticks; }, 100, false, nullptr,
                                                   UI::SimpleTimer::WindowTimerTicks,
                                                   checked_value<unsigned int>(), services());
    pumpFor(200);
    timer.reset();
    pumpFor(500);
    EXPECT_EQ(ticks, 2);
    // The checks here read runDue's result as the milliseconds to the next due timer, with -1 for
    // none, so the destroyed timer left nothing on the loop.
    EXPECT_EQ(loop->runDue(), -1);
}

// Suspended, a timer leaves nothing due on the loop (its thread need not
// wake) and nothing on the timer queue; resumed, from its own thread or
// another, it ticks again one interval later. Both modes.
TEST_F(SimpleTimerTest, ASuspendedTimerLeavesNothingDueUntilResumed) {
    for (const std::int32_t mode : {UI::SimpleTimer::WindowTimerTicks, UI::SimpleTimer::TimerQueueTicks}) {
        for (const bool fromAnotherThread : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "mode " << mode << (fromAnotherThread ? ", resumed elsewhere" : ""));
            int ticks = 0;
            UI::SimpleTimer timer([&] { ++ticks; }, 100, false, nullptr, mode, {}, services());
            timer.suspend();
            EXPECT_EQ(loop->runDue(), -1);
            EXPECT_EQ(queue.size(), 0u);
            pumpFor(300);
            queue.fireAll();
            loop->runDue();
            EXPECT_EQ(ticks, 0);

            if (fromAnotherThread) {
                // The join makes sure the resume order is already posted when runDue looks for it.
                std::thread([&] { timer.resume(); }).join();
                EXPECT_EQ(loop->runDue(), 100) << "the posted order armed it on the loop's thread";
            } else {
                timer.resume();
                EXPECT_EQ(loop->runDue(), 100);
            }
            pumpFor(100);
            // In this mode the pump only lets the loop serve its timer; the tick itself needs a
            // posted message.
            if (mode == UI::SimpleTimer::TimerQueueTicks) {
                queue.fireAll();
                loop->runDue();
            }
            EXPECT_EQ(ticks, 1);
        }
    }
}

// The timer-queue thread posted a tick just before the interface thread
// suspended the timer: the tick does not run while suspended, and the next
// resumed period posts again.
TEST_F(SimpleTimerTest, ATickPostedBeforeASuspendDoesNotRunAndTheResumedTimerTicksAgain) {
    int ticks = 0;
    UI::SimpleTimer timer([&] { ++ticks; }, 100, false, nullptr, UI::SimpleTimer::TimerQueueTicks, {},
                          services());
    pumpFor(100);
    queue.fireAll();
    timer.suspend();
    loop->runDue();
    EXPECT_EQ(ticks, 0) << "the tick posted before the suspend";
    timer.resume();
    // No pump is needed first, unlike after construction: resuming on the loop's own thread
    // already counts as serving the loop.
    queue.fireAll();
    loop->runDue();
    EXPECT_EQ(ticks, 1) << "the first period after the resume";
}

// Resumed on its own thread after a pause far longer than the watchdog, a
// timer-queue timer ticks at the queue's first period: the thread that
// resumes it is serving the loop, so the watchdog has nothing to wait for.
TEST_F(SimpleTimerTest, ResumedAfterALongPauseItTicksAtTheQueuesFirstPeriod) {
    int ticks = 0;
    UI::SimpleTimer timer([&] { ++ticks; }, 100, false, nullptr, UI::SimpleTimer::TimerQueueTicks, {},
                          services());
    timer.suspend();
    // If the watchdog still measured from before the suspend, these 60000 ms would be far past its
    // 750 and the queue would post nothing.
    clock.advanceMs(60000);
    timer.resume();
    queue.fireAll();
    loop->runDue();
    EXPECT_EQ(ticks, 1);
}

TEST_F(SimpleTimerTest, ACallbackThatDeletesItsOwnTimerReturnsSafely) {
    int ticks = 0;
    std::unique_ptr<UI::SimpleTimer> timer;
    auto captured = std::make_shared<int>(7);
    timer = std::make_unique<UI::SimpleTimer>(
        [&, captured] {
            ++ticks;
            timer.reset();
            // Still alive: the tick holds the callback until it returns.
            EXPECT_EQ(*captured, 7);
        },
        100, false, nullptr, UI::SimpleTimer::WindowTimerTicks, checked_value<unsigned int>(), services());
    std::weak_ptr<int> watch = captured;
    // Leaves the callback's copy as the one owner of the int, so the weak pointer expires exactly
    // when the callback is destroyed.
    captured.reset();
    pumpFor(500);
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(watch.expired());
}

TEST_F(SimpleTimerTest, ATryLockTimerSkipsTicksWhileAnotherThreadHoldsTheLock) {
    auto token = std::make_shared<CountingToken>();
    int ticks = 0;
    UI::SimpleTimer timer([&] { ++ticks; }, 100, true, token, UI::SimpleTimer::WindowTimerTicks, {},
                          services());
    {
        LockHolder holder(token->criticalSection);
        // Five periods pass without a tick. A timer that waited for the lock would hang here,
        // because the holder lets go only at the end of this scope.
        pumpFor(500);
        EXPECT_EQ(ticks, 0);
        EXPECT_EQ(token->enters, 0);
    }
    // Three periods give three ticks: the five skipped ones are not made up for.
    pumpFor(300);
    EXPECT_EQ(ticks, 3);
}

TEST_F(SimpleTimerTest, ABlockingTimerRunsWhenTheLockIsReentered) {
    auto token = std::make_shared<CountingToken>();
    int ticks = 0;
    UI::SimpleTimer timer([&] { ++ticks; }, 100, false, token, UI::SimpleTimer::WindowTimerTicks, {},
                          services());
    // Taken on the thread that pumps the loop, so the timer's own blocking lock is a re-entry and
    // does not deadlock.
    token->criticalSection.lock();
    pumpFor(200);
    token->criticalSection.unlock();
    EXPECT_EQ(ticks, 2);
}

TEST_F(SimpleTimerTest, TimerQueueModeTicksOnlyFromPostedMessages) {
    int ticks = 0;
    UI::SimpleTimer timer([&] { ++ticks; }, 100, false, nullptr, UI::SimpleTimer::TimerQueueTicks, {},
                          services());
    ASSERT_EQ(queue.size(), 1u);
    // Before the loop served its own timer once, the queue posts nothing.
    queue.fireAll();
    loop->runDue();
    EXPECT_EQ(ticks, 0);
    pumpFor(100);
    EXPECT_EQ(ticks, 0);
    queue.fireAll();
    loop->runDue();
    EXPECT_EQ(ticks, 1);
}

TEST_F(SimpleTimerTest, TimerQueueModeKeepsOneTickPending) {
    int ticks = 0;
    UI::SimpleTimer timer([&] { ++ticks; }, 100, false, nullptr, UI::SimpleTimer::TimerQueueTicks, {},
                          services());
    pumpFor(100);
    // The queue's periods outrun the loop: five fire before one runDue, yet a single message
    // waits. Its delivery clears the way for the next post.
    for (int i = 0; i < 5; ++i)
        queue.fireAll();
    loop->runDue();
    EXPECT_EQ(ticks, 1);
    queue.fireAll();
    loop->runDue();
    EXPECT_EQ(ticks, 2);
}

TEST_F(SimpleTimerTest, TheWatchdogStopsTicksWhileTheLoopIsStalledAndResumesAfter) {
    int ticks = 0;
    UI::SimpleTimer timer([&] { ++ticks; }, 100, false, nullptr, UI::SimpleTimer::TimerQueueTicks, {},
                          services());
    pumpFor(100);
    // The loop thread stalls: the clock runs past the 750 ms watchdog
    // without the loop serving its timer.
    clock.advanceMs(751);
    for (int i = 0; i < 10; ++i)
        queue.fireAll();
    // The stall has left the loop's timer overdue, so this pass serves it and restarts the
    // watchdog's measure. No tick comes, since the ten periods before it posted nothing.
    loop->runDue(); // the loop serves its timer again
    EXPECT_EQ(ticks, 0);
    queue.fireAll();
    loop->runDue();
    EXPECT_EQ(ticks, 1);
}

TEST_F(SimpleTimerTest, AnInvalidWatchdogMeans750Ms) {
    // The limit itself still counts as in time: a stall of 750 ticks and 751 does not. The third
    // row stalls for 1500, which passes only because its own watchdog of 2000 replaces the
    // default.
    for (const auto& [watchdog, stall, expectTick] :
         {std::tuple{checked_value<unsigned int>(), 750, true},
          std::tuple{checked_value<unsigned int>(), 751, false},
          std::tuple{checked_value<unsigned int>(2000u), 1500, true}}) {
        int ticks = 0;
        UI::SimpleTimer timer([&] { ++ticks; }, 100, false, nullptr, UI::SimpleTimer::TimerQueueTicks,
                              watchdog, services());
        pumpFor(100);
        // The last pumped step served the loop's timer at this very time, so the stall below is
        // measured from it to the millisecond.
        const std::int64_t lastServed = clock.ms();
        clock.setMs(lastServed + stall);
        queue.fireAll();
        // Deliver the posted tick without the run-loop timer firing first.
        clock.setMs(lastServed);
        loop->runDue();
        EXPECT_EQ(ticks, expectTick ? 1 : 0) << "stall " << stall;
    }
}

TEST_F(SimpleTimerTest, DestroyedOnAnotherThreadItNeverTicksAgainAndIsReleasedByTheLoop) {
    auto token = std::make_shared<CountingToken>();
    int ticks = 0;
    auto captured = std::make_shared<int>(1);
    std::weak_ptr<int> watch = captured;
    auto timer = std::make_unique<UI::SimpleTimer>([&, captured] { ++ticks; }, 100, false, token,
                                                   UI::SimpleTimer::TimerQueueTicks,
                                                   checked_value<unsigned int>(), services());
    captured.reset();
    pumpFor(100);
    queue.fireAll(); // a tick message is now queued
    std::thread other([&] { timer.reset(); });
    other.join();
    EXPECT_EQ(token->enters, 1); // the closing mark ran inside a bracket
    // The destroying thread must not free the callback; the loop's next pass discards the queued
    // tick and releases it.
    EXPECT_FALSE(watch.expired());
    loop->runDue();
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_EQ(loop->runDue(), -1);
}

TEST_F(SimpleTimerTest, DoesNotStartOnAThreadWithoutItsLoop) {
    std::unique_ptr<UI::SimpleTimer> timer;
    std::thread other([&] {
        timer =
            std::make_unique<UI::SimpleTimer>([] {}, 100, false, nullptr, UI::SimpleTimer::WindowTimerTicks,
                                              checked_value<unsigned int>(), services());
    });
    other.join();
    // Construction still yields an object, but one that is not started and has armed nothing on
    // the loop.
    EXPECT_FALSE(timer->isStarted());
    EXPECT_EQ(loop->runDue(), -1);
    timer.reset();
}

TEST(SimpleTimerMessage, IsRegisteredByName) {
    // Windows gives messages registered by name numbers from 0xC000 upwards, and the same name
    // gets the same number again.
    EXPECT_GE(UI::SimpleTimer::tickMessage(), 0xC000u);
    EXPECT_EQ(UI::SimpleTimer::tickMessage(), UI::SimpleTimer::tickMessage());
}

} // namespace

// The plug-in's timer tries the lock; a destruction on another thread while
// the callback runs on the loop's thread finds the lock taken. It must not
// return before the callback has ended: the timer's owner goes right after.
TEST_F(SimpleTimerTest, DestroyedOnAnotherThreadDuringItsCallbackReturnsOnlyAfterTheCallbackEnded) {
    auto token = std::make_shared<CountingToken>();
    std::unique_ptr<UI::SimpleTimer> timer;
    std::mutex mutex;
    std::condition_variable changed;
    bool destructorReturned = false;
    bool returnedWhileCallbackRan = false;
    std::thread destroyer;
    int ticks = 0;
    timer = std::make_unique<UI::SimpleTimer>(
        [&] {
            // A second tick must not reach the assignment below, because assigning to a
            // std::thread that is still joinable ends the program.
            if (++ticks > 1)
                return;
            // Joined after the pump and not in here: the reset waits for this callback, so joining
            // inside it would deadlock.
            destroyer = std::thread([&] {
                timer.reset();
                std::lock_guard<std::mutex> lock(mutex);
                destructorReturned = true;
                changed.notify_all();
            });
            // Long enough for a destructor that does not wait to return; a
            // destructor that waits returns only after this.
            std::unique_lock<std::mutex> lock(mutex);
            // Waiting releases the mutex, so a destructor that returned early could set the flag.
            // With a correct timer this runs out its full second and the flag read below is still
            // false.
            changed.wait_for(lock, std::chrono::seconds(1), [&] { return destructorReturned; });
            returnedWhileCallbackRan = destructorReturned;
        },
        100, true, token, UI::SimpleTimer::WindowTimerTicks, checked_value<unsigned int>(), services());
    pumpFor(100);
    ASSERT_TRUE(destroyer.joinable());
    destroyer.join();
    EXPECT_FALSE(returnedWhileCallbackRan);
    EXPECT_TRUE(destructorReturned);
    pumpFor(300);
    EXPECT_EQ(ticks, 1) << "no tick after the destruction";
}
