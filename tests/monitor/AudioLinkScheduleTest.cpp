#include "monitor/AudioLinkSchedule.h"
#include "monitor/AudioLinkProtocol.h"
#include "monitor/HostPace.h"
#include "monitor/ZMQAudioSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Named, not anonymous: the test sources share unity batches.
namespace AudioLinkScheduleTesting {

using Corvel::DriverBridge::ZMQ::AudioLinkSchedule;
using Corvel::DriverBridge::ZMQ::HostPace;
using Corvel::DriverBridge::ZMQ::ZMQAudioSink;

constexpr float kRate = 48000.0f;
constexpr std::uint64_t kLowWater = 7200;
constexpr std::uint32_t kBlock = 512;
constexpr double kStart = 100.0;

// A connected link at 48 kHz, 512-frame host blocks, nothing outstanding;
// the host last pulled at lastPullAt (none: never) at pace frames a second.
AudioLinkSchedule::Link connected(std::uint64_t buffered, checked_value<double> lastPullAt = {},
                                  double pace = 0.0) {
    AudioLinkSchedule::Link link;
    link.state = ZMQAudioSink::Connected;
    link.buffered = buffered;
    link.lastPullAt = lastPullAt;
    link.hostPace = pace;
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
        const auto at = schedule.next(connected(9600), now);
        ASSERT_TRUE(at.valid);
        EXPECT_NEAR(at.value - now, look, 1e-9);
        EXPECT_TRUE(schedule.idleLooking());
        now = at.value;
    }
    EXPECT_EQ(schedule.rate(), 0.0);
}

// The host plays: the next wake is planned for when the block that crosses
// the low water has been played at the host's rate (the sample rate, or its
// pace when that is faster), before the buffer can lose a further block, and
// the request then finds the mark crossed.
struct CrossingCase {
    const char* name;
    double pace;            // what the host's pulls measured
    std::uint64_t buffered; // at the look
    double expectedRate;
};

class AudioLinkScheduleCrossing : public testing::TestWithParam<CrossingCase> {};

TEST_P(AudioLinkScheduleCrossing, WakesWhenTheCrossingBlockHasBeenPlayed) {
    const CrossingCase& c = GetParam();
    AudioLinkSchedule schedule;
    const double now = kStart + 1.0;
    const auto at = schedule.next(connected(c.buffered, now - 0.001, c.pace), now);
    ASSERT_TRUE(at.valid);
    EXPECT_FALSE(schedule.idleLooking());
    EXPECT_NEAR(schedule.rate(), c.expectedRate, 1e-6);

    // The blocks come from the host's last pull on.
    const double played = crossingBlockPlayed(c.buffered, c.expectedRate, now - 0.001);
    const double oneBlock = kBlock / c.expectedRate;
    EXPECT_GE(at.value, played) << "a wake before the crossing block finds the mark not yet crossed";
    EXPECT_LT(at.value, played + oneBlock) << "the buffer would lose a block below the low water";
}

INSTANTIATE_TEST_SUITE_P(
    Rates, AudioLinkScheduleCrossing,
    testing::Values(CrossingCase{"RealTime", 48000.0, 9600 - 2048, 48000.0},
                    CrossingCase{"SlowerThanRealTimeTheSampleRateStandsIn", 30000.0, 9600, 48000.0},
                    CrossingCase{"TwiceRealTime", 96000.0, 8000, 96000.0},
                    CrossingCase{"ABlockEveryThreeMilliseconds", 512 / 0.003, 9216, 512 / 0.003},
                    CrossingCase{"OneFrameAboveTheMark", 48000.0, kLowWater, 48000.0}),
    [](const testing::TestParamInfo<CrossingCase>& info) { return std::string(info.param.name); });

// A host that has pulled once only may be playing at any pace: the link
// looks again when its next block is due at the sample rate, and plans from
// its pace then.
TEST(AudioLinkSchedule, AHostNotYetMeasuredIsLookedAtSoonThenUpToOneBlockLater) {
    AudioLinkSchedule schedule;
    const double now = kStart + 1.0;
    const double block = kBlock / 48000.0;
    for (const double look : {block / 8, block / 4, block / 2, block, block}) {
        const auto at = schedule.next(connected(9600, now - 0.001, 0.0), now);
        ASSERT_TRUE(at.valid);
        EXPECT_EQ(schedule.rate(), 48000.0) << "the sample rate stands in";
        EXPECT_FALSE(schedule.idleLooking());
        EXPECT_NEAR(at.value - now, look + AudioLinkSchedule::kLateMarginSeconds, 1e-9);
    }
    // Once measured, the next unmeasured start begins soon again.
    schedule.next(connected(9600, now - 0.001, 48000.0), now);
    const auto at = schedule.next(connected(9600, now - 0.001, 0.0), now);
    ASSERT_TRUE(at.valid);
    EXPECT_NEAR(at.value - now, block / 8 + AudioLinkSchedule::kLateMarginSeconds, 1e-9);
}

