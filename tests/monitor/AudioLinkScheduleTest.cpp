#include "monitor/AudioLinkSchedule.h"
#include "monitor/ZMQAudioSink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Named, not anonymous: the test sources share unity batches.
namespace AudioLinkScheduleTesting {

using Corvel::DriverBridge::ZMQ::AudioLinkSchedule;
using Corvel::DriverBridge::ZMQ::ZMQAudioSink;

constexpr float kRate = 48000.0f;
constexpr std::uint64_t kLowWater = 7200;
constexpr std::uint32_t kBlock = 512;
constexpr double kStart = 100.0;

// A connected link at 48 kHz, 512-frame host blocks, nothing outstanding.
AudioLinkSchedule::Link connected(std::uint64_t buffered, std::uint64_t consumed) {
    AudioLinkSchedule::Link link;
    link.state = ZMQAudioSink::Connected;
    link.buffered = buffered;
    link.consumed = consumed;
    link.lowWater = kLowWater;
    link.hostBlock = kBlock;
    link.sampleRate = kRate;
    return link;
}

// When the host's 512-frame blocks, played at rate from now, have taken a
// buffer of buffered frames below the low water.
double crossingBlockPlayed(std::uint64_t buffered, double rate, double now) {
    std::uint64_t played = 0;
    while (buffered - played >= kLowWater)
        played += kBlock;
    return now + static_cast<double>(played) / rate;
}

// The host plays nothing: after the first look the link looks again four
// times later each time, and never less often than every two seconds.
TEST(AudioLinkSchedule, LooksEverLessOftenWhileNothingIsConsumed) {
    AudioLinkSchedule schedule;
    const std::vector<double> expected = {0.02, 0.08, 0.32, 1.28, 2.0, 2.0};
    double now = kStart;
    for (const double look : expected) {
        const auto at = schedule.next(connected(9600, 0), now);
        ASSERT_TRUE(at.valid);
        EXPECT_NEAR(at.value - now, look, 1e-9);
        EXPECT_TRUE(schedule.idleLooking());
        now = at.value;
    }
    EXPECT_EQ(schedule.rate(), 0.0);
}

// Frames consumed between two looks: the next wake is planned for when the
// block that crosses the low water has been played at the host's rate (the
// sample rate, or faster when the host was seen to go faster), before the
// buffer can lose a further block, and the request then finds the mark
// crossed.
struct CrossingCase {
    const char* name;
    std::uint64_t consumed; // between the two looks
    double span;            // seconds between the two looks
    std::uint64_t buffered; // at the second look
    double expectedRate;
};

class AudioLinkScheduleCrossing : public testing::TestWithParam<CrossingCase> {};

TEST_P(AudioLinkScheduleCrossing, WakesWhenTheCrossingBlockHasBeenPlayed) {
    const CrossingCase& c = GetParam();
    AudioLinkSchedule schedule;
    schedule.next(connected(9600, 0), kStart);
    const double now = kStart + c.span;
    const auto at = schedule.next(connected(c.buffered, c.consumed), now);
    ASSERT_TRUE(at.valid);
    EXPECT_FALSE(schedule.idleLooking());
    EXPECT_NEAR(schedule.rate(), c.expectedRate, 1e-6);

    const double played = crossingBlockPlayed(c.buffered, c.expectedRate, now);
    const double oneBlock = kBlock / c.expectedRate;
    EXPECT_GE(at.value, played) << "a wake before the crossing block finds the mark not yet crossed";
    EXPECT_LT(at.value, played + oneBlock) << "the buffer would lose a block below the low water";
}

INSTANTIATE_TEST_SUITE_P(
    Rates, AudioLinkScheduleCrossing,
    testing::Values(CrossingCase{"RealTime", 2048, 2048 / 48000.0, 9600 - 2048, 48000.0},
                    CrossingCase{"AfterALongPauseTheSampleRateStandsIn", 512, 30.0, 9600 - 512, 48000.0},
                    CrossingCase{"TooShortASpanMeasuresNothing", 512, 0.001, 9600 - 512, 48000.0},
                    CrossingCase{"TwiceRealTime", 96000, 1.0, 8000, 96000.0},
                    CrossingCase{"OneFrameAboveTheMark", 512, 512 / 48000.0, kLowWater, 48000.0}),
    [](const testing::TestParamInfo<CrossingCase>& info) { return std::string(info.param.name); });

// Seen at looks 0.1 s apart, a host that plays 512-frame blocks in real time
// has played 9 or 10 blocks between two looks: measured over the whole time
// it has played, the rate stays within a percent of the sample rate, where
// the last 10 blocks alone would make it 51,200 frames a second and wake the
// link before the crossing block.
TEST(AudioLinkSchedule, TheRateIsMeasuredOverTheWholeTimeTheHostPlays) {
    AudioLinkSchedule schedule;
    schedule.next(connected(9600, 0), kStart);
    for (std::uint64_t ms = 100; ms <= 1600; ms += 100) {
        // The block due by then has just been played.
        const std::uint64_t consumed = (ms * 48 / kBlock + 1) * kBlock;
        schedule.next(connected(9600, consumed), kStart + static_cast<double>(ms) / 1000.0);
    }
    EXPECT_GE(schedule.rate(), 48000.0);
    EXPECT_LT(schedule.rate(), 48000.0 * 1.01);
}

// A host that stops playing predicts nothing once its last block is older
// than the hold: the link goes back to looking.
TEST(AudioLinkSchedule, AHostThatStopsPlayingIsLookedAtAgain) {
    AudioLinkSchedule schedule;
    schedule.next(connected(9600, 0), kStart);
    schedule.next(connected(9088, 512), kStart + 0.0107);
    EXPECT_GT(schedule.rate(), 0.0);

    const double later = kStart + 0.0107 + AudioLinkSchedule::kConsumingHoldSeconds + 0.01;
    const auto at = schedule.next(connected(9088, 512), later);
    ASSERT_TRUE(at.valid);
    EXPECT_EQ(schedule.rate(), 0.0);
    EXPECT_TRUE(schedule.idleLooking());
    EXPECT_NEAR(at.value - later, AudioLinkSchedule::kFirstIdleLookSeconds, 1e-9);
}

// Anything else is waited for on its own time, or not at all.
struct StateCase {
    const char* name;
    std::int32_t state;
    bool timeout; // the link reports a time-out at kStart + 4
    std::uint64_t buffered;
    bool wakes;          // any wake planned at all
    double expectedWait; // seconds from kStart when it wakes
};

class AudioLinkScheduleStates : public testing::TestWithParam<StateCase> {};

TEST_P(AudioLinkScheduleStates, WaitsForWhatTheStateAwaits) {
    const StateCase& c = GetParam();
    AudioLinkSchedule schedule;
    AudioLinkSchedule::Link link = connected(c.buffered, 0);
    link.state = c.state;
    if (c.timeout)
        link.timeoutAt = kStart + 4.0;
    const auto at = schedule.next(link, kStart);
    ASSERT_EQ(at.valid, c.wakes);
    if (c.wakes) {
        EXPECT_NEAR(at.value - kStart, c.expectedWait, 1e-9);
    }
}

constexpr double kTimeOut = 4.0 + AudioLinkSchedule::kLateMarginSeconds;

INSTANTIATE_TEST_SUITE_P(
    Link, AudioLinkScheduleStates,
    testing::Values(
        StateCase{"NeverConnectedWaitsForNothing", ZMQAudioSink::Idle, false, 0, false, 0.0},
        StateCase{"ConnectingWaitsForItsTimeOut", ZMQAudioSink::Connecting, true, 0, true, kTimeOut},
        StateCase{"BusyWaitsForTheNextAttempt", ZMQAudioSink::Busy, true, 0, true, kTimeOut},
        StateCase{"AwaitingAudioWaitsForItsTimeOut", ZMQAudioSink::AwaitingAudio, true, 9600, true, kTimeOut},
        StateCase{"BelowTheMarkTurnsAtOnce", ZMQAudioSink::Connected, false, kLowWater - 1, true, 0.0}),
    [](const testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// A reply in flight is waited for whatever the host plays: the prediction
// resumes once the link is connected again.
TEST(AudioLinkSchedule, AReplyInFlightOutranksThePrediction) {
    AudioLinkSchedule schedule;
    schedule.next(connected(9600, 0), kStart);
    AudioLinkSchedule::Link awaiting = connected(7000, 2600);
    awaiting.state = ZMQAudioSink::AwaitingAudio;
    awaiting.timeoutAt = kStart + 4.0;
    const auto at = schedule.next(awaiting, kStart + 0.054);
    ASSERT_TRUE(at.valid);
    EXPECT_NEAR(at.value, kStart + kTimeOut, 1e-9);
}

} // namespace AudioLinkScheduleTesting
