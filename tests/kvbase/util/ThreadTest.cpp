/*
 * Checks how Util::Thread starts, joins, stops, names and prioritises its work. A fake
 * ThreadControl is passed to each thread object and records what the worker asks of the platform,
 * so priorities and names are checked without changing any real ones. One kind of work can be held
 * at a gate and counts its runs, the other loops until asked to stop; flags tell the test when the
 * work has begun, so timing does not decide the outcome. Tests read the recorded results after a
 * join, a terminate or an idle wait. The last test limits a child process's address space to make
 * thread creation fail.
 */
#include "kvbase/util/Thread.h"

#include "support/Flag.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records what threads asked for; refuses or grants the real-time class.
class FakeThreadControl : public Platform::ThreadControl {
public:
    explicit FakeThreadControl(bool grantRealTime = false)
        : m_grantRealTime(grantRealTime) {}

    bool requestRealTimeAudio() noexcept override {
        // The worker calls these overrides while the test's own thread may call the getters, so
        // both sides take the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_realTimeRequests;
        return m_grantRealTime;
    }
    void setRelativePriority(int level) noexcept override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_priorities.push_back(level);
    }
    bool setThreadName(std::optional<unsigned int> threadId, const std::string& name) noexcept override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An empty id is kept as it is, so a test can tell a thread naming itself from one naming
        // another by id.
        m_names.push_back({threadId, name});
        return true;
    }

    int realTimeRequests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_realTimeRequests;
    }
    // Returns a copy made under the lock, so the caller can examine it while the worker goes on
    // recording.
    std::vector<int> priorities() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_priorities;
    }
    std::vector<std::pair<std::optional<unsigned int>, std::string>> names() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_names;
    }

private:
    bool m_grantRealTime;
    std::mutex m_mutex;
    int m_realTimeRequests = 0;
    std::vector<int> m_priorities;
    std::vector<std::pair<std::optional<unsigned int>, std::string>> m_names;
};

// Work that can be held at a gate, and that counts its runs and whether two
// of them ever overlapped.
class GatedThread : public Util::Thread {
public:
    explicit GatedThread(Platform::ThreadControl& control, Priority priority = Priority_Normal,
                         const String& name = "Gated Worker")
        : Util::Thread(name, priority, false, control) {}
    // Must stop the work here, while the flags and counters below still exist. By the time the
    // base destructor runs they are gone, and run() would be using destroyed members.
    ~GatedThread() override { terminate(); }

    TestSupport::Flag started;
    TestSupport::Flag release;
    // Set before start(), since run() reads it once on its way past the gate.
    std::atomic<bool> holdAtGate{false};
    std::atomic<int> runs{0};
    std::atomic<int> active{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> afterRuns{0};
    std::atomic<bool> throwInRun{false};

protected:
    void run() override {
        // fetch_add returns the count before the addition, so anything but 0 means another run is
        // still inside.
        if (active.fetch_add(1) != 0)
            overlapped = true;
        ++runs;
        // Raised before the gate, so a test that has seen it knows the work is under way and, if
        // held, will stay so.
        started.raise();
        if (holdAtGate)
            (void)release.wait();
        // Comes before the throw, so a run that fails does not leave the count at 1 and make the
        // next one look like an overlap.
        active.fetch_sub(1);
        if (throwInRun)
            throw std::runtime_error("work failed");
    }
    void afterRun() override { ++afterRuns; }
};

void waitUntilIdle(Util::Thread& thread) {
    // Polls instead of joining, so the test sees the worker turn idle by itself.
    while (thread.isRunning())
        std::this_thread::yield();
}

TEST(Thread, WorkThatReturnsAtOnceLeavesTheThreadIdle) {
    FakeThreadControl control;
    GatedThread thread(control);
    EXPECT_EQ(thread.state(), Util::Thread::State::Idle);
    ASSERT_TRUE(thread.start());
    waitUntilIdle(thread);
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.state(), Util::Thread::State::Idle);
    EXPECT_EQ(thread.runs, 1);
    // Checked with no join, so afterRun() has to be finished before isRunning() turns false.
    EXPECT_EQ(thread.afterRuns, 1);
}

TEST(Thread, JoinWithZeroTimeOutLeavesARunningThreadRunning) {
    FakeThreadControl control;
    GatedThread thread(control);
    thread.holdAtGate = true;
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(thread.started.wait()) << "the work never started";

    // A zero time-out only asks. The gate guarantees the work has not ended, so the answer must be
    // false, and asking must not stop it.
    EXPECT_FALSE(thread.join(0u));
    EXPECT_TRUE(thread.isRunning());

    thread.release.raise();
    EXPECT_TRUE(thread.join());
    EXPECT_EQ(thread.state(), Util::Thread::State::Idle);
    EXPECT_FALSE(thread.isRunning());
}

