#include "AudioLinkFixture.h"
#include "MonitorElementTestSupport.h"
#include "support/AllocationCounter.h"

#include "dsp/dispatcher/ElementDispatcherParamEnum.h"
#include "dsp/set/ElementParamData.h"
#include "monitor/MonitorElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The monitor element against the scripted editor of the audio link's
// fixture. The element's link thread does the socket work; the test meets it
// on conditions: a request waiting at the peer, or the link thread having
// completed two more turns since a reply reached its socket (settle), after
// which that reply has been taken. The 4 s time-outs run on the fixture's
// hand-driven clock, which the link thread reads.

namespace {

using DSP::MonitorState;
using MonitorTest::HostBlock;
using MonitorTest::TestMonitorElement;

class MonitorElementTest : public AudioLinkTest {
protected:
    std::unique_ptr<TestMonitorElement> makeElement(unsigned channelConfig, float sampleRate = kRate) {
        return std::make_unique<TestMonitorElement>(&host, sampleRate, channelConfig,
                                                    "inproc://audio-link-test", context);
    }

    // Starts the element, accepts its connect request with blockSize and
    // returns the first audio request, which the link thread sends at once.
    Request startAndAccept(TestMonitorElement& element, std::uint32_t blockSize = 512) {
        element.start();
        const Request connect = expectRequest("CONNECT_REQUEST");
        peer.reply(connect, TestEditor::connectOkReply(blockSize));
        const Request request = expectRequest("SINK_REQUEST_AUDIO");
        settle(element);
        return request;
    }

    // Returns once the link thread has completed two more turns: whatever had
    // reached its socket before the call has been taken, and every state it
    // led to published.
    static void settle(const DSP::MonitorElement& element) {
        const auto* link = element.GetLink();
        ASSERT_NE(link, nullptr);
        ASSERT_TRUE(link->waitForTurns(link->turns() + 2, std::chrono::milliseconds(kGuardMilliseconds)))
            << "the link thread stopped turning";
    }

    static unsigned controlSideState(DSP::MonitorElement& element) {
        element.UpdateControllers();
        return element.GetEnumParamValue(1, DSP::MonitorElement::kStateParamName);
    }

    static std::uint64_t parsedBlocks(const Request& request) {
        std::string error;
        const auto parsed = TestEditor::parseAudioRequest(request.frames.at(1), error);
        EXPECT_TRUE(parsed.has_value()) << error;
        return parsed ? parsed->blocks : 0;
    }

    static bool allEqual(const std::vector<float>& samples, float value) {
        return std::all_of(samples.begin(), samples.end(), [value](float s) { return s == value; });
    }

    DSPTest::FakeElementHost host;
};

TEST_F(MonitorElementTest, RegistersMonitorStateAndOpensNoConnection) {
    auto element = makeElement(1);
    EXPECT_EQ(element->GetName(), String("Monitor"));
    EXPECT_EQ(element->GetParameterCount(), 1u);
    DSP::ElementDispatcherParamEnum* state = element->GetEnumParamImpl("Monitor State");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetIndex(), 0u);
    EXPECT_EQ(state->GetRange().min, 0u);
    EXPECT_EQ(state->GetRange().max, 5u);
    EXPECT_EQ(state->GetDefault(), 0u);
    const char* const names[] = {"Disconnected", "Connecting",      "Waiting: Qx is busy",
                                 "Streaming",    "Requested audio", "Streaming buffer exhausted"};
    for (unsigned value = 0; value < 6; ++value)
        EXPECT_EQ(state->GetValueName(value), String(names[value])) << value;
    EXPECT_EQ(element->GetMonitorState(), MonitorState::Disconnected);
    EXPECT_TRUE(element->GetRegistrationProblems().empty());

    EXPECT_EQ(element->GetSink(), nullptr);
    EXPECT_TRUE(element->GetClientName().isNull());
    EXPECT_TRUE(noRequestWaiting()) << "building the element must not connect";
}

