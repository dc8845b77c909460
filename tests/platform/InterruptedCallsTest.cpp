// The platform's waits under a host's own signal timer (a handler without
// SA_RESTART, as sampling profilers and timer-driven hosts install theirs),
// which fails a system call it interrupts with EINTR.

#include "platform/DebugOutput.h"
#include "platform/RunLoop.h"
#include "support/Flag.h"
#include "support/SignalStorm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr auto kStormInterval = std::chrono::microseconds(50);

// Whether the thread is inside the write system call (number 1 on x86-64).
bool insideWrite(pid_t thread) {
    std::ifstream call("/proc/self/task/" + std::to_string(thread) + "/syscall");
    std::string number;
    return call >> number && number == "1";
}

// Signals 20,000 times a second, far more often than the wait's time-out:
// the wait for a descriptor that never becomes readable still ends when its
// time is up, and one for a descriptor that does still sees it.
TEST(InterruptedCalls, AWaitForAReadableDescriptorKeepsItsDeadline) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::atomic<pid_t> waiterThread{0};
    TestSupport::Flag started;
    TestSupport::Flag stormRuns;
    TestSupport::Flag timedOut;
    TestSupport::Flag sawData;
    std::atomic<bool> timeOutResult{true};
    std::atomic<bool> dataResult{false};
    std::thread waiter([&] {
        waiterThread = gettid();
        started.raise();
        stormRuns.wait();
        timeOutResult = Platform::waitReadable(ends[0], 300);
        timedOut.raise();
        dataResult = Platform::waitReadable(ends[0], 60000);
        sawData.raise();
    });
    ASSERT_TRUE(started.wait());
    TestSupport::SignalStorm storm(waiterThread.load(), kStormInterval);
    EXPECT_TRUE(storm.armed());
    stormRuns.raise();
    const bool endedInTime = timedOut.wait(std::chrono::seconds(20));
    const std::uint64_t signalsInWait = TestSupport::SignalStorm::delivered();
    EXPECT_EQ(write(ends[1], "x", 1), 1);
    const bool dataSeen = sawData.wait(std::chrono::seconds(20));
    // A wait stuck in the signals ends once they stop.
    storm.stop();
    waiter.join();
    close(ends[0]);
    close(ends[1]);
    EXPECT_TRUE(endedInTime) << "a wait of 300 ms had not ended after 20 s of signals";
    EXPECT_FALSE(timeOutResult.load()) << "nothing was written yet";
    EXPECT_GT(signalsInWait, 0u) << "no signal reached the waiting thread";
    EXPECT_TRUE(dataSeen && dataResult.load()) << "the written byte was not seen";
}

// A line for standard error, which is a pipe that its reader has let fill
// up: the write waits, signals keep interrupting it, and once the reader
// takes what was there the line follows whole.
TEST(InterruptedCalls, ALineForStandardErrorWaitsOutAFullPipe) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    std::string filler;
    const std::string block(4096, '.');
    for (ssize_t n; (n = write(ends[1], block.data(), block.size())) > 0;)
        filler.append(block, 0, static_cast<std::size_t>(n));
    while (write(ends[1], ".", 1) == 1)
        filler += '.';
    ASSERT_EQ(fcntl(ends[1], F_SETFL, 0), 0);
    const int standardError = dup(STDERR_FILENO);
    ASSERT_GE(standardError, 0);
    ASSERT_EQ(dup2(ends[1], STDERR_FILENO), STDERR_FILENO);
    close(ends[1]);

    std::atomic<pid_t> writerThread{0};
    TestSupport::Flag started;
    TestSupport::Flag stormRuns;
    TestSupport::Flag written;
    std::atomic<bool> returned{false};
    std::thread writer([&] {
        writerThread = gettid();
        started.raise();
        stormRuns.wait();
        Platform::debugOutput().write("the line\n");
        returned = true;
        written.raise();
    });
    ASSERT_TRUE(started.wait());
    TestSupport::SignalStorm storm(writerThread.load(), kStormInterval);
    EXPECT_TRUE(storm.armed());
    stormRuns.raise();
    // Once the write waits, a hundred signals more, unless it gives up.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto waitWhile = [&](const auto& condition) {
        while (condition() && !returned.load() && std::chrono::steady_clock::now() < bound)
            std::this_thread::yield();
    };
    waitWhile([&] { return !insideWrite(writerThread.load()); });
    const std::uint64_t atWait = TestSupport::SignalStorm::delivered();
    waitWhile([&] { return TestSupport::SignalStorm::delivered() < atWait + 100; });

    std::string drained(filler.size(), '\0');
    std::size_t taken = 0;
    while (taken < filler.size()) {
        const ssize_t n = ::read(ends[0], drained.data() + taken, filler.size() - taken);
        if (n <= 0)
            break;
        taken += static_cast<std::size_t>(n);
    }
    const bool done = written.wait(std::chrono::seconds(20));
    storm.stop();
    writer.join();
    dup2(standardError, STDERR_FILENO);
    close(standardError);
    std::string rest;
    char buffer[256];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        rest.append(buffer, static_cast<std::size_t>(n));
    close(ends[0]);
    EXPECT_TRUE(done) << "the line's write did not end once the pipe had room";
    EXPECT_EQ(taken, filler.size());
    EXPECT_EQ(rest, "the line\n") << "the line the signals interrupted was dropped";
}

} // namespace
