#include "AudioLinkFixture.h"

#include "monitor/AudioLinkSchedule.h"
#include "monitor/AudioLinkThread.h"

#include <chrono>
#include <cmath>
#include <cstdint>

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
// begun to play meanwhile, and only then.
TEST_F(AudioLinkThreadTest, HurryWakesTheThreadOnlyWhenTheHostHasPlayed) {
    ASSERT_TRUE(link->waitForWait(isLongLook, std::chrono::milliseconds(5000)));
    const std::uint64_t waits = link->waits();
    link->hurry();
    EXPECT_EQ(link->wokenTurns(), 0u) << "nothing was consumed";

    play(kBlock);
    link->hurry();
    ASSERT_TRUE(link->waitForWait([](std::int64_t ms) { return !isLongLook(ms); }, kGuard));
    EXPECT_EQ(link->wokenTurns(), 1u);
    EXPECT_GT(link->waits(), waits);
}

} // namespace AudioLinkThreadTesting