TEST(Thread, JoinWithATimeOutReturnsTrueOnceTheWorkEnds) {
    FakeThreadControl control;
    GatedThread thread(control);
    thread.holdAtGate = true;
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(thread.started.wait()) << "the work never started";
    thread.release.raise();
    // Long enough never to pass on a loaded machine; the test does not wait
    // for it, only for the work.
    EXPECT_TRUE(thread.join(600000u));
    EXPECT_EQ(thread.state(), Util::Thread::State::Idle);
}

TEST(Thread, JoinWithoutAThreadReturnsTrue) {
    FakeThreadControl control;
    GatedThread thread(control);
    // A thread that was never started has nothing to wait for, so even a zero time-out succeeds.
    EXPECT_TRUE(thread.join(0u));
    EXPECT_TRUE(thread.join());
}

TEST(Thread, StartingTwiceRunsTheWorkTwiceOneAfterTheOther) {
    FakeThreadControl control;
    GatedThread thread(control);
    ASSERT_TRUE(thread.start());
    // The first run may be over or still going at this point. In both cases the second must wait
    // its turn and not be dropped, which the two runs without overlap confirm.
    ASSERT_TRUE(thread.start());
    EXPECT_TRUE(thread.join());
    EXPECT_EQ(thread.runs, 2);
    EXPECT_FALSE(thread.overlapped);
}

TEST(Thread, AnExceptionFromTheWorkEndsOnlyTheWork) {
    FakeThreadControl control;
    GatedThread thread(control);
    // An exception that left the thread's entry function would end the whole test process. It has
    // to be caught inside, with afterRun() still called and the state back to Idle.
    thread.throwInRun = true;
    ASSERT_TRUE(thread.start());
    EXPECT_TRUE(thread.join());
    EXPECT_EQ(thread.afterRuns, 1);
    EXPECT_EQ(thread.state(), Util::Thread::State::Idle);
}

struct PriorityCase {
    // A plain int, so that levels outside the named ones, 8 and -1, can be cast and tried as well.
    int priority;
    bool grantRealTime;
    // An empty list means that setRelativePriority() must not be called at all.
    std::vector<int> expectedRelative;
    int expectedRealTimeRequests;
};

class ThreadPriority : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(ThreadPriority, EachLevelAsksForItsSystemPriority) {
    const PriorityCase& c = GetParam();
    FakeThreadControl control(c.grantRealTime);
    GatedThread thread(control, static_cast<Util::Thread::Priority>(c.priority));
    ASSERT_TRUE(thread.start());
    // The worker makes its requests on its own thread, so they can be compared only after it has
    // been joined.
    ASSERT_TRUE(thread.join());
    EXPECT_EQ(control.priorities(), c.expectedRelative);
    EXPECT_EQ(control.realTimeRequests(), c.expectedRealTimeRequests);
}

// Levels 1 to 5 map to -2 to 2 in single steps, while 0 and 6 jump to the extremes -15 and 15.
// Only level 7 asks for real time.
INSTANTIATE_TEST_SUITE_P(Levels, ThreadPriority,
                         ::testing::Values(PriorityCase{0, false, {-15}, 0}, PriorityCase{1, false, {-2}, 0},
                                           PriorityCase{2, false, {-1}, 0}, PriorityCase{3, false, {0}, 0},
                                           PriorityCase{4, false, {1}, 0}, PriorityCase{5, false, {2}, 0},
                                           PriorityCase{6, false, {15}, 0},
                                           // Refused real time falls back to time critical.
                                           PriorityCase{7, false, {15}, 1},
                                           // Granted, nothing else is asked for.
                                           PriorityCase{7, true, {}, 1},
                                           // Unknown levels run at normal priority.
                                           PriorityCase{8, false, {0}, 0}, PriorityCase{-1, false, {0}, 0}),
                         [](const ::testing::TestParamInfo<PriorityCase>& info) {
                             const int p = info.param.priority;
                             // Test names may not contain a minus sign and must differ, so -1
                             // becomes "Minus1" and the two cases for level 7 become "Level7" and
                             // "Level7Granted".
                             return (p < 0 ? "Minus" + std::to_string(-p) : "Level" + std::to_string(p)) +
                                    (info.param.grantRealTime ? "Granted" : "");
                         });

TEST(Thread, TheNewThreadIsNamedAfterTheObject) {
    FakeThreadControl control;
    GatedThread named(control, Util::Thread::Priority_Normal, "HTTP Helper Thread");
    ASSERT_TRUE(named.start());
    ASSERT_TRUE(named.join());
    const auto names = control.names();
    ASSERT_EQ(names.size(), 1u);
    // No id is given because the new thread names itself.
    EXPECT_FALSE(names[0].first.has_value());
    EXPECT_EQ(names[0].second, "HTTP Helper Thread");

    // An empty name leads to no naming call, rather than to a call with an empty text.
    FakeThreadControl quiet;
    GatedThread unnamed(quiet, Util::Thread::Priority_Normal, "");
    ASSERT_TRUE(unnamed.start());
    ASSERT_TRUE(unnamed.join());
    EXPECT_TRUE(quiet.names().empty());
}

