#include "AudioLinkFixture.h"

#include <zmq.h>

#include <cctype>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

using Corvel::DriverBridge::ZMQ::audioThresholds;
using Corvel::DriverBridge::ZMQ::ZMQAudioSink;

std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (const int v : values)
        text += static_cast<char>(v);
    return text;
}

TestEditor::AudioRequest parsedAudioRequest(const TestEditor::ScriptedPeer::Request& request) {
    std::string error;
    const auto parsed = TestEditor::parseAudioRequest(request.frames.at(1), error);
    EXPECT_TRUE(parsed.has_value()) << error;
    return parsed.value_or(TestEditor::AudioRequest{});
}

// --- What goes over the wire -------------------------------------------------

TEST_F(AudioLinkTest, ConnectRequestIsTheWordAndTheArrayOfNameRateAndChannels) {
    const std::string name = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    ASSERT_EQ(name.size(), 40u);
    auto sink = makeSink(kThresholds48k, 48000.0f, 1, String(name.c_str()));
    sink->connect();
    EXPECT_EQ(sink->state(), ZMQAudioSink::Connecting);

    const Request request = expectRequest("CONNECT_REQUEST");
    ASSERT_EQ(request.frames.size(), 2u);
    EXPECT_EQ(request.frames[0].size(), 15u);
    EXPECT_EQ(request.frames[1],
              bytes({0x93, 0xd9, 0x28}) + name + bytes({0xca, 0x47, 0x3b, 0x80, 0x00, 0x02}));
}

