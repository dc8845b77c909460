#pragma once

#include "EditorProtocol.h"
#include "ScriptedPeer.h"
#include "kvbase/util/FakePerformanceCounter.h"
#include "monitor/AudioLinkProtocol.h"
#include "monitor/MonitorState.h"
#include "monitor/ZMQAudioSink.h"
#include "monitor/ZMQContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The one peer fixture of the audio link's tests: a scripted editor (the test
// editor's ROUTER peer) on the sink's own context over "inproc://", so every
// request and reply has arrived by the time the call that sent it returns,
// and a hand-driven clock for the 4 s time-outs. Nothing here sleeps.
class AudioLinkTest : public ::testing::Test {
protected:
    using Sink = Corvel::DriverBridge::ZMQ::ZMQAudioSink;
    using Thresholds = Corvel::DriverBridge::ZMQ::AudioThresholds;
    using Request = TestEditor::ScriptedPeer::Request;
    using Message = TestEditor::Message;

    static constexpr float kRate = 48000.0f;
    static constexpr Thresholds kThresholds48k{7200, 9600};
    static constexpr double kStartSeconds = 100.0;

    AudioLinkTest()
        : context(std::make_shared<Corvel::DriverBridge::ZMQ::ZMQContext>())
        , peer(context->handle(), "inproc://audio-link-test") {
        clock.setSeconds(kStartSeconds);
    }

    std::unique_ptr<Sink> makeSink(Thresholds thresholds = kThresholds48k, float sampleRate = kRate,
                                   std::uint32_t channelConfig = 1, String clientName = "Test Host",
                                   String endpoint = "inproc://audio-link-test") {
        return std::make_unique<Sink>(context, std::move(endpoint), std::move(clientName), sampleRate,
                                      channelConfig, thresholds);
    }

    // The request waiting at the peer, which must open with word.
    Request expectRequest(std::string_view word) {
        std::optional<Request> request = peer.receive(kGuardMilliseconds);
        if (!request) {
            ADD_FAILURE() << "no request arrived; expected " << word;
            return {};
        }
        EXPECT_FALSE(request->frames.empty());
        if (!request->frames.empty()) {
            EXPECT_EQ(request->frames.front(), word);
            EXPECT_EQ(request->frames.size(), 2u) << "a request is its word and one payload frame";
        }
        return *request;
    }

    bool noRequestWaiting() { return !peer.receive(0).has_value(); }

    // After a fault within the time-out of the connect request sent at
    // kStartSeconds: the sink waits without a socket until that time-out has
    // passed, then asks again from a new socket.
    void expectConnectOnlyAfterTheTimeOut(Sink& sink, const Request& failed) {
        EXPECT_EQ(sink.state(), Sink::Connecting);
        EXPECT_EQ(sink.socket(), nullptr);
        EXPECT_TRUE(noRequestWaiting()) << "asked again at once";
        clock.setSeconds(kStartSeconds + 3.9);
        sink.pump();
        EXPECT_TRUE(noRequestWaiting()) << "asked again before the time-out";
        EXPECT_EQ(sink.state(), Sink::Connecting);
        clock.setSeconds(kStartSeconds + 4.1);
        sink.pump();
        EXPECT_NE(expectRequest("CONNECT_REQUEST").client, failed.client);
    }

    // Connects the sink and accepts it with blockSize; the same pump sends the
    // first audio request, which is returned.
    Request connectSink(Sink& sink, std::uint32_t blockSize) {
        sink.connect();
        const Request connect = expectRequest("CONNECT_REQUEST");
        peer.reply(connect, TestEditor::connectOkReply(blockSize));
        sink.pump();
        EXPECT_EQ(sink.state(), Sink::AwaitingAudio);
        return expectRequest("SINK_REQUEST_AUDIO");
    }

    // A "SINK_AUDIO" reply of groups whose samples continue a counter: channel
    // c of the frame numbered n holds n * 32 + c, so every value tells where
    // it came from.
    Message audioReply(std::uint32_t blockSize, std::uint32_t groups, std::uint32_t channels = 2) {
        Message reply{"SINK_AUDIO"};
        for (std::uint32_t g = 0; g < groups; ++g) {
            for (std::uint32_t c = 0; c < channels; ++c) {
                std::vector<float> samples(blockSize);
                for (std::uint32_t i = 0; i < blockSize; ++i)
                    samples[i] = counterValue(nextFrame + i, c);
                reply.push_back(TestEditor::sampleFrame(samples.data(), samples.size()));
            }
            nextFrame += blockSize;
        }
        return reply;
    }

    // Answers an audio request waiting at the peer, if there is one, with as
    // many blocks of the counter as it asks for (one at least). Returns
    // whether there was one.
    bool answerWaitingRequest(std::uint32_t blockSize) {
        auto request = peer.receive(0);
        if (!request)
            return false;
        std::string error;
        const auto asked = TestEditor::parseAudioRequest(request->frames.at(1), error);
        EXPECT_TRUE(asked) << error;
        const std::uint64_t blocks = asked ? asked->blocks : 1;
        peer.reply(*request,
                   audioReply(blockSize, static_cast<std::uint32_t>(std::max<std::uint64_t>(blocks, 1))));
        return true;
    }

    static float counterValue(std::uint64_t frame, std::uint32_t channel) {
        return static_cast<float>(frame * 32 + channel);
    }

    // Pulls frames per channel and returns them with the count pull reported.
    struct Pulled {
        std::uint64_t count = 0;
        std::vector<std::vector<float>> channels;
    };
    static Pulled pull(Sink& sink, std::uint64_t frames, std::uint32_t channels = 2) {
        Pulled pulled;
        pulled.channels.assign(channels, std::vector<float>(frames, -99.0f));
        std::vector<float*> pointers;
        for (auto& channel : pulled.channels)
            pointers.push_back(channel.data());
        pulled.count = sink.pull(frames, pointers.data());
        return pulled;
    }

    static std::uint32_t monitorState(const Sink& sink) {
        return static_cast<std::uint32_t>(DSP::monitorStateOf(&sink));
    }

    // Generous: the inproc transport delivers before the send returns; this
    // only bounds a test that has already failed.
    static constexpr int kGuardMilliseconds = 2000;

    FakePerformanceCounter clock;
    std::shared_ptr<Corvel::DriverBridge::ZMQ::ZMQContext> context;
    TestEditor::ScriptedPeer peer;
    std::uint64_t nextFrame = 0;
};