TEST_F(MonitorElementTest, StartConnectsWithStereoAtTheElementsRateWhateverTheLayout) {
    auto element = makeElement(8 /* 5.1 */);
    element->start();
    const Request connect = expectRequest("CONNECT_REQUEST");
    std::string error;
    const auto parsed = TestEditor::parseConnectRequest(connect.frames.at(1), error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->sampleRate, 48000.0f);
    EXPECT_EQ(parsed->channelCount, 2u);
    ASSERT_NE(element->GetSink(), nullptr);
    EXPECT_EQ(element->GetClientName(), element->GetSink()->clientName());
    EXPECT_EQ(element->GetClientName().toStdString(), parsed->clientName);
    EXPECT_FALSE(element->GetClientName().isNull());

    // Every start is a new sink on a new socket; the old one is dropped.
    element->start();
    const Request again = expectRequest("CONNECT_REQUEST");
    EXPECT_NE(again.client, connect.client);
    EXPECT_EQ(element->sinksBuilt, 2);
}

// ---------------------------------------------------------------------------
// What each layout hears.

struct LayoutCase {
    const char* name;
    unsigned channelConfig;
    unsigned channels;
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& layout) {
    return out << layout.name;
}

const LayoutCase kLayouts[] = {
    {"Mono", 0, 1}, {"Stereo", 1, 2},     {"MidSide", 2, 2},
    {"LRC", 3, 3},  {"Surround51", 8, 6}, {"UnknownLayoutWithoutChannels", 35, 0},
};

class MonitorElementLayoutTest : public MonitorElementTest,
                                 public ::testing::WithParamInterface<LayoutCase> {};

// Silence before the first audio, then the received frames, then zeros for
// the shortfall; stereo as it came, mono as (L + R) / 2, more channels with
// left and right on 0 and 1 and silence on the rest, never the host's input.
TEST_P(MonitorElementLayoutTest, PlaysTheReceivedStereoIntoTheLayout) {
    const LayoutCase layout = GetParam();
    auto element = makeElement(layout.channelConfig);
    ASSERT_EQ(element->GetChannelCount(), layout.channels);

    const Request request = startAndAccept(*element);

    HostBlock first(layout.channels, 512);
    first.process(*element);
    for (const auto& channel : first.samples)
        EXPECT_TRUE(allEqual(channel, 0.0f)) << "nothing is buffered yet: silence";
    EXPECT_EQ(element->GetMonitorState(), MonitorState::BufferExhausted);

    peer.reply(request, audioReply(512, 1));
    settle(*element);
    HostBlock second(layout.channels, 768);
    second.process(*element);
    EXPECT_EQ(element->GetSink()->bufferedFrames(), 0u) << "the block is taken from the rings in any layout";
    for (unsigned c = 0; c < layout.channels; ++c) {
        const std::vector<float>& out = second.samples[c];
        for (unsigned i = 0; i < 768; ++i) {
            float expected = 0.0f;
            if (i < 512) {
                const float left = counterValue(i, 0);
                const float right = counterValue(i, 1);
                if (layout.channels == 1)
                    expected = (left + right) * 0.5f;
                else if (c < 2)
                    expected = c == 0 ? left : right;
            }
            if (out[i] != expected) {
                ADD_FAILURE() << "channel " << c << " frame " << i << " holds " << out[i] << ", not "
                              << expected;
                break;
            }
        }
    }
    // The block emptied the rings with a request outstanding.
    EXPECT_EQ(element->GetMonitorState(), MonitorState::BufferExhausted);
    EXPECT_EQ(controlSideState(*element), 5u);
    expectRequest("SINK_REQUEST_AUDIO");
}

// Blocks longer than the host announced still play; the mix buffer grows.
TEST_P(MonitorElementLayoutTest, BlockLongerThanTheHostsLargestStillPlays) {
    const LayoutCase layout = GetParam();
    host.SetMaxBlockSize(0); // the host names no largest block: nothing splits the call
    auto element = makeElement(layout.channelConfig);
    peer.reply(startAndAccept(*element, 4096), audioReply(4096, 3));
    settle(*element);

    constexpr unsigned kLong = 3 * 4096;
    static_assert(kLong > DSP::MonitorElement::kInitialMixFrames);
    HostBlock block(layout.channels, kLong);
    block.process(*element);
    if (layout.channels >= 1) {
        const float left = counterValue(kLong - 1, 0);
        const float right = counterValue(kLong - 1, 1);
        EXPECT_EQ(block.samples[0].back(), layout.channels == 1 ? (left + right) * 0.5f : left);
    }
    EXPECT_EQ(element->GetSink()->bufferedFrames(), 0u);
}

