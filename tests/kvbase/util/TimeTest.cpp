/*
 * Checks the second and millisecond clocks, then the stopwatch, against a counter the tests set by
 * hand. While a FakePerformanceCounter lives, readings come from its count and frequency, so
 * expected times are plain arithmetic and no test has to wait. The stopwatch tests share a fixture
 * that holds the fake, and move the counter between start and stop.
 */
#include "kvbase/util/Time.h"
#include "FakePerformanceCounter.h"
#include "kvbase/util/Stopwatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Time, SecondsAreTheCountOverTheFrequency) {
    FakePerformanceCounter counter;
    counter.setFrequency(1'000'000'000);
    counter.setCount(3'250'000'000);
    EXPECT_DOUBLE_EQ(Util::currentTimeSeconds(), 3.25);
}

TEST(Time, AnUnreadableCounterGivesZero) {
    FakePerformanceCounter counter;
    counter.setCount(5'000'000);
    counter.setFailing(true);
    EXPECT_EQ(Util::currentTimeSeconds(), 0.0);
    EXPECT_EQ(Util::tickCount(), 0u);
}

TEST(Time, TicksAreMillisecondsThatWrapAt32Bits) {
    FakePerformanceCounter counter;
    counter.setFrequency(1'000'000'000);
    counter.setCount(12'345'678'901);
    EXPECT_EQ(Util::tickCount(), 12'345u);

    // 2^32 + 7 milliseconds, at a frequency where count * 1000 would not fit
    // in 64 bits.
    counter.setFrequency(1'000'000'000'000);
    // One millisecond is 1'000'000'000 counts here, so the product is about 4.29e18 and still fits
    // a signed 64-bit count. The wrap drops 2^32 and leaves 7.
    counter.setCount(((std::int64_t{1} << 32) + 7) * 1'000'000'000);
    EXPECT_EQ(Util::tickCount(), 7u);
}

TEST(Time, TheSystemCounterMovesForward) {
    const double first = Util::currentTimeSeconds();
    const double second = Util::currentTimeSeconds();
    EXPECT_GT(first, 0.0);
    // No fake exists in this test, so the system's counter is read; two quick reads may land on
    // the same count, so equality has to pass.
    EXPECT_GE(second, first);
}

class StopwatchTest : public ::testing::Test {
protected:
    FakePerformanceCounter counter;
};

TEST_F(StopwatchTest, NeverStartedOrStoppedTwiceGivesZero) {
    Util::Stopwatch idle;
    EXPECT_EQ(idle.stop(), 0.0);

    counter.setSeconds(1.0);
    Util::Stopwatch watch(true);
    counter.setSeconds(3.5);
    EXPECT_DOUBLE_EQ(watch.stop(), 2.5);
    EXPECT_EQ(watch.stop(), 0.0);
}

TEST_F(StopwatchTest, StartingARunningStopwatchKeepsItsStart) {
    Util::Stopwatch watch;
    counter.setSeconds(1.0);
    watch.start();
    counter.setSeconds(2.0);
    // This second start is ignored: 4.0 - 1.0 gives 3.0, where a restart would give 2.0.
    watch.start();
    counter.setSeconds(4.0);
    EXPECT_DOUBLE_EQ(watch.stop(), 3.0);

    // Stopped, it starts afresh.
    watch.start();
    counter.setSeconds(4.5);
    EXPECT_DOUBLE_EQ(watch.stop(), 0.5);
}

TEST_F(StopwatchTest, AnUnreadableCounterAtTheStopGivesZero) {
    counter.setSeconds(1.0);
    Util::Stopwatch watch(true);
    counter.setSeconds(2.0);
    counter.setFailing(true);
    EXPECT_EQ(watch.stop(), 0.0);
}

TEST_F(StopwatchTest, FrequencyCachesAreRefreshedOnlyWhenTheFrequencyChanges) {
    counter.setFrequency(1000);
    // NaN equals no frequency, so the first stop has to fill both caches.
    double frequency = std::numeric_limits<double>::quiet_NaN();
    double reciprocal = 0.0;

    Util::Stopwatch watch(true);
    counter.setCount(500);
    EXPECT_DOUBLE_EQ(watch.stop(&frequency, &reciprocal), 0.5);
    EXPECT_EQ(frequency, 1000.0);
    EXPECT_DOUBLE_EQ(reciprocal, 0.001);

    // Same frequency: the cached reciprocal is what counts, even when wrong.
    reciprocal = 0.002;
    counter.setCount(0);
    watch.start();
    counter.setCount(500);
    // 500 counts times the planted 0.002 give 1.0; a recomputed reciprocal would give 0.5.
    EXPECT_DOUBLE_EQ(watch.stop(&frequency, &reciprocal), 1.0);

    // A new frequency refreshes both.
    counter.setFrequency(2000);
    counter.setCount(0);
    watch.start();
    counter.setCount(500);
    EXPECT_DOUBLE_EQ(watch.stop(&frequency, &reciprocal), 0.25);
    EXPECT_EQ(frequency, 2000.0);
    EXPECT_DOUBLE_EQ(reciprocal, 0.0005);
}

} // namespace
