#include "AudioLinkFixture.h"

#include "monitor/AudioLinkSchedule.h"
#include "monitor/AudioLinkThread.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

// Named, not anonymous: the test sources share unity batches.
namespace AudioLinkThreadTesting {

using Corvel::DriverBridge::ZMQ::AudioLinkSchedule;
using Corvel::DriverBridge::ZMQ::AudioLinkThread;

constexpr std::uint32_t kBlock = 512;
// 18 blocks of 512: above the low water of 7200, below the target of 9600.
constexpr std::uint32_t kFillBlocks = 18;

// A look of a second or more while nothing is consumed (the fourth look on);
// a time-out's wait (4 s and more) is not one.
bool isLongLook(std::int64_t milliseconds) {
    return milliseconds >= 1000 && milliseconds <= std::lround(AudioLinkSchedule::kIdleLookSeconds * 1000.0);
}

// The link thread over a connected sink whose first request was answered with
// kFillBlocks blocks before the thread started, on the fixture's clock, which
// stands still unless a test moves it.
class AudioLinkThreadTest : public AudioLinkTest {
protected:
    void SetUp() override {
        // Host blocks up to 2048 frames, so that the 512 noted count.
        sink = std::make_unique<Sink>(context, "inproc://audio-link-test", "Test Host", kRate, 1,
                                      kThresholds48k, 2048);
        const Request first = connectSink(*sink, kBlock);
        peer.reply(first, audioReply(kBlock, kFillBlocks));
        sink->noteHostBlock(kBlock);
        link = std::make_unique<AudioLinkThread>(*sink);
    }
    void TearDown() override { link.reset(); }

    // The host plays frames, which take seconds of its clock (real time
    // unless given).
    void play(std::uint64_t frames, double seconds = -1.0) {
        clockSeconds += seconds >= 0.0 ? seconds : static_cast<double>(frames) / kRate;
        clock.setSeconds(clockSeconds);
        pull(*sink, frames);
    }

    static constexpr auto kGuard = std::chrono::milliseconds(kGuardMilliseconds);