// Samples that are not finite (NaN, infinities) play as silence: in a host's
// bus one would silence the whole mix. Every other sample plays as it came,
// bit for bit, and the mono mean of two finite samples is finite, the
// largest ones included.
TEST_P(MonitorElementLayoutTest, SamplesThatAreNotFinitePlayAsSilence) {
    const LayoutCase layout = GetParam();
    auto element = makeElement(layout.channelConfig);
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float most = std::numeric_limits<float>::max();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float signalling = std::numeric_limits<float>::signaling_NaN();
    const std::vector<float> left = {nan, inf, -inf, most, 1.5f, -0.0f, signalling, -nan, -most, 0.25f};
    const std::vector<float> right = {0.5f, -inf,  inf,  most,  nan,
                                      2.0f, -most, 3.0f, -most, std::nextafter(0.0f, 1.0f)};
    const auto frames = static_cast<std::uint32_t>(left.size());
    peer.reply(startAndAccept(*element, frames), {"SINK_AUDIO", TestEditor::sampleFrame(left.data(), frames),
                                                  TestEditor::sampleFrame(right.data(), frames)});
    settle(*element);

    HostBlock block(layout.channels, frames);
    block.process(*element);
    const auto played = [](float sample) {
        return std::isfinite(sample) ? sample : 0.0f;
    };
    const auto sameBits = [](float a, float b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    for (unsigned c = 0; c < layout.channels; ++c) {
        for (unsigned i = 0; i < frames; ++i) {
            const float out = block.samples[c][i];
            float expected = 0.0f;
            if (layout.channels == 1)
                expected = played(left[i]) * 0.5f + played(right[i]) * 0.5f;
            else if (c < 2)
                expected = played(c == 0 ? left[i] : right[i]);
            EXPECT_TRUE(std::isfinite(out)) << "channel " << c << " frame " << i;
            EXPECT_TRUE(sameBits(out, expected))
                << "channel " << c << " frame " << i << " holds " << out << ", not " << expected;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MonitorElementLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Sample rates that build no sink.

struct RateCase {
    const char* name;
    float sampleRate;
};

std::ostream& operator<<(std::ostream& out, const RateCase& rate) {
    return out << rate.name;
}

const RateCase kUnusableRates[] = {
    {"NaN", std::numeric_limits<float>::quiet_NaN()},
    {"PlusInfinity", std::numeric_limits<float>::infinity()},
    {"MinusInfinity", -std::numeric_limits<float>::infinity()},
    {"Zero", 0.0f},
    {"Negative", -48000.0f},
    {"JustAboveTenMegahertz", 10'000'001.0f},
    {"Huge", std::numeric_limits<float>::max()},
};

class MonitorElementRateTest : public MonitorElementTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(MonitorElementRateTest, UnusableRateBuildsNoSinkAndPlaysSilenceInStateZero) {
    for (unsigned config : {1u, 0u, 8u}) {
        SCOPED_TRACE(config);
        auto element = makeElement(config, GetParam().sampleRate);
        element->start();
        EXPECT_EQ(element->sinksBuilt, 0);
        EXPECT_EQ(element->GetSink(), nullptr);
        EXPECT_TRUE(noRequestWaiting());

        HostBlock block(element->GetChannelCount(), 512);
        for (int i = 0; i < 3; ++i) {
            block.process(*element);
            for (const auto& channel : block.samples)
                EXPECT_TRUE(allEqual(channel, 0.0f));
        }
        EXPECT_EQ(element->GetMonitorState(), MonitorState::Disconnected);
        EXPECT_EQ(controlSideState(*element), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, MonitorElementRateTest, ::testing::ValuesIn(kUnusableRates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorElementTest, TenMegahertzIsTheHighestUsableRate) {
    EXPECT_TRUE(DSP::MonitorElement::IsUsableSampleRate(10'000'000.0f));
    EXPECT_TRUE(DSP::MonitorElement::IsUsableSampleRate(std::numeric_limits<float>::denorm_min()));
    EXPECT_FALSE(DSP::MonitorElement::IsUsableSampleRate(std::nextafter(10'000'000.0f, 2e7f)));

    auto element = makeElement(1, 10'000'000.0f);
    element->start();
    EXPECT_EQ(element->sinksBuilt, 1);
    expectRequest("CONNECT_REQUEST");
}

// ---------------------------------------------------------------------------
// "Monitor State", block by block.

TEST_F(MonitorElementTest, PostsTheSinksStateFromProcessing) {
    auto element = makeElement(1);
    HostBlock block(2, 512);
    auto processed = [&] {
        block.process(*element);
        return element->GetMonitorState();
    };

    // The registration itself hands the initial value to the change hook.
    const unsigned refreshesBefore = host.refreshRequests.load();
    EXPECT_EQ(processed(), MonitorState::Disconnected) << "never started";
    EXPECT_EQ(host.refreshRequests.load(), refreshesBefore);

    element->start();
    const Request connect = expectRequest("CONNECT_REQUEST");
    EXPECT_EQ(processed(), MonitorState::Connecting);
    settle(*element);
    EXPECT_EQ(processed(), MonitorState::Connecting) << "every block until the editor answers";
    EXPECT_EQ(host.refreshRequests.load(), refreshesBefore + 1)
        << "the controllers are asked to refresh on a change only";
    EXPECT_EQ(controlSideState(*element), 1u);

    peer.reply(connect, TestEditor::connectBusyReply("another monitor"));
    settle(*element);
    EXPECT_EQ(processed(), MonitorState::EditorBusy);
    clock.setSeconds(kStartSeconds + 4.0);
    settle(*element);
    EXPECT_EQ(processed(), MonitorState::EditorBusy) << "4 s exactly is not yet more than 4 s";
    EXPECT_TRUE(noRequestWaiting());
    clock.setSeconds(kStartSeconds + 4.001);
    // The link thread sleeps until its deadline on the clock it read last: a
    // turn shows it the moved clock.
    settle(*element);
    const Request reconnect = expectRequest("CONNECT_REQUEST");
    EXPECT_NE(reconnect.client, connect.client) << "a new socket";
    settle(*element);
    EXPECT_EQ(processed(), MonitorState::Connecting);
    EXPECT_EQ(element->sinksBuilt, 1) << "reconnecting keeps the sink";

    peer.reply(reconnect, TestEditor::connectOkReply(512));
    const Request request = expectRequest("SINK_REQUEST_AUDIO");
    settle(*element);
    EXPECT_EQ(processed(), MonitorState::BufferExhausted)
        << "the first request goes out with nothing buffered";

    peer.reply(request, audioReply(512, 18));
    settle(*element);
    EXPECT_EQ(processed(), MonitorState::Streaming) << "9216 frames are above the low water";
    // 8704 frames are left; three more blocks bring it below 7200, and the
    // link thread sends the next request with frames still buffered.
    EXPECT_EQ(processed(), MonitorState::Streaming);
    EXPECT_EQ(processed(), MonitorState::Streaming);
    EXPECT_EQ(processed(), MonitorState::Streaming);
    EXPECT_EQ(element->GetSink()->bufferedFrames(), 7168u);
    expectRequest("SINK_REQUEST_AUDIO");
    settle(*element);
    EXPECT_EQ(processed(), MonitorState::RequestedAudio);
    EXPECT_EQ(controlSideState(*element), 4u);

    // The editor stays quiet: the rings run empty.
    while (element->GetSink()->bufferedFrames() > 0) {
        const MonitorState posted = processed();
        EXPECT_EQ(posted, element->GetSink()->bufferedFrames() > 0 ? MonitorState::RequestedAudio
                                                                   : MonitorState::BufferExhausted);
    }
    EXPECT_EQ(element->GetMonitorState(), MonitorState::BufferExhausted);
    EXPECT_EQ(controlSideState(*element), 5u);
}

// A session restores "Monitor State" with whatever it was saved with, while
// the link, new, is only connecting: once the value reaches the processing
// side (in the next block, or on the control thread while the host plays
// nothing) the link's state shows again on both sides, whatever the stored
// value (one out of range is clamped to 5).
TEST_F(MonitorElementTest, RestoredStateGivesWayToTheLinksOwn) {
    const struct {
        unsigned stored;
        unsigned restored; // what the parameter holds once the session is applied
        bool hostPlays;    // the restore reaches the element in a block, else by the mailbox service
    } cases[] = {{3, 3, true}, {4, 4, true},  {5, 5, true},  {99, 5, true},
                 {0, 0, true}, {3, 3, false}, {99, 5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << (c.hostPlays ? " in a block" : " by the service"));
        auto element = makeElement(1);
        element->start();
        expectRequest("CONNECT_REQUEST"); // and never answered
        HostBlock block(2, 512);
        block.process(*element);
        ASSERT_EQ(element->GetMonitorState(), MonitorState::Connecting);
        ASSERT_EQ(controlSideState(*element), 1u);

        DSP::ElementParamData saved;
        saved.SetName(DSP::MonitorElement::kElementName);
        saved.SetParamVersion(element->GetParamVersion());
        saved.SetEnum(DSP::MonitorElement::kStateParamName, c.stored);
        DSP::ElementParamData::ApplyTo(*element, saved);
        EXPECT_EQ(element->GetEnumParamValue(1, DSP::MonitorElement::kStateParamName), c.restored)
            << "the session's value reaches the parameter";

        if (c.hostPlays)
            block.process(*element);
        else
            element->ServiceMailbox();
        EXPECT_EQ(element->GetMonitorState(), MonitorState::Connecting) << "the link's state, not the file's";
        EXPECT_EQ(controlSideState(*element), 1u);
        block.process(*element);
        EXPECT_EQ(element->GetMonitorState(), MonitorState::Connecting);
    }
}

// A connect the editor never answers is tried again on a new socket, but
// only once more than 4 s have passed on the clock the link thread reads;
// the first connection is then made after those 4 s and the audio flows.
TEST_F(MonitorElementTest, UnansweredConnectIsRetriedAfterFourSecondsAndStreamingResumes) {
    auto element = makeElement(1);
    element->start();
    const Request unanswered = expectRequest("CONNECT_REQUEST");
    for (const double later : {1.0, 3.999, 4.0}) {
        SCOPED_TRACE(later);
        clock.setSeconds(kStartSeconds + later);
        settle(*element);
        EXPECT_TRUE(noRequestWaiting());
        EXPECT_EQ(element->GetSink()->state(), Sink::Connecting);
    }

    clock.setSeconds(kStartSeconds + 4.25);
    settle(*element);
    const Request retry = expectRequest("CONNECT_REQUEST");
    EXPECT_NE(retry.client, unanswered.client) << "a new socket";
    peer.reply(retry, TestEditor::connectOkReply(512));
    // The first audio request goes out in the pump that took the connection:
    // its due time says when that was.
    const Request request = expectRequest("SINK_REQUEST_AUDIO");
    std::string error;
    const auto asked = TestEditor::parseAudioRequest(request.frames.at(1), error);
    ASSERT_TRUE(asked) << error;
    EXPECT_DOUBLE_EQ(asked->dueSeconds, kStartSeconds + 4.25);

    peer.reply(request, audioReply(512, 18));
    settle(*element);
    HostBlock block(2, 512);
    block.process(*element);
    EXPECT_EQ(element->GetMonitorState(), MonitorState::Streaming);
    for (unsigned i = 0; i < 512; ++i)
        ASSERT_EQ(block.samples[1][i], counterValue(i, 1)) << i;
}

// The state is posted after the mailbox drain as well, so a call without
// frames publishes it too.
TEST_F(MonitorElementTest, EmptyCallPostsTheStateToo) {
    auto element = makeElement(1);
    element->start();
    const Request connect = expectRequest("CONNECT_REQUEST");
    peer.reply(connect, TestEditor::connectBusyReply("busy"));
    settle(*element);
    HostBlock block(2, 512);
    element->Process(0, block.pointers.data());
    EXPECT_EQ(element->GetMonitorState(), MonitorState::EditorBusy);
    EXPECT_EQ(block.samples[0].front(), HostBlock::kHostInput) << "no frames, nothing written";
}

// Buffering follows the host's blocks: below the next two blocks it asks for
// more, up to three of them, whatever the rate's thresholds say. With 8192-
// frame blocks 0.2 s (9600 frames) is less than two blocks, and a host
// playing in real time would hear the gap.
TEST_F(MonitorElementTest, LongHostBlocksRaiseTheLowWaterAndTheTarget) {
    host.SetMaxBlockSize(8192);
    auto element = makeElement(1);
    const Request first = startAndAccept(*element, 512);
    EXPECT_EQ(parsedBlocks(first), 9600u / 512u) << "no block played yet: the rate's target";
    peer.reply(first, audioReply(512, 9600 / 512));
    settle(*element);

    HostBlock block(2, 8192);
    block.process(*element);
    EXPECT_EQ(element->GetSink()->bufferedFrames(), 9216u - 8192u);
    const auto raised = element->GetSink()->thresholds();
    EXPECT_EQ(raised.lowWater, 2u * 8192u);
    EXPECT_EQ(raised.target, 3u * 8192u);
    const Request second = expectRequest("SINK_REQUEST_AUDIO");
    EXPECT_EQ(parsedBlocks(second), (3u * 8192u - 1024u) / 512u);
}

// The block size the host announces (selector 38) counts before its first
// block: the first request already holds the longest block three times, so
// the first block a host of long blocks plays is whole.
TEST_F(MonitorElementTest, AnnouncedHostBlocksRaiseTheFirstRequest) {
    const struct {
        int hint;
        std::uint64_t blocks;
    } cases[] = {{0, 9600 / 512}, {512, 9600 / 512}, {8192, 3 * 8192 / 512}, {16384, 3 * 8192 / 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        host.SetMaxBlockSize(8192);
        host.SetBlockSizeHint(c.hint);
        auto element = makeElement(1);
        const Request first = startAndAccept(*element, 512);
        EXPECT_EQ(parsedBlocks(first), c.blocks);
        peer.reply(first, audioReply(512, static_cast<std::uint32_t>(c.blocks)));
        settle(*element);
        element.reset();
    }
}

TEST_F(MonitorElementTest, BlocksOf512FramesKeepTheRatesThresholds) {
    auto element = makeElement(1);
    const Request first = startAndAccept(*element, 512);
    peer.reply(first, audioReply(512, 9600 / 512));
    settle(*element);
    HostBlock block(2, 512);
    block.process(*element);
    const auto thresholds = element->GetSink()->thresholds();
    EXPECT_EQ(thresholds.lowWater, 7200u);
    EXPECT_EQ(thresholds.target, 9600u);
}

// ---------------------------------------------------------------------------
// The audio thread's share, a block from the rings and the posted state,
// makes no heap call: the link thread does all the socket work.

class MonitorElementAllocationTest : public MonitorElementTest,
                                     public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(MonitorElementAllocationTest, SteadyProcessingMakesNoHeapCall) {
    if (!AllocationCounter::available())
        GTEST_SKIP() << "the sanitizer's allocator is not counted";
    const LayoutCase layout = GetParam();
    auto element = makeElement(layout.channelConfig);
    peer.reply(startAndAccept(*element), audioReply(512, 9600 / 512));
    HostBlock block(layout.channels, 512);

    std::uint64_t requests = 1;
    // The editor's side, not measured.
    auto serve = [&] {
        const bool answered = answerWaitingRequest(512);
        requests += answered;
        return answered;
    };

    std::uint64_t allocations = 0;
    std::uint64_t silentTails = 0;
    for (int n = 0; n < 3000; ++n) {
        // The test runs faster than a device: a block is played once it is
        // buffered, as a host playing in real time would find it.
        serve();
        while (element->GetSink()->bufferedFrames() < 512) {
            if (!serve())
                settle(*element);
        }
        for (auto& channel : block.samples)
            std::fill(channel.begin(), channel.end(), HostBlock::kHostInput);
        AllocationCounter::start();
        element->Process(512, block.pointers.data());
        allocations += AllocationCounter::stop();
        if (layout.channels > 0)
            silentTails += block.samples[0].back() == 0.0f;
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(silentTails, 0u);
    // A reply never brings more than the target, 18 blocks of 512.
    EXPECT_GE(requests * 9216u, 3000u * 512u) << "the link kept asking while the blocks played";
}

const LayoutCase kAllocationLayouts[] = {{"Mono", 0, 1}, {"Stereo", 1, 2}, {"Surround51", 8, 6}};

INSTANTIATE_TEST_SUITE_P(Layouts, MonitorElementAllocationTest, ::testing::ValuesIn(kAllocationLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