TEST_F(AudioLinkTest, ClientNameIsPackedAsTheShortestStr) {
    const struct {
        std::size_t length;
        std::string header;
    } cases[] = {
        {0, bytes({0xa0})},
        {31, bytes({0xbf})},
        {32, bytes({0xd9, 0x20})},
        {255, bytes({0xd9, 0xff})},
        {256, bytes({0xda, 0x01, 0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string name(c.length, 'n');
        auto sink = makeSink(kThresholds48k, 48000.0f, 1, String(name.c_str()));
        sink->connect();
        const Request request = expectRequest("CONNECT_REQUEST");
        ASSERT_EQ(request.frames.size(), 2u);
        EXPECT_EQ(request.frames[1].substr(0, 1 + c.header.size() + name.size()),
                  bytes({0x93}) + c.header + name);
    }
}

TEST_F(AudioLinkTest, AudioRequestIsTheWordAndTheArrayOfBlocksAndDueTime) {
    // Nothing buffered: due is the time of sending; 1600 / 512 = 3 blocks.
    clock.setSeconds(1.5);
    auto sink = makeSink({1000, 1600});
    const Request request = connectSink(*sink, 512);
    ASSERT_EQ(request.frames.size(), 2u);
    EXPECT_EQ(request.frames[0].size(), 18u);
    EXPECT_EQ(request.frames[1], bytes({0x92, 0x03, 0xcb, 0x3f, 0xf8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST(AudioLinkThresholds, AreFifteenAndTwentyHundredthsOfASecond) {
    const struct {
        float rate;
        std::uint64_t lowWater;
        std::uint64_t target;
    } cases[] = {
        {48000.0f, 7200, 9600},
        {44100.0f, 6615, 8820},
        {96000.0f, 14400, 19200},
        {0.0f, 0, 0},
        {-48000.0f, 0, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0},
        {std::numeric_limits<float>::infinity(), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const auto thresholds = audioThresholds(c.rate);
        EXPECT_EQ(thresholds.lowWater, c.lowWater);
        EXPECT_EQ(thresholds.target, c.target);
    }
}

// A host faster than real time is given the same time of its own pace to be
// answered in: the thresholds grow with its pace, once that was measured over
// 10 ms at least, and never beyond half the rings.
TEST_F(AudioLinkTest, ThresholdsFollowTheHostsPaceWithinHalfTheRings) {
    const struct {
        const char* name;
        double period;
        int calls;
        double factor; // 0: half the rings
    } cases[] = {
        {"real time", 512 / 48000.0, 40, 1.0},
        {"a block every 3 ms", 0.003, 20, 512 / 0.003 / 48000.0},
        {"ten times real time", 512 / 480000.0, 100, 0.0},
        {"a burst of two blocks", 50e-6, 2, 1.0},
        {"three blocks in 6 ms", 0.003, 3, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sink = std::make_unique<Sink>(context, "inproc://audio-link-test", "Test Host", kRate, 1,
                                           kThresholds48k, 8192);
        for (int i = 0; i < c.calls; ++i) {
            clock.setSeconds(kStartSeconds + i * c.period);
            pull(*sink, 512);
        }
        const Thresholds levels = sink->thresholds();
        if (c.factor > 0.0) {
            EXPECT_NEAR(static_cast<double>(levels.lowWater), 7200 * c.factor, 7200 * c.factor * 0.01);
            EXPECT_NEAR(static_cast<double>(levels.target), 9600 * c.factor, 9600 * c.factor * 0.01);
        } else {
            EXPECT_NEAR(static_cast<double>(levels.target), 98304 / 2, 2.0);
            EXPECT_NEAR(static_cast<double>(levels.lowWater), 98304 / 2 * 0.75, 2.0);
        }
        EXPECT_LT(levels.target, sink->ringLimit());
    }
}

TEST(AudioLinkEndpoint, IsTheLoopbackPort26264) {
    EXPECT_STREQ(Corvel::DriverBridge::ZMQ::defaultEndpoint(), "tcp://127.0.0.1:26264");
}

// --- Requests for audio -------------------------------------------------------

TEST_F(AudioLinkTest, FirstAudioRequestGoesOutInThePumpThatTakesConnectOk) {
    auto sink = makeSink();
    EXPECT_EQ(monitorState(*sink), 0u);
    sink->connect();
    EXPECT_EQ(monitorState(*sink), 1u);
    const Request connect = expectRequest("CONNECT_REQUEST");
    peer.reply(connect, TestEditor::connectOkReply(512));
    sink->pump();

    EXPECT_EQ(sink->state(), ZMQAudioSink::AwaitingAudio);
    EXPECT_EQ(monitorState(*sink), 5u) << "a request is out and nothing is buffered";
    const auto request = parsedAudioRequest(expectRequest("SINK_REQUEST_AUDIO"));
    EXPECT_EQ(request.blocks, 9600u / 512u);
    EXPECT_DOUBLE_EQ(request.dueSeconds, kStartSeconds);
}

TEST_F(AudioLinkTest, AsksForWhatReachesTheTargetOnceBelowLowWater) {
    const struct {
        std::uint32_t blockSize;
        std::uint64_t buffered;
        std::optional<std::uint64_t> blocks; // nothing: no request
    } cases[] = {
        {512, 7000, 5},            // (9600 - 7000) / 512
        {512, 7199, 4},            // just below low water
        {512, 7200, std::nullopt}, // at low water
        {512, 9000, std::nullopt},
        {4096, 7000, 1}, // less than a block missing: one block all the same
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.blockSize << ", buffered " << c.buffered);
        clock.setSeconds(kStartSeconds);
        auto sink = makeSink();
        const Request first = connectSink(*sink, c.blockSize);
        const std::uint32_t groups = 9600 / c.blockSize + 1;
        peer.reply(first, audioReply(c.blockSize, groups));
        sink->pump();
        ASSERT_EQ(sink->state(), ZMQAudioSink::Connected);
        ASSERT_TRUE(noRequestWaiting());
        EXPECT_EQ(monitorState(*sink), 3u);

        pull(*sink, std::uint64_t{groups} * c.blockSize - c.buffered);
        ASSERT_EQ(sink->bufferedFrames(), c.buffered);
        clock.setSeconds(200.25);
        sink->pump();
        if (!c.blocks) {
            EXPECT_EQ(sink->state(), ZMQAudioSink::Connected);
            EXPECT_TRUE(noRequestWaiting());
            continue;
        }
        EXPECT_EQ(sink->state(), ZMQAudioSink::AwaitingAudio);
        EXPECT_EQ(monitorState(*sink), 4u);
        const auto request = parsedAudioRequest(expectRequest("SINK_REQUEST_AUDIO"));
        EXPECT_EQ(request.blocks, *c.blocks);
        EXPECT_DOUBLE_EQ(request.dueSeconds,
                         200.25 + static_cast<double>(static_cast<float>(c.buffered) / kRate));
    }
}

TEST_F(AudioLinkTest, ConnectOkAcceptsEveryEncodingOfAUsableBlockSize) {
    const struct {
        const char* what;
        std::string payload;
        std::uint64_t blocksAsked;
        // A block larger than the rings' frames: the rings grow and the editor
        // is asked again at once on a socket that takes such frames.
        bool asksAgain = false;
    } cases[] = {
        {"[64]", bytes({0x91, 0x40}), 9600 / 64},
        {"[512, \"extra\"]", bytes({0x92, 0xcd, 0x02, 0x00, 0xa5, 'e', 'x', 't', 'r', 'a'}), 9600 / 512},
        {"512 as int 16", bytes({0x91, 0xd1, 0x02, 0x00}), 9600 / 512},
        {"512 as uint 64", bytes({0x91, 0xcf, 0, 0, 0, 0, 0, 0, 0x02, 0x00}), 9600 / 512},
        {"the largest block size, 1048576", bytes({0x91, 0xce, 0x00, 0x10, 0x00, 0x00}), 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto sink = makeSink();
        sink->connect();
        const Request first = expectRequest("CONNECT_REQUEST");
        peer.reply(first, {"CONNECT_OK", c.payload});
        sink->pump();
        if (c.asksAgain) {
            EXPECT_EQ(sink->state(), ZMQAudioSink::Connecting);
            const Request again = expectRequest("CONNECT_REQUEST");
            EXPECT_NE(again.client, first.client);
            peer.reply(again, {"CONNECT_OK", c.payload});
            sink->pump();
        }
        EXPECT_EQ(sink->state(), ZMQAudioSink::AwaitingAudio);
        EXPECT_EQ(parsedAudioRequest(expectRequest("SINK_REQUEST_AUDIO")).blocks, c.blocksAsked);
    }
}

// Editor blocks longer than the rings were made for (48,000 frames at 48 kHz
// for 512-frame host blocks): the rings grow at "CONNECT_OK", the editor is
// asked again on a socket that takes such frames, every request asks for one
// block, and every reply is played from the host's first block after it on.
TEST_F(AudioLinkTest, EditorBlocksLongerThanTheRingsArePlayedOneRequestPerBlock) {
    for (const std::uint32_t blockSize : {49'152u, 65'536u, 98'304u}) {
        SCOPED_TRACE(testing::Message() << "editor block " << blockSize);
        clock.setSeconds(kStartSeconds);
        nextFrame = 0;
        auto sink = std::make_unique<Sink>(context, "inproc://audio-link-test", "Test Host", kRate, 1,
                                           kThresholds48k, 512);
        sink->connect();
        Request connect = expectRequest("CONNECT_REQUEST");
        peer.reply(connect, TestEditor::connectOkReply(blockSize));
        sink->pump();
        ASSERT_EQ(sink->state(), ZMQAudioSink::Connecting) << "asked again for the larger frames";
        const Request again = expectRequest("CONNECT_REQUEST");
        EXPECT_NE(again.client, connect.client);
        peer.reply(again, TestEditor::connectOkReply(blockSize));
        sink->pump();
        ASSERT_EQ(sink->state(), ZMQAudioSink::AwaitingAudio);
        EXPECT_EQ(parsedAudioRequest(expectRequest("SINK_REQUEST_AUDIO")).blocks, 1u);
        peer.reply(again, audioReply(blockSize, 1));
        sink->pump();
        ASSERT_EQ(sink->bufferedFrames(), blockSize) << "the first reply was dropped";

        // Ten editor blocks' worth of 512-frame host blocks, the link pumped
        // after each and every request answered with what it asks for.
        const std::uint64_t played = std::uint64_t{blockSize} * 10;
        std::uint64_t requests = 1;
        std::uint64_t silentBlocks = 0;
        std::uint64_t frame = 0;
        for (; frame < played; frame += 512) {
            const Pulled pulled = pull(*sink, 512);
            if (pulled.count != 512 || pulled.channels[1][511] != counterValue(frame + 511, 1))
                ++silentBlocks;
            sink->pump();
            if (answerWaitingRequest(blockSize)) {
                ++requests;
                sink->pump();
            }
        }
        EXPECT_EQ(silentBlocks, 0u);
        EXPECT_LE(requests, 11u) << "about one request per editor block";
        EXPECT_NE(monitorState(*sink), 5u);
    }
}

// The rings grow while they hold audio (an editor that comes back with longer
// blocks): the host plays what they held, then the new audio, in order.
TEST_F(AudioLinkTest, RingsGrownWhileHoldingAudioPlayItFirstAndInOrder) {
    auto sink = makeSink();
    const Request first = connectSink(*sink, 512);
    peer.reply(first, audioReply(512, 18));
    sink->pump();
    ASSERT_EQ(pull(*sink, 3000).count, 3000u);

    sink->connect();
    const Request reconnect = expectRequest("CONNECT_REQUEST");
    peer.reply(reconnect, TestEditor::connectOkReply(65'536));
    sink->pump();
    const Request again = expectRequest("CONNECT_REQUEST");
    peer.reply(again, TestEditor::connectOkReply(65'536));
    sink->pump();
    ASSERT_EQ(sink->state(), ZMQAudioSink::AwaitingAudio);
    expectRequest("SINK_REQUEST_AUDIO");
    peer.reply(again, audioReply(65'536, 1));
    sink->pump();
    ASSERT_EQ(sink->bufferedFrames(), 18u * 512u - 3000u + 65'536u);

    std::uint64_t frame = 3000;
    for (int block = 0; block < 140; ++block, frame += 512) {
        const Pulled pulled = pull(*sink, 512);
        ASSERT_EQ(pulled.count, 512u) << "block " << block;
        ASSERT_EQ(pulled.channels[0][0], counterValue(frame, 0)) << "block " << block;
        ASSERT_EQ(pulled.channels[1][511], counterValue(frame + 511, 1)) << "block " << block;
        sink->pump();
    }
}

// --- Audio into the rings and out to the host --------------------------------

TEST_F(AudioLinkTest, TwoGroupsAppendTwoBlocksToEachChannel) {
    auto sink = makeSink({512, 1024});
    const Request request = connectSink(*sink, 512);
    EXPECT_EQ(parsedAudioRequest(request).blocks, 2u);
    peer.reply(request, audioReply(512, 2));
    sink->pump();

    EXPECT_EQ(sink->state(), ZMQAudioSink::Connected);
    EXPECT_EQ(sink->bufferedFrames(), 1024u);
    const Pulled pulled = pull(*sink, 1024);
    EXPECT_EQ(pulled.count, 1024u);
    for (std::uint32_t c = 0; c < 2; ++c)
        for (std::uint64_t i = 0; i < 1024; ++i)
            ASSERT_EQ(pulled.channels[c][i], counterValue(i, c)) << "channel " << c << " frame " << i;
}

// The host's audio thread may pull while the link is still reading a reply.
// The sink lets go of each group's frames as it reads on, so the peer sends
// them zero-copy and notes, at each release, what a pull would find buffered:
// all of the reply or none of it, never its first groups with silence where
// the rest is still to come. A malformed group still leaves those ahead of it.
struct WholeReplyCase {
    const char* name;
    std::uint32_t goodGroups;
    bool malformedLast; // a last group of a left frame only
};

class ReplyPublishedWhole : public AudioLinkTest, public testing::WithParamInterface<WholeReplyCase> {
protected:
    struct Watch {
        const Sink* sink = nullptr;
        std::vector<std::uint64_t> seen;
    };

    static void released(void*, void* hint) {
        auto* watch = static_cast<Watch*>(hint);
        watch->seen.push_back(watch->sink->bufferedFrames());
    }

    // Sends reply's frames after its word zero-copy; they must outlive the
    // sink's reading of them.
    void sendWatched(const Request& request, const Message& reply, Watch& watch) {
        void* router = peer.socket();
        zmq_send(router, request.client.data(), request.client.size(), ZMQ_SNDMORE);
        zmq_send(router, "", 0, ZMQ_SNDMORE);
        zmq_send(router, reply[0].data(), reply[0].size(), ZMQ_SNDMORE);
        for (std::size_t i = 1; i < reply.size(); ++i) {
            zmq_msg_t frame;
            zmq_msg_init_data(&frame, const_cast<char*>(reply[i].data()), reply[i].size(), released, &watch);
            if (zmq_msg_send(&frame, router, i + 1 < reply.size() ? ZMQ_SNDMORE : 0) < 0)
                zmq_msg_close(&frame);
        }
    }
};

TEST_P(ReplyPublishedWhole, APullFindsTheWholeReplyOrNoneOfIt) {
    const WholeReplyCase& c = GetParam();
    auto sink = makeSink();
    peer.reply(connectSink(*sink, 512), audioReply(512, 2));
    sink->pump();
    pull(*sink, 300);
    const std::uint64_t before = sink->bufferedFrames();
    ASSERT_EQ(before, 2u * 512u - 300u);

    Message reply = audioReply(512, c.goodGroups);
    if (c.malformedLast)
        reply.push_back(reply[1]);
    Watch watch{sink.get(), {}};
    sendWatched(expectRequest("SINK_REQUEST_AUDIO"), reply, watch);
    sink->pump();

    const std::uint64_t after = before + c.goodGroups * 512u;
    EXPECT_EQ(sink->bufferedFrames(), after);
    EXPECT_EQ(sink->state(), c.malformedLast ? ZMQAudioSink::Connecting : ZMQAudioSink::AwaitingAudio);
    ASSERT_EQ(watch.seen.size(), reply.size() - 1) << "every frame of the reply was read and let go";
    for (std::size_t i = 0; i < watch.seen.size(); ++i)
        EXPECT_TRUE(watch.seen[i] == before || watch.seen[i] == after)
            << "a pull at release " << i << " would find " << watch.seen[i] << " frames, not " << before
            << " or " << after;
}

INSTANTIATE_TEST_SUITE_P(AudioLink, ReplyPublishedWhole,
                         testing::Values(WholeReplyCase{"SixGroups", 6, false},
                                         WholeReplyCase{"FiveGroupsThenAMalformedOne", 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioLinkTest, PullFillsAShortfallWithSilence) {
    auto sink = makeSink();
    const Request request = connectSink(*sink, 300);
    peer.reply(request, audioReply(300, 1));
    sink->pump();
    EXPECT_EQ(monitorState(*sink), 4u) << "300 frames buffered, the next request out";

    const Pulled pulled = pull(*sink, 512);
    EXPECT_EQ(pulled.count, 300u);
    for (std::uint32_t c = 0; c < 2; ++c) {
        for (std::uint64_t i = 0; i < 300; ++i)
            ASSERT_EQ(pulled.channels[c][i], counterValue(i, c));
        for (std::uint64_t i = 300; i < 512; ++i)
            ASSERT_EQ(pulled.channels[c][i], 0.0f);
    }
    EXPECT_EQ(sink->bufferedFrames(), 0u);
    EXPECT_EQ(monitorState(*sink), 5u);
    EXPECT_EQ(pull(*sink, 16).count, 0u);
}

// Many refills wrap the rings' storage around: the host must still get every
// frame once, in order.
TEST_F(AudioLinkTest, StreamStaysInOrderAcrossManyRefills) {
    auto sink = makeSink();
    peer.reply(connectSink(*sink, 512), audioReply(512, 18));
    std::uint64_t expected = 0;
    std::uint64_t shortfalls = 0;
    for (int block = 0; block < 400; ++block) {
        if (auto request = peer.receive(0)) {
            ASSERT_EQ(request->frames.front(), "SINK_REQUEST_AUDIO");
            peer.reply(*request,
                       audioReply(512, static_cast<std::uint32_t>(parsedAudioRequest(*request).blocks)));
        }
        sink->pump();
        const Pulled pulled = pull(*sink, 480); // not a multiple of the block size
        shortfalls += pulled.count < 480;
        for (std::uint64_t i = 0; i < pulled.count; ++i, ++expected) {
            ASSERT_EQ(pulled.channels[0][i], counterValue(expected, 0)) << "frame " << expected;
            ASSERT_EQ(pulled.channels[1][i], counterValue(expected, 1)) << "frame " << expected;
        }
    }
    EXPECT_EQ(shortfalls, 0u);
    EXPECT_EQ(expected, 400u * 480u);
}

TEST_F(AudioLinkTest, RingsStopAtTheirLimitAndDropWholeGroupsBeyondIt) {
    const struct {
        float rate;
        std::uint64_t limit; // max(4 x target, 1 s)
    } cases[] = {
        {48000.0f, 48000}, // one second is more than 4 x 9600
        {8000.0f, 38400},  // 4 x 9600 is more than one second
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        nextFrame = 0;
        auto sink = makeSink(kThresholds48k, c.rate);
        peer.reply(connectSink(*sink, 512), audioReply(512, 100));
        sink->pump();

        const std::uint64_t kept = c.limit / 512 * 512;
        EXPECT_EQ(sink->bufferedFrames(), kept);
        EXPECT_EQ(sink->state(), ZMQAudioSink::Connected) << "an oversupply is not a fault: no reconnect";
        EXPECT_TRUE(noRequestWaiting());
        const Pulled pulled = pull(*sink, 51200);
        ASSERT_EQ(pulled.count, kept);
        for (std::uint64_t i = 0; i < kept; ++i)
            ASSERT_EQ(pulled.channels[1][i], counterValue(i, 1));
    }
}

TEST_F(AudioLinkTest, KeepsTwentyFourChannelsOfADiscreteLayout) {
    auto sink = makeSink(kThresholds48k, kRate, 34);
    ASSERT_EQ(sink->channelCount(), 24u);
    peer.reply(connectSink(*sink, 4), audioReply(4, 1, 24));
    sink->pump();
    EXPECT_EQ(sink->bufferedFrames(), 4u);
    const Pulled pulled = pull(*sink, 4, 24);
    EXPECT_EQ(pulled.count, 4u);
    for (std::uint32_t c = 0; c < 24; ++c)
        EXPECT_EQ(pulled.channels[c][3], counterValue(3, c));
}

TEST_F(AudioLinkTest, SinkWithoutChannelsReadsRepliesAndNeverHangs) {
    auto sink = makeSink(kThresholds48k, kRate, 35); // a layout code with no channels
    ASSERT_EQ(sink->channelCount(), 0u);
    peer.reply(connectSink(*sink, 4), audioReply(4, 3));
    sink->pump();
    EXPECT_EQ(sink->state(), ZMQAudioSink::AwaitingAudio);
    expectRequest("SINK_REQUEST_AUDIO");
    EXPECT_EQ(sink->bufferedFrames(), 0u);
    EXPECT_EQ(sink->pull(16, nullptr), 0u);
}

// --- Busy, silent and malformed: the reconnect --------------------------------

TEST_F(AudioLinkTest, SilentEditorIsAskedAgainOnANewSocketOnlyAfterMoreThanFourSeconds) {
    auto sink = makeSink();
    sink->connect();
    const Request first = expectRequest("CONNECT_REQUEST");

    clock.setSeconds(kStartSeconds + 4.0);
    sink->pump();
    EXPECT_EQ(sink->state(), ZMQAudioSink::Connecting);
    EXPECT_TRUE(noRequestWaiting()) << "exactly 4 s is not yet a time-out";

    clock.setCount(104'000'001); // 4 s and 1 us
    sink->pump();
    EXPECT_EQ(sink->state(), ZMQAudioSink::Connecting);
    const Request second = expectRequest("CONNECT_REQUEST");
    EXPECT_NE(second.client, first.client) << "the request must come from a new socket";

    // A late answer to the dropped socket never reaches the new one.
    peer.reply(first, TestEditor::connectOkReply(512));
    sink->pump();
    EXPECT_EQ(sink->state(), ZMQAudioSink::Connecting);
    EXPECT_TRUE(noRequestWaiting());
}

TEST_F(AudioLinkTest, BusyEditorIsAskedAgainOnANewSocketAfterMoreThanFourSeconds) {
    auto sink = makeSink();
    sink->connect();
    const Request first = expectRequest("CONNECT_REQUEST");
    clock.setSeconds(kStartSeconds + 1.0);
    peer.reply(first, TestEditor::connectBusyReply("serving another monitor"));
    sink->pump();
    EXPECT_EQ(sink->state(), ZMQAudioSink::Busy);
    EXPECT_EQ(monitorState(*sink), 2u);

    // Timed from the connect request, not from the busy answer.
    clock.setSeconds(kStartSeconds + 4.0);
    sink->pump();
    EXPECT_EQ(sink->state(), ZMQAudioSink::Busy);
    EXPECT_TRUE(noRequestWaiting());

    clock.setCount(104'000'001);
    sink->pump();
    EXPECT_EQ(sink->state(), ZMQAudioSink::Connecting);
    EXPECT_NE(expectRequest("CONNECT_REQUEST").client, first.client);
}

TEST_F(AudioLinkTest, UnansweredAudioRequestReconnectsAndKeepsWhatWasBuffered) {
    auto sink = makeSink();
    const Request first = connectSink(*sink, 512);
    clock.setSeconds(101.0);
    peer.reply(first, audioReply(512, 2));
    sink->pump(); // 1024 frames in, the next request out at 101 s
    const Request unanswered = expectRequest("SINK_REQUEST_AUDIO");
    EXPECT_EQ(monitorState(*sink), 4u);

    clock.setSeconds(105.0);
    sink->pump();
    EXPECT_EQ(sink->state(), ZMQAudioSink::AwaitingAudio) << "timed from the audio request at 101 s";
    EXPECT_TRUE(noRequestWaiting());

    clock.setCount(105'000'001);
    sink->pump();
    EXPECT_EQ(sink->state(), ZMQAudioSink::Connecting);
    EXPECT_NE(expectRequest("CONNECT_REQUEST").client, unanswered.client);

    EXPECT_EQ(sink->bufferedFrames(), 1024u);
    const Pulled pulled = pull(*sink, 1024);
    EXPECT_EQ(pulled.count, 1024u);
    EXPECT_EQ(pulled.channels[0][1023], counterValue(1023, 0));
}

struct MalformedCase {
    std::string name;
    TestEditor::Message reply;
    std::uint64_t framesKept = 0; // from good groups ahead of the bad one
};

std::ostream& operator<<(std::ostream& out, const MalformedCase& c) {
    return out << c.name;
}

std::string caseName(const testing::TestParamInfo<MalformedCase>& info) {
    std::string name;
    for (const char c : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

std::vector<MalformedCase> malformedConnectReplies() {
    std::vector<MalformedCase> cases;
    for (const auto& info : TestEditor::malformedKinds())
        if (info.connectStage)
            cases.push_back({info.name, TestEditor::malformedReply(info.kind, 512)});
    cases.push_back({"ok-not-msgpack", {"CONNECT_OK", bytes({0xc1})}});
    cases.push_back({"ok-empty-payload", {"CONNECT_OK", ""}});
    cases.push_back({"ok-float-block", {"CONNECT_OK", bytes({0x91, 0xca, 0x44, 0x00, 0x00, 0x00})}});
    cases.push_back(
        {"ok-nested-deeper-than-any-reply", {"CONNECT_OK", std::string(100, '\x91') + bytes({0x40})}});
    cases.push_back(
        {"ok-array32-claiming-4G-elements", {"CONNECT_OK", bytes({0xdd, 0xff, 0xff, 0xff, 0xff, 0x40})}});
    cases.push_back(
        {"audio-in-answer-to-connect", {"SINK_AUDIO", std::string(2048, '\0'), std::string(2048, '\0')}});
    cases.push_back({"empty-word", {""}});
    cases.push_back({"ok-in-lower-case", {"connect_ok", bytes({0x91, 0x40})}});
    return cases;
}

class MalformedConnectReply : public AudioLinkTest, public testing::WithParamInterface<MalformedCase> {};

// A reply that cannot start streaming costs the socket at once, but the
// editor, which would answer the same at once, is asked again on a new socket
// only after the time-out, never in a loop.
TEST_P(MalformedConnectReply, AsksAgainOnANewSocketAfterTheTimeOut) {
    auto sink = makeSink();
    sink->connect();
    const Request first = expectRequest("CONNECT_REQUEST");
    clock.setSeconds(kStartSeconds + 0.5);
    peer.reply(first, GetParam().reply);
    sink->pump();
    EXPECT_EQ(monitorState(*sink), 1u);
    ASSERT_TRUE(sink->timeoutAt().valid);
    EXPECT_DOUBLE_EQ(sink->timeoutAt().value, kStartSeconds + 4.0) << "timed from the connect request";
    expectConnectOnlyAfterTheTimeOut(*sink, first);
}

INSTANTIATE_TEST_SUITE_P(AudioLink, MalformedConnectReply, testing::ValuesIn(malformedConnectReplies()),
                         caseName);

constexpr std::uint32_t kSmallBlock = 4;

std::vector<MalformedCase> malformedAudioReplies() {
    const std::string good(kSmallBlock * 4, '\x01');
    const TestEditor::Message goodGroup{good, good};
    std::vector<MalformedCase> cases;
    for (const auto& info : TestEditor::malformedKinds()) {
        if (info.connectStage)
            continue;
        const TestEditor::Message reply = TestEditor::malformedReply(info.kind, kSmallBlock, goodGroup);
        // Whatever follows the word beyond the good group is the bad part.
        const bool startsWithGood = reply.size() > 2 && reply[1] == good && reply[2] == good;
        cases.push_back({info.name, reply, startsWithGood ? kSmallBlock : 0u});
    }
    const std::string shortFrame(kSmallBlock * 4 - 1, '\x01');
    cases.push_back(
        {"second-of-three-groups-short", {"SINK_AUDIO", good, good, shortFrame, good, good, good}, 4});
    cases.push_back({"empty-left-frame", {"SINK_AUDIO", "", good}, 0});
    cases.push_back({"unknown-word", {"SINK_AUDIOS", good, good}, 0});
    cases.push_back({"connect-ok-in-answer-to-audio", TestEditor::connectOkReply(512), 0});
    return cases;
}

class MalformedAudioReply : public AudioLinkTest, public testing::WithParamInterface<MalformedCase> {};

// The good groups ahead of the fault are kept and the socket goes. A stream
// that breaks within the time-out of its connect request would break the same
// way again at once: it is asked for again only after that time-out. One that
// stood for longer is asked for again at once.
TEST_P(MalformedAudioReply, KeepsOnlyTheGoodGroupsAheadAndConnectsAgainNoSoonerThanATimeOut) {
    for (const bool stoodLong : {false, true}) {
        SCOPED_TRACE(stoodLong ? "a connection older than the time-out" : "right after connecting");
        clock.setSeconds(kStartSeconds);
        nextFrame = 1; // no sample of the counter is 0
        auto sink = makeSink();
        Request request = connectSink(*sink, kSmallBlock);
        std::uint64_t before = 0;
        if (stoodLong) {
            clock.setSeconds(kStartSeconds + 3.0);
            peer.reply(request, audioReply(kSmallBlock, 1));
            sink->pump();
            request = expectRequest("SINK_REQUEST_AUDIO");
            before = kSmallBlock;
            clock.setSeconds(kStartSeconds + 4.5);
        } else {
            clock.setSeconds(kStartSeconds + 1.0);
        }
        peer.reply(request, GetParam().reply);
        sink->pump();
        EXPECT_EQ(sink->state(), ZMQAudioSink::Connecting);
        EXPECT_EQ(sink->bufferedFrames(), before + GetParam().framesKept);
        const Pulled pulled = pull(*sink, 16);
        for (std::uint64_t i = 0; i < pulled.count; ++i)
            EXPECT_NE(pulled.channels[0][i], 0.0f) << "only the good groups' samples";
        if (stoodLong)
            EXPECT_NE(expectRequest("CONNECT_REQUEST").client, request.client);
        else
            expectConnectOnlyAfterTheTimeOut(*sink, request);
    }
}

INSTANTIATE_TEST_SUITE_P(AudioLink, MalformedAudioReply, testing::ValuesIn(malformedAudioReplies()),
                         caseName);

// An editor that answers every request in the same way that cannot stream,
// over 10 s of a link pumped every 50 ms: one connect request per time-out
// (at 0, 4 and 8 s), not one per answer.
TEST_F(AudioLinkTest, EditorThatCannotStreamIsAskedOncePerTimeOut) {
    using TestEditor::MalformedKind;
    const struct {
        const char* what;
        MalformedKind kind;
    } cases[] = {
        {"block size 0", MalformedKind::OkZeroBlock},
        {"no block size", MalformedKind::OkEmptyArray},
        {"no payload", MalformedKind::OkWithoutPayload},
        {"groups of the wrong size", MalformedKind::AudioShortFrame},
    };
    const std::string good(kSmallBlock * 4, '\x01');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool connectStage = TestEditor::malformedKindInfo(c.kind).connectStage;
        clock.setSeconds(kStartSeconds);
        auto sink = makeSink();
        sink->connect();
        int connects = 0;
        for (int step = 0; step <= 200; ++step) {
            clock.setSeconds(kStartSeconds + step * 0.05);
            while (auto request = peer.receive(0)) {
                const bool connect = request->frames.front() == "CONNECT_REQUEST";
                connects += connect;
                peer.reply(*request, connect && !connectStage
                                         ? TestEditor::connectOkReply(kSmallBlock)
                                         : TestEditor::malformedReply(c.kind, kSmallBlock, {good, good}));
                sink->pump();
            }
            sink->pump();
        }
        EXPECT_EQ(connects, 3);
    }
}

// --- A sink without a socket --------------------------------------------------

TEST_F(AudioLinkTest, FailedFirstConnectLeavesTheSinkIdle) {
    auto sink = makeSink(kThresholds48k, kRate, 1, "Test Host", "nowhere://at-all");
    sink->connect();
    EXPECT_EQ(sink->state(), ZMQAudioSink::Idle);
    EXPECT_EQ(monitorState(*sink), 0u);
    clock.setSeconds(kStartSeconds + 60.0);
    sink->pump();
    EXPECT_EQ(sink->state(), ZMQAudioSink::Idle);
    EXPECT_TRUE(noRequestWaiting());
    const Pulled pulled = pull(*sink, 8);
    EXPECT_EQ(pulled.count, 0u);
    EXPECT_EQ(pulled.channels[1][7], 0.0f);
}

// When no socket can be made any more, the sink stays in its state without
// one; pumping it again, before and after the time-out, must not touch the
// missing socket, and what was buffered still plays.
TEST_F(AudioLinkTest, SinkThatCannotReconnectKeepsItsStateAndItsAudio) {
    auto sink = makeSink();
    peer.reply(connectSink(*sink, 512), audioReply(512, 2));
    sink->pump();
    ASSERT_EQ(sink->state(), ZMQAudioSink::AwaitingAudio);
    expectRequest("SINK_REQUEST_AUDIO");

    // Past the connect request's time-out, so that the fault asks again at once.
    clock.setSeconds(kStartSeconds + 4.5);
    ASSERT_EQ(zmq_ctx_shutdown(context->handle()), 0);
    sink->pump();
    EXPECT_EQ(sink->state(), ZMQAudioSink::AwaitingAudio);
    for (const double later : {5.0, 8.5, 13.0, 24.0}) {
        clock.setSeconds(kStartSeconds + later);
        sink->pump();
        EXPECT_EQ(sink->state(), ZMQAudioSink::AwaitingAudio);
    }
    EXPECT_EQ(monitorState(*sink), 4u);
    EXPECT_EQ(pull(*sink, 2048).count, 1024u);
    EXPECT_EQ(monitorState(*sink), 5u);
}

TEST(MonitorStateOf, NoSinkIsDisconnected) {
    EXPECT_EQ(DSP::monitorStateOf(nullptr), DSP::MonitorState::Disconnected);
}

} // namespace