// A host that stops pulling predicts nothing once its last pull is older
// than the hold: the link goes back to looking.
TEST(AudioLinkSchedule, AHostThatStopsPlayingIsLookedAtAgain) {
    AudioLinkSchedule schedule;
    const double lastPull = kStart + 0.0107;
    schedule.next(connected(9088, lastPull, 48000.0), lastPull);
    EXPECT_GT(schedule.rate(), 0.0);

    const double later = lastPull + AudioLinkSchedule::kPlayingHoldSeconds + 0.01;
    const auto at = schedule.next(connected(9088, lastPull, 48000.0), later);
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
    AudioLinkSchedule::Link link = connected(c.buffered);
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
    schedule.next(connected(9600), kStart);
    AudioLinkSchedule::Link awaiting = connected(7000, kStart + 0.05, 48000.0);
    awaiting.state = ZMQAudioSink::AwaitingAudio;
    awaiting.timeoutAt = kStart + 4.0;
    const auto at = schedule.next(awaiting, kStart + 0.054);
    ASSERT_TRUE(at.valid);
    EXPECT_NEAR(at.value, kStart + kTimeOut, 1e-9);
}

// ---------------------------------------------------------------------------
// The host's pace, from the times of its pulls.

// pulls gives each pull's time and frames; expected is the pace after the
// last, within tolerance (a fraction of it).
struct PaceCase {
    const char* name;
    std::vector<std::pair<double, std::uint64_t>> pulls;
    double expected;
    double tolerance;
};

// Pulls of frames every period seconds from start, count of them.
std::vector<std::pair<double, std::uint64_t>> regular(double start, double period, int count,
                                                      std::uint64_t frames = kBlock) {
    std::vector<std::pair<double, std::uint64_t>> pulls;
    for (int i = 0; i < count; ++i)
        pulls.emplace_back(start + i * period, frames);
    return pulls;
}