    std::unique_ptr<Sink> sink;
    std::unique_ptr<AudioLinkThread> link;
    double clockSeconds = kStartSeconds;
};

// Nothing consumed, no request in flight: after taking the reply the thread
// looks ever less often, and settles on a wait of a second or more, having
// turned only for the reply and those looks.
TEST_F(AudioLinkThreadTest, SleepsWhileTheHostPlaysNothing) {
    ASSERT_TRUE(link->waitForWait(isLongLook, std::chrono::milliseconds(5000)))
        << "the thread never settled on a look of a second or more; last wait "
        << link->lastWaitMilliseconds() << " ms";
    EXPECT_EQ(sink->state(), Sink::Connected);
    EXPECT_EQ(sink->bufferedFrames(), kBlock * kFillBlocks);
    // The reply, then the looks of 20, 80 and 320 ms (and a spare).
    EXPECT_LE(link->turns(), 5u) << "a turn without an event or a deadline";
    EXPECT_TRUE(noRequestWaiting());
}

// The host plays two blocks in real time: the thread plans its next wake for
// the block that takes the buffer below the low water, and wakes then on its
// own to send the request.
TEST_F(AudioLinkThreadTest, WakesOnItsOwnForTheBlockThatCrossesTheLowWater) {
    // A look after the reply (not the 4 s wait for it): the buffer holds what
    // the host plays.
    ASSERT_TRUE(link->waitForWait([](std::int64_t ms) { return ms > 0 && ms < 4000; }, kGuard));
    play(kBlock);
    play(kBlock);
    // 8192 buffered: two more blocks cross 7200, 1024 frames at 48 kHz.
    const auto expected = static_cast<std::int64_t>(
        std::ceil((2.0 * kBlock / kRate + AudioLinkSchedule::kLateMarginSeconds) * 1000.0));
    // Seen at the end of the look, which may be up to two seconds long.
    ASSERT_TRUE(link->waitForWait([&](std::int64_t ms) { return ms == expected; }, std::chrono::seconds(5)))
        << "last wait " << link->lastWaitMilliseconds() << " ms, expected " << expected;
    EXPECT_TRUE(noRequestWaiting()) << "the buffer is still above the low water";

    play(2 * kBlock);
    ASSERT_LT(sink->bufferedFrames(), sink->thresholds().lowWater);
    const Request request = expectRequest("SINK_REQUEST_AUDIO");
    EXPECT_EQ(link->wokenTurns(), 0u) << "nobody woke the thread";
}

// A host that calls a block every 3 ms, about 3.5 times real time, is seen to
// from its second block: the wake for the crossing block is planned at its
// pace, not at the sample rate's, which would let it play 15 blocks before the
// next request.
TEST_F(AudioLinkThreadTest, AFastHostsPaceIsLearnedFromItsFirstBlocks) {
    ASSERT_TRUE(link->waitForWait([](std::int64_t ms) { return ms > 0 && ms < 4000; }, kGuard));
    constexpr double kPeriod = 0.003;
    play(kBlock, 0.0);
    play(kBlock, kPeriod);
    // 8192 buffered: two more blocks cross 7200, 6 ms at the host's pace (and
    // the wait is rounded up to whole milliseconds, so perhaps one more).
    const auto expected = std::lround((2.0 * kPeriod + AudioLinkSchedule::kLateMarginSeconds) * 1000.0);
    ASSERT_TRUE(link->waitForWait([&](std::int64_t ms) { return ms == expected || ms == expected + 1; },
                                  std::chrono::seconds(5)))
        << "last wait " << link->lastWaitMilliseconds() << " ms, expected " << expected;
}

// A thread that looks only every second or two is hurried when the host has
// played meanwhile without the thread seeing it, and only then. A host that
// starts to play wakes the thread by itself (its first pull signals), so
// hurry then has nothing left to do.
TEST_F(AudioLinkThreadTest, HurryWakesTheThreadOnlyWhenTheHostHasPlayedUnseen) {
    ASSERT_TRUE(link->waitForWait(isLongLook, std::chrono::milliseconds(5000)));
    const std::uint64_t waits = link->waits();
    link->hurry();
    EXPECT_EQ(link->wokenTurns(), 0u) << "nothing was consumed";

    play(kBlock);
    ASSERT_TRUE(
        link->waitForWait([&](std::int64_t ms) { return link->waits() > waits && !isLongLook(ms); }, kGuard))
        << "the host's first block did not wake the thread";
    EXPECT_EQ(link->startTurns(), 1u);
    link->hurry();
    EXPECT_EQ(link->wokenTurns(), 0u) << "the thread had seen the block already";
}

// ---------------------------------------------------------------------------
// A host that starts while the thread sleeps on a look it planned before: the
// host's first call wakes it at once, and from the second call on it plans
// at the pace of the host's calls, however the instance split them.

struct StartCase {
    const char* name;
    // Frames of each host call, pulled in sub-blocks of at most 8192 frames
    // as the instance splits them.
    std::uint32_t callFrames;
    // Times real time.
    double speed;
    // The host played before and paused; otherwise this is its first call
    // since the sink was made.
    bool pausedBefore;
    // Seconds of the host's clock before its first call (after the pause).
    double startAfter;
};

class AudioLinkThreadStart : public AudioLinkTest, public testing::WithParamInterface<StartCase> {
protected:
    static constexpr std::uint32_t kLargestSubBlock = 8192;
    static constexpr auto kGuard = std::chrono::milliseconds(kGuardMilliseconds);

    void SetUp() override {
        sink = std::make_unique<Sink>(context, "inproc://audio-link-test", "Test Host", kRate, 1,
                                      kThresholds48k, kLargestSubBlock);
        const Request first = connectSink(*sink, kBlock);
        peer.reply(first, audioReply(kBlock, kFillBlocks));
        link = std::make_unique<AudioLinkThread>(*sink);
    }
    void TearDown() override { link.reset(); }

    // One host call of frames at the clock's time, as the instance hands it
    // over: sub-blocks of at most kLargestSubBlock between the call's marks.
    void call(std::uint32_t frames) {
        sink->beginHostCall();
        for (std::uint32_t done = 0; done < frames;) {
            const std::uint32_t part = std::min(frames - done, kLargestSubBlock);
            sink->noteHostBlock(part);
            pull(*sink, part);
            done += part;
        }
        sink->endHostCall();
    }

    void advance(double seconds) {
        clockSeconds += seconds;
        clock.setSeconds(clockSeconds);
    }

    // Answers requests until the link, connected with nothing outstanding,
    // has planned a wait begun after the since'th; returns that wait.
    std::int64_t answerAndSettle(std::uint64_t since) {
        for (;;) {
            const std::uint64_t waits = link->waits();
            if (answerWaitingRequest(kBlock)) {
                // The reply wakes the thread, which may ask again.
                EXPECT_TRUE(link->waitForWait([&](std::int64_t) { return link->waits() > waits; }, kGuard))
                    << "the thread did not take the reply";
            } else if (waits > since && sink->state() == Sink::Connected && noRequestWaiting()) {
                return link->lastWaitMilliseconds();
            } else {
                // Up to one host call at the sample rate.
                EXPECT_TRUE(link->waitForWait([&](std::int64_t) { return link->waits() > waits; },
                                              std::chrono::seconds(5)))
                    << "the thread neither asked nor planned; state " << sink->state();
            }
            if (::testing::Test::HasFailure())
                return link->lastWaitMilliseconds();
        }
    }