TEST(Thread, SetNameCanNameAnotherThreadById) {
    FakeThreadControl control;
    GatedThread thread(control, Util::Thread::Priority_Normal, "Named");
    // Works without start(): the id goes to the control together with the name the object was
    // given.
    thread.setName(1234u);
    const auto names = control.names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].first, std::optional<unsigned int>(1234u));
    EXPECT_EQ(names[0].second, "Named");
}

// Work that runs until asked to stop. It copies what it reports to before
// it signals that it started, so it never touches its derived part after the
// test lets the object be destroyed.
class StoppableThread : public Util::Thread {
public:
    // Has no destructor that calls terminate(), unlike GatedThread, so that stopping the work is
    // left to the base class when the object is destroyed.
    StoppableThread(Platform::ThreadControl& control, TestSupport::Flag& started,
                    std::atomic<bool>& endedCleanly)
        : Util::Thread("Stoppable", Priority_Normal, false, control)
        , m_started(&started)
        , m_endedCleanly(&endedCleanly) {}

protected:
    void run() override {
        std::atomic<bool>* endedCleanly = m_endedCleanly;
        m_started->raise();
        while (!stopRequested())
            std::this_thread::yield();
        // Reached only when the loop ends by itself, so a thread that was killed would leave the
        // value false.
        endedCleanly->store(true);
    }

private:
    // Both targets are owned by the test, which declares them before the thread so that they
    // outlive it.
    TestSupport::Flag* m_started;
    std::atomic<bool>* m_endedCleanly;
};

TEST(Thread, TerminateAsksTheWorkToStopAndWaitsForIt) {
    FakeThreadControl control;
    TestSupport::Flag started;
    std::atomic<bool> endedCleanly{false};
    StoppableThread thread(control, started, endedCleanly);
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(started.wait()) << "the work never started";
    thread.terminate();
    // Read with no join in between, so terminate() must return only after the work has ended.
    EXPECT_TRUE(endedCleanly);
    EXPECT_EQ(thread.state(), Util::Thread::State::Idle);
    EXPECT_FALSE(thread.isRunning());
}

TEST(Thread, DestroyingARunningThreadStopsItInsteadOfKillingIt) {
    FakeThreadControl control;
    TestSupport::Flag started;
    std::atomic<bool> endedCleanly{false};
    {
        StoppableThread thread(control, started, endedCleanly);
        ASSERT_TRUE(thread.start());
        ASSERT_TRUE(started.wait()) << "the work never started";
    }
    // The closing brace destroyed the object while its work was looping. The value is already true
    // here only if destruction waited for run() to finish.
    EXPECT_TRUE(endedCleanly);
}

TEST(Thread, AStopRequestIsClearedByTheNextStart) {
    FakeThreadControl control;
    TestSupport::Flag firstStarted;
    std::atomic<bool> endedCleanly{false};
    StoppableThread thread(control, firstStarted, endedCleanly);
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(firstStarted.wait()) << "the work never started";
    thread.terminate();
    // Reset so that the last check speaks of the second run and not of the first.
    endedCleanly = false;
    ASSERT_TRUE(thread.start());
    // Still running: the old request does not end the new run.
    EXPECT_FALSE(thread.join(0u));
    thread.terminate();
    EXPECT_TRUE(endedCleanly);
}

// Not under the sanitizers: they reserve address space that a limit would break.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// How much address space the process holds now, in bytes.
std::size_t currentAddressSpace() {
    // The first field of statm is the total size in pages, so it is multiplied by the page size.
    // If the file cannot be read, the result is 0.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Runs in a child process: with no address space left for a new thread's
// stack, start() must say so and leave the object idle.
[[noreturn]] void startWithoutRoomForAThread() {
    FakeThreadControl control;
    GatedThread thread(control);
    // Leaves 256 KiB above what is in use: enough for small allocations, but far less than the
    // usual default stack of several megabytes, so mapping a new stack fails.
    const rlim_t limit = currentAddressSpace() + 256 * 1024;
    const rlimit cap{limit, limit};
    // Exit code 2 means the limit could not be set, 1 that start() misreported the failure, and 0
    // that all went as expected. _exit() ends the child without running destructors or exit
    // handlers.
    if (setrlimit(RLIMIT_AS, &cap) != 0)
        _exit(2);
    const bool started = thread.start();
    const bool running = thread.isRunning();
    const bool idle = thread.state() == Util::Thread::State::Idle;
    _exit(!started && !running && idle ? 0 : 1);
}
#endif

// GoogleTest runs suites whose names end in DeathTest ahead of the others, before those have
// started threads.
TEST(ThreadDeathTest, AThreadThatCannotBeCreatedIsReportedAndLeftIdle) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve address space that the limit would break";
#else
    // In this style the child runs the test program afresh up to the statement below instead of
    // continuing from a plain fork, and the address-space limit stays confined to that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern matches any error output, so only the exit code decides.
    EXPECT_EXIT(startWithoutRoomForAThread(), ::testing::ExitedWithCode(0), "");
#endif
}

} // namespace
