#include "platform/RunLoop.h"
#include "support/Flag.h"
#include "support/SignalStorm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A host whose own signal timer fires far more often than the wait's
// time-out (20,000 times a second, a handler without SA_RESTART): the wait
// for a descriptor that never becomes readable still ends when its time is
// up, and one for a descriptor that does still sees it.
TEST(WaitReadable, KeepsItsDeadlineWhileSignalsKeepInterruptingIt) {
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
    TestSupport::SignalStorm storm(waiterThread.load(), std::chrono::microseconds(50));
    ASSERT_TRUE(storm.armed());
    stormRuns.raise();
    const bool endedInTime = timedOut.wait(std::chrono::seconds(20));
    const std::uint64_t signalsInWait = TestSupport::SignalStorm::delivered();
    ASSERT_EQ(write(ends[1], "x", 1), 1);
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

} // namespace