    std::unique_ptr<Sink> sink;
    std::unique_ptr<AudioLinkThread> link;
    double clockSeconds = kStartSeconds;
};

TEST_P(AudioLinkThreadStart, TheFirstCallWakesTheSleepingThreadAndTheSecondGivesThePace) {
    const StartCase& c = GetParam();
    const double period = c.callFrames / (kRate * c.speed);
    if (c.pausedBefore) {
        for (int i = 0; i < 4; ++i) {
            const std::uint64_t since = link->waits();
            call(c.callFrames);
            answerAndSettle(since);
            advance(period);
        }
    }
    // The host is quiet: the thread goes over to looks of a second or more.
    advance(c.startAfter);
    ASSERT_TRUE(link->waitForWait(isLongLook, std::chrono::seconds(10)))
        << "the thread never settled on a long look; last wait " << link->lastWaitMilliseconds() << " ms";
    const std::uint64_t waitsAsleep = link->waits();
    const std::uint64_t startTurns = link->startTurns();

    call(c.callFrames);
    ASSERT_TRUE(link->waitForWait([&](std::int64_t) { return link->waits() > waitsAsleep; }, kGuard));
    EXPECT_EQ(link->startTurns(), startTurns + 1) << "the host's first call did not wake the thread";
    EXPECT_EQ(link->wokenTurns(), 0u) << "nobody but the host woke the thread";
    answerAndSettle(waitsAsleep);

    advance(period);
    const std::uint64_t beforeSecond = link->waits();
    call(c.callFrames);
    // Measured from the calls' starts, whatever the sub-blocks.
    EXPECT_NEAR(sink->hostPace().framesPerSecond(), kRate * c.speed, kRate * c.speed * 1e-3);
    EXPECT_EQ(sink->scheduleBlockFrames(), c.callFrames);
    // The thread wakes on the plan it made after the first call (one call at
    // the sample rate at most) and plans at the host's pace: the call that
    // takes the buffer below the low water, at the calls' pace.
    const double pace = kRate * c.speed;
    auto crossing = [&](std::uint64_t buffered) {
        const std::uint64_t lowWater = sink->thresholds().lowWater;
        if (buffered < lowWater)
            return std::int64_t{0};
        const std::uint64_t calls = (buffered - lowWater + c.callFrames) / c.callFrames;
        return static_cast<std::int64_t>(std::ceil(
            (static_cast<double>(calls * c.callFrames) / pace + AudioLinkSchedule::kLateMarginSeconds) *
            1000.0));
    };
    answerAndSettle(beforeSecond);
    // The fake clock stands still, so the thread plans the same wait again
    // and again once it has seen the second call.
    // (Rounded up to whole milliseconds from a pace measured on the clock's
    // microseconds: one either way.)
    EXPECT_TRUE(link->waitForWait(
        [&](std::int64_t ms) { return std::abs(ms - crossing(sink->bufferedFrames())) <= 1; },
        std::chrono::seconds(5)))
        << "last wait " << link->lastWaitMilliseconds() << " ms, expected "
        << crossing(sink->bufferedFrames()) << " ms for " << sink->bufferedFrames()
        << " frames buffered, low water " << sink->thresholds().lowWater;
    EXPECT_EQ(link->startTurns(), startTurns + 1) << "a steady host signals no start";
}

INSTANTIATE_TEST_SUITE_P(Hosts, AudioLinkThreadStart,
                         testing::Values(StartCase{"ThreeAndAHalfTimesRealTimeSoonAfterTheStart", kBlock,
                                                   kBlock / (48000.0 * 0.003), false, 0.3},
                                         StartCase{"FiveTimesRealTimeAfterAPause", kBlock, 5.0, true, 2.0},
                                         StartCase{"TenTimesRealTimeAfterAPause", kBlock, 10.0, true, 2.0},
                                         StartCase{"RealTimeCallsOf12288", 12288, 1.0, false, 0.3},
                                         StartCase{"RealTimeCallsOf16384", 16384, 1.0, false, 0.3},
                                         StartCase{"RealTimeCallsOf20000", 20000, 1.0, false, 0.3}),
                         [](const testing::TestParamInfo<StartCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace AudioLinkThreadTesting