std::vector<std::pair<double, std::uint64_t>>
joined(std::vector<std::pair<double, std::uint64_t>> first,
       const std::vector<std::pair<double, std::uint64_t>>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// A host with a 2048-frame buffer: four 512-frame blocks back to back (50 us
// apart) every 2048 frames of real time.
std::vector<std::pair<double, std::uint64_t>> inBursts(double start, int bursts) {
    std::vector<std::pair<double, std::uint64_t>> pulls;
    for (int b = 0; b < bursts; ++b)
        for (int i = 0; i < 4; ++i)
            pulls.emplace_back(start + b * 2048 / 48000.0 + i * 50e-6, kBlock);
    return pulls;
}

const double kRealTimeBlock = kBlock / 48000.0;

const PaceCase kPaceCases[] = {
    {"OnePullMeasuresNothing", regular(kStart, 0.0, 1), 0.0, 0.0},
    {"TwoPullsAtOneInstantMeasureNothing", regular(kStart, 0.0, 2), 0.0, 0.0},
    {"RealTimeFromTheSecondBlock", regular(kStart, kRealTimeBlock, 2), 48000.0, 1e-9},
    {"RealTimeOverSeconds", regular(kStart, kRealTimeBlock, 300), 48000.0, 1e-9},
    {"ABlockEveryThreeMillisecondsFromTheSecondBlock", regular(kStart, 0.003, 2), 512 / 0.003, 1e-9},
    {"BurstsOfFourBlocksSettleNearRealTime", inBursts(kStart, 60), 48000.0, 0.05},
    {"AfterAPauseANewRunMeasuresNothingYet",
     joined(regular(kStart, 0.003, 20), regular(kStart + 1.0, kRealTimeBlock, 1)), 0.0, 0.0},
    {"AfterAPauseOnlyTheNewRunCounts",
     joined(regular(kStart, 0.003, 20), regular(kStart + 1.0, kRealTimeBlock, 3)), 48000.0, 1e-9},
    {"FillingFastThenRealTimeIsFollowedWithinASecond",
     joined(regular(kStart, 0.003, 40), regular(kStart + 0.12, kRealTimeBlock, 100)), 48000.0, 0.02},
    {"RealTimeThenFastIsFollowedWithinASecond",
     joined(regular(kStart, kRealTimeBlock, 40), regular(kStart + 40 * kRealTimeBlock, 0.003, 350)),
     512 / 0.003, 0.02},
    {"AClockThatGoesBackBeginsANewRun",
     joined(regular(kStart, 0.003, 20), regular(kStart - 1.0, kRealTimeBlock, 1)), 0.0, 0.0},
};

class HostPaceCases : public testing::TestWithParam<PaceCase> {};

TEST_P(HostPaceCases, MeasuresTheFramesOfEachRunOverItsTime) {
    const PaceCase& c = GetParam();
    HostPace pace;
    EXPECT_FALSE(pace.lastPullAt().valid);
    for (const auto& [at, frames] : c.pulls)
        pace.note(frames, at);
    EXPECT_NEAR(pace.framesPerSecond(), c.expected, c.expected * c.tolerance);
    ASSERT_TRUE(pace.lastPullAt().valid);
    EXPECT_EQ(pace.lastPullAt().value, c.pulls.back().first);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostPaceCases, testing::ValuesIn(kPaceCases),
                         [](const testing::TestParamInfo<PaceCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// The link and a host, on one simulated clock: the host pulls a block every
// period from hostStart (silence while nothing is buffered), the link wakes
// only when its schedule says and then asks for what reaches the target, and
// the editor's reply lands editorDelay later. After the first audio no block
// may come short: each request must leave the editor the low water's worth
// of the host's time to answer, whatever the host's pace.
struct HostRunCase {
    const char* name;
    std::uint32_t block;
    double period;
    double editorDelay;
    // When the host's first block comes; the link connects at 50 ms and the
    // first reply lands editorDelay later.
    double hostStart;
    // The schedule's planned wakes per request, at most; 0: not checked.
    double wakesPerRequest;
};

class LinkBesideAHost : public testing::TestWithParam<HostRunCase> {};

TEST_P(LinkBesideAHost, NoBlockComesShortAfterTheFirstAudio) {
    const HostRunCase& c = GetParam();
    constexpr std::uint32_t kEditorBlock = 512;
    constexpr double kSeconds = 3.0;
    const auto rateLevels = Corvel::DriverBridge::ZMQ::audioThresholds(kRate);
    const std::uint64_t lowWater = std::max<std::uint64_t>(rateLevels.lowWater, 2ull * c.block);
    const std::uint64_t target = std::max<std::uint64_t>(rateLevels.target, 3ull * c.block);

    AudioLinkSchedule schedule;
    HostPace pace;
    std::uint64_t buffered = 0;
    std::uint64_t arriving = 0;
    bool awaiting = false;
    double replyAt = 0.0;
    double nextPull = kStart + c.hostStart;
    // The connection is made a little after the host began to play.
    double wake = kStart + 0.05;
    int pulls = 0;
    int shortBlocks = 0;
    int firstShort = -1;
    int wakes = 0;
    int requests = 0;
    bool audio = false;

    auto plan = [&](double now) {
        AudioLinkSchedule::Link link;
        link.state = awaiting ? ZMQAudioSink::AwaitingAudio : ZMQAudioSink::Connected;
        link.buffered = buffered;
        link.lastPullAt = pace.lastPullAt();
        link.hostPace = pace.framesPerSecond();
        link.lowWater = lowWater;
        link.hostBlock = c.block;
        link.sampleRate = kRate;
        // A reply in flight wakes the link when it lands.
        const auto at = schedule.next(link, now);
        wake = awaiting ? replyAt : (at.valid ? at.value : kStart + kSeconds + 1.0);
    };

    while (std::min(nextPull, wake) < kStart + kSeconds) {
        if (nextPull <= wake) {
            pace.note(c.block, nextPull);
            const std::uint64_t taken = std::min<std::uint64_t>(c.block, buffered);
            buffered -= taken;
            if (audio && taken < c.block && ++shortBlocks == 1)
                firstShort = pulls;
            audio = audio || taken > 0;
            ++pulls;
            nextPull = kStart + c.hostStart + pulls * c.period;
            continue;
        }
        const double now = wake;
        if (awaiting) {
            buffered += arriving;
            awaiting = false;
        } else {
            ++wakes;
        }
        if (buffered < lowWater) {
            arriving = (target - buffered) / kEditorBlock * kEditorBlock;
            awaiting = true;
            replyAt = now + c.editorDelay;
            ++requests;
        }
        plan(now);
    }

    EXPECT_TRUE(audio);
    EXPECT_EQ(shortBlocks, 0) << "the first short block was block " << firstShort << " of " << pulls;
    ASSERT_GT(requests, 0);
    if (c.wakesPerRequest > 0.0) {
        EXPECT_LE(static_cast<double>(wakes) / requests, c.wakesPerRequest)
            << wakes << " wakes for " << requests << " requests";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, LinkBesideAHost,
    testing::Values(HostRunCase{"RealTime512", 512, 512 / 48000.0, 0.02, 0.0, 1.5},
                    HostRunCase{"RealTime8192", 8192, 8192 / 48000.0, 0.02, 0.0, 1.5},
                    HostRunCase{"ABlockOf512EveryThreeMilliseconds", 512, 0.003, 0.02, 0.0, 0.0},
                    HostRunCase{"ABlockOf512EveryThreeMillisecondsFromTheFirstReply", 512, 0.003, 0.02, 0.069,
                                0.0},
                    HostRunCase{"ABlockOf512EveryMillisecond", 512, 0.001, 0.005, 0.0, 0.0},
                    HostRunCase{"ABlockOf8192EveryTenMilliseconds", 8192, 0.01, 0.005, 0.0, 0.0}),
    [](const testing::TestParamInfo<HostRunCase>& info) { return std::string(info.param.name); });

} // namespace AudioLinkScheduleTesting
