#include "TestSignal.h"
#include "kvbase/util/FakePerformanceCounter.h"
#include "monitor/MonitorState.h"
#include "monitor/ZMQAudioSink.h"
#include "monitor/ZMQContext.h"
#include "support/EditorThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The sink against the test editor itself, over TCP on the loopback address,
// the editor serving on a thread of its own. The sink's clock stands still,
// so no time-out fires unless a test moves it; the waits below only bound a
// test that has already failed.

namespace {

using Corvel::DriverBridge::ZMQ::ZMQAudioSink;

class EditorLinkTest : public ::testing::Test {
protected:
    void startEditor(std::vector<std::string> args) {
        editor = std::make_unique<EditorThread>(EditorThread::onLoopback(std::move(args)));
        editor->serve();
    }

    // Stops the editor and returns its log.
    std::string stopEditor() { return editor ? editor->stop() : std::string(); }

    void TearDown() override { stopEditor(); }

    std::unique_ptr<ZMQAudioSink> makeSink() {
        return std::make_unique<ZMQAudioSink>(std::make_shared<Corvel::DriverBridge::ZMQ::ZMQContext>(),
                                              String(editor->endpoint().c_str()), "End to end", 48000.0f, 1,
                                              Corvel::DriverBridge::ZMQ::AudioThresholds{7200, 9600});
    }

    template <typename Done>
    bool pumpUntil(ZMQAudioSink& sink, Done done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            sink.pump();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    static std::uint32_t monitorState(const ZMQAudioSink& sink) {
        return static_cast<std::uint32_t>(DSP::monitorStateOf(&sink));
    }

    FakePerformanceCounter clock;
    std::unique_ptr<EditorThread> editor;
};

TEST_F(EditorLinkTest, RampArrivesInOrderWithoutGapRepeatOrReorder) {
    startEditor({"--ramp"});
    auto sink = makeSink();
    sink->connect();
    EXPECT_EQ(monitorState(*sink), 1u);

    constexpr std::uint64_t kFrames = 3 * 48000;
    std::vector<float> left(512);
    std::vector<float> right(512);
    float* buffers[] = {left.data(), right.data()};
    std::uint64_t frame = 0;
    bool waitingUntilAudio = true; // "Connecting" or "Requested audio" until the first frames came
    const bool finished = pumpUntil(*sink, [&] {
        if (frame == 0 && sink->bufferedFrames() == 0) {
            const auto state = monitorState(*sink);
            waitingUntilAudio = waitingUntilAudio && (state == 1u || state == 5u);
        }
        if (sink->bufferedFrames() < 512)
            return false;
        const auto state = monitorState(*sink);
        EXPECT_TRUE(state == 3u || state == 4u) << state;
        const std::uint64_t pulled = sink->pull(512, buffers);
        for (std::uint64_t i = 0; i < pulled; ++i, ++frame) {
            if (left[i] != TestEditor::TestSignal::rampLeft(frame) ||
                right[i] != TestEditor::TestSignal::rampRight(frame)) {
                ADD_FAILURE() << "frame " << frame << " holds " << left[i] << ", " << right[i];
                return true;
            }
        }
        return frame >= kFrames;
    });
    EXPECT_TRUE(finished) << "only " << frame << " frames arrived";
    EXPECT_TRUE(waitingUntilAudio);
    const std::string served = stopEditor();
    EXPECT_NE(
        served.find("#1 CONNECT_REQUEST client=\"End to end\" rate=48000 channels=2 -> CONNECT_OK block=512"),
        std::string::npos)
        << served.substr(0, 400);
    EXPECT_NE(served.find("#2 SINK_REQUEST_AUDIO blocks=18 due="), std::string::npos)
        << served.substr(0, 400);
}

TEST_F(EditorLinkTest, BusyEditorGivesStateTwo) {
    startEditor({"--busy"});
    auto sink = makeSink();
    sink->connect();
    EXPECT_TRUE(pumpUntil(*sink, [&] { return sink->state() == ZMQAudioSink::Busy; }));
    EXPECT_EQ(monitorState(*sink), 2u);
    EXPECT_NE(stopEditor().find("-> CONNECT_BUSY (--busy)"), std::string::npos);
}

// An editor whose every answer cannot stream (a connect answer without a
// usable block size, a stream that breaks at once) is asked again one
// time-out after each connect request, never in a loop: each round ends with
// the sink waiting without a socket. (A round may open and drop its socket
// within one pump, so it is followed by the requests the editor had.)
TEST_F(EditorLinkTest, MalformedEditorIsAskedAgainOncePerTimeOut) {
    struct Case {
        const char* kind;
        std::uint64_t requestsPerRound;
    };
    for (const Case& each : {Case{"ok-zero-block", 1}, Case{"ok-no-payload", 1}, Case{"ok-empty-array", 1},
                             Case{"unknown-word", 1}, Case{"audio-short-frame", 2}}) {
        const std::string kind = each.kind;
        SCOPED_TRACE(kind);
        clock.setSeconds(0.0);
        startEditor({"--malformed", kind});
        auto sink = makeSink();
        sink->connect();
        constexpr int kRounds = 3;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            clock.setSeconds(round * 4.1);
            const std::uint64_t requests = (round + 1) * each.requestsPerRound;
            EXPECT_TRUE(pumpUntil(
                *sink, [&] { return editor->server().requestCount() >= requests && !sink->socket(); }))
                << "the sink did not ask again and drop its socket; the editor had "
                << editor->server().requestCount() << " requests";
            EXPECT_EQ(sink->state(), ZMQAudioSink::Connecting);
        }
        const std::string served = stopEditor();
        EXPECT_NE(served.find("malformed " + kind), std::string::npos);
        std::size_t connects = 0;
        for (std::size_t at = served.find("CONNECT_REQUEST"); at != std::string::npos;
             at = served.find("CONNECT_REQUEST", at + 1))
            ++connects;
        EXPECT_EQ(connects, std::size_t{kRounds}) << served;
        sink.reset();
        editor.reset();
    }
}

TEST_F(EditorLinkTest, StalledEditorIsLeftAfterFourSeconds) {
    startEditor({"--ramp", "--stall-after", "2"});
    auto sink = makeSink();
    sink->connect();
    ASSERT_TRUE(pumpUntil(*sink, [&] { return sink->bufferedFrames() >= 9216; }));
    std::vector<float> left(2048);
    std::vector<float> right(2048);
    float* buffers[] = {left.data(), right.data()};
    sink->pull(2048, buffers);
    ASSERT_TRUE(pumpUntil(*sink, [&] { return editor->server().requestCount() >= 3; }));
    EXPECT_EQ(sink->state(), ZMQAudioSink::AwaitingAudio);

    clock.setSeconds(4.000001);
    sink->pump();
    EXPECT_EQ(sink->state(), ZMQAudioSink::Connecting);
    EXPECT_EQ(sink->bufferedFrames(), 9216u - 2048u);
    EXPECT_NE(stopEditor().find("#3 SINK_REQUEST_AUDIO"), std::string::npos);
}

} // namespace
