/*
 * Drives an EditorServer over a real ZeroMQ connection and checks its replies and its request log.
 * A test calls start() with the options under study, then ask() for each request, which sends it,
 * runs the server for that one request and collects the frames of the answer. A client normally
 * has to connect before it asks for audio, because the connect request carries the sample rate and
 * an earlier audio request is met with a reset. The WAV tests add a small sound file to the same
 * fixture.
 */
#include "EditorServer.h"
#include "TestSignal.h"

#include <gtest/gtest.h>
#include <zmq.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>

#include <unistd.h>

// The server answering a plain REQ client, both on this thread: the client
// sends, the server serves one request, the client reads the answer.

namespace {

using TestEditor::Message;

class EditorServerTest : public ::testing::Test {
protected:
    EditorServerTest() {
        context = zmq_ctx_new();
        client = zmq_socket(context, ZMQ_REQ);
        // Without linger, closing the socket drops unsent messages; otherwise zmq_ctx_term could
        // wait for them without end.
        const int linger = 0;
        zmq_setsockopt(client, ZMQ_LINGER, &linger, sizeof linger);
    }

    ~EditorServerTest() override {
        // zmq_ctx_term blocks until the sockets of its context are closed, so the client has to go
        // first.
        zmq_close(client);
        server.reset();
        zmq_ctx_term(context);
    }

    // Starts a server on a port the system picks and connects the client to the address it
    // reports. The assertions leave only this function when they fail, not the calling test.
    void start(std::vector<std::string> args) {
        args.insert(args.begin(), {"--endpoint", "tcp://127.0.0.1:*"});
        const auto parsed = TestEditor::EditorOptions::parse(args);
        ASSERT_EQ(parsed.error, "");
        // An earlier server is destroyed only after the new one has been built, so with a fixed
        // port the two would collide.
        server = std::make_unique<TestEditor::EditorServer>(parsed.options, log);
        ASSERT_EQ(zmq_connect(client, server->endpoint().c_str()), 0);
    }

    void send(const Message& message) {
        // All frames but the last carry ZMQ_SNDMORE, which makes them one message that arrives
        // whole or not at all.
        for (std::size_t i = 0; i < message.size(); ++i)
            zmq_send(client, message[i].data(), message[i].size(), i + 1 < message.size() ? ZMQ_SNDMORE : 0);
    }

    // Sends a request, lets the server take it, and returns what came back
    // (nothing when the server answered nothing, which cannot arrive later:
    // the server only runs inside serveOne).
    std::optional<Message> ask(const Message& request) {
        // A REQ socket must receive a reply before it may send again, so an unanswered request has
        // to be the last one a test makes on this client.
        send(request);
        EXPECT_TRUE(server->serveOne(5000)) << "the request did not reach the server";
        zmq_pollitem_t item{client, 0, ZMQ_POLLIN, 0};
        // When no answer is expected the poll returns at once, which saves a silent test five
        // seconds.
        if (zmq_poll(&item, 1, m_answerExpected ? 5000 : 0) <= 0)
            return std::nullopt;
        Message reply;
        int more = 1;
        while (more) {
            zmq_msg_t part;
            zmq_msg_init(&part);
            zmq_msg_recv(&part, client, 0);
            // The length is passed along because frames are binary and may contain zero bytes. It
            // has to be copied before zmq_msg_close releases the data.
            reply.emplace_back(static_cast<const char*>(zmq_msg_data(&part)), zmq_msg_size(&part));
            more = zmq_msg_more(&part);
            zmq_msg_close(&part);
        }
        return reply;
    }

    // Reads a frame as 32-bit floats in the machine's byte order. memcpy avoids reading floats
    // through a pointer that may not be aligned for them; bytes after the last whole float are
    // dropped.
    static std::vector<float> samples(const std::string& frame) {
        std::vector<float> values(frame.size() / 4);
        std::memcpy(values.data(), frame.data(), values.size() * 4);
        return values;
    }

    void expectNoAnswer() { m_answerExpected = false; }

    void* context = nullptr;
    void* client = nullptr;
    // The server writes its log here, so the stream is declared first and outlives it.
    std::ostringstream log;
    std::unique_ptr<TestEditor::EditorServer> server;

private:
    bool m_answerExpected = true;
};

TEST_F(EditorServerTest, AnswersConnectAndAudioWithTheToneAndLogsEachRequest) {
    start({"--block", "64"});
    EXPECT_EQ(ask(TestEditor::connectRequest("probe", 48000.0f, 2)), TestEditor::connectOkReply(64));
    const auto audio = ask(TestEditor::audioRequest(2, 1.5));
    ASSERT_TRUE(audio);
    // One word frame plus a left and a right frame for each of the two blocks: 1 + 2 * 2 = 5.
    // Block 1 is therefore in frames 3 and 4.
    ASSERT_EQ(audio->size(), 5u);
    EXPECT_EQ(audio->front(), "SINK_AUDIO");
    // -12 dB of full scale, about 0.251.
    const float amplitude = static_cast<float>(std::pow(10.0, -12.0 / 20.0));
    for (std::size_t group = 0; group < 2; ++group) {
        const auto left = samples((*audio)[1 + 2 * group]);
        const auto right = samples((*audio)[2 + 2 * group]);
        ASSERT_EQ(left.size(), 64u);
        EXPECT_EQ(left, right);
        for (std::size_t i = 0; i < 64; i += 7) {
            // The index runs on over both blocks, so a tone that restarted its phase at block 1 (n
            // = 64) would fail.
            const double n = static_cast<double>(group * 64 + i);
            EXPECT_NEAR(left[i], amplitude * std::sin(2.0 * std::numbers::pi * 440.0 * n / 48000.0), 1e-5);
        }
    }
    EXPECT_EQ(log.str(), "#1 CONNECT_REQUEST client=\"probe\" rate=48000 channels=2 -> CONNECT_OK block=64\n"
                         "#2 SINK_REQUEST_AUDIO blocks=2 due=1.500000 -> SINK_AUDIO blocks=2\n");
}

TEST_F(EditorServerTest, RampNumbersEveryFrameAcrossReplies) {
    start({"--ramp", "--block", "8"});
    ask(TestEditor::connectRequest("probe", 44100.0f, 2));
    // Counts frames over all replies without a reset, so a frame lost or repeated between two
    // replies shows as a mismatch.
    std::uint64_t frame = 0;
    for (const std::uint32_t blocks : {3u, 1u, 0u}) {
        const auto audio = ask(TestEditor::audioRequest(blocks, 0.0));
        ASSERT_TRUE(audio);
        ASSERT_EQ(audio->size(), 1 + 2 * std::max(blocks, 1u)) << "0 blocks asked gets one";
        for (std::size_t f = 1; f < audio->size(); f += 2) {
            const auto left = samples((*audio)[f]);
            const auto right = samples((*audio)[f + 1]);
            for (std::size_t i = 0; i < left.size(); ++i, ++frame) {
                ASSERT_EQ(left[i], TestEditor::TestSignal::rampLeft(frame));
                ASSERT_EQ(right[i], TestEditor::TestSignal::rampRight(frame));
            }
        }
    }
    // 3 + 1 + 1 blocks, the last being the one given for a request of 0.
    EXPECT_EQ(frame, 5u * 8u);
    EXPECT_NE(log.str().find("SINK_AUDIO blocks=1 (0 asked)"), std::string::npos);
    // The ramp repeats after kRampPeriod frames. The sum below is exact in a float, so no
    // tolerance is needed.
    EXPECT_EQ(TestEditor::TestSignal::rampLeft(TestEditor::TestSignal::kRampPeriod + 3),
              TestEditor::TestSignal::rampLeft(3));
    EXPECT_EQ(TestEditor::TestSignal::rampLeft(1) + TestEditor::TestSignal::rampRight(1),
              2.0f / 4194304.0f - 1.0f);
}

TEST_F(EditorServerTest, BusyAnswersEveryRequestWithBusyOrReset) {
    start({"--busy"});
    const auto busy = ask(TestEditor::connectRequest("probe", 48000.0f, 2));
    ASSERT_TRUE(busy);
    EXPECT_EQ(*busy, TestEditor::connectBusyReply("the test editor is busy with another monitor"));
    // The audio request has no busy answer of its own and is met with a reset.
    EXPECT_EQ(ask(TestEditor::audioRequest(1, 0.0)), TestEditor::sinkResetReply());
}

TEST_F(EditorServerTest, MalformedKindsReplaceTheAnswerOfTheirStage) {
    for (const auto& info : TestEditor::malformedKinds()) {
        SCOPED_TRACE(info.name);
        // A fresh socket for each kind: the old one stays connected to the previous server and
        // could send the next request there.
        zmq_close(client);
        client = zmq_socket(context, ZMQ_REQ);
        const int linger = 0;
        zmq_setsockopt(client, ZMQ_LINGER, &linger, sizeof linger);
        // Empties the log so that the search below cannot find a line from the previous kind.
        log.str("");
        start({"--malformed", info.name, "--block", "4", "--ramp"});
        const auto connect = ask(TestEditor::connectRequest("probe", 48000.0f, 2));
        // A kind of the connect stage spoils the first answer, so no audio request follows. The
        // others need a normal connect before their stage is reached.
        if (info.connectStage) {
            EXPECT_EQ(connect, TestEditor::malformedReply(info.kind, 4));
            continue;
        }
        EXPECT_EQ(connect, TestEditor::connectOkReply(4));
        const auto audio = ask(TestEditor::audioRequest(1, 0.0));
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->front(),
                  info.kind == TestEditor::MalformedKind::Reset ? "SINK_RESET" : "SINK_AUDIO");
        EXPECT_NE(log.str().find(std::string("-> malformed ") + info.name), std::string::npos) << log.str();
    }
}

TEST_F(EditorServerTest, StalledServerStopsAnsweringAfterItsCount) {
    start({"--stall-after", "1"});
    EXPECT_TRUE(ask(TestEditor::connectRequest("probe", 48000.0f, 2)));
    expectNoAnswer();
    // The connect request used up the count of 1, so this second request is taken and logged but
    // gets no answer.
    EXPECT_FALSE(ask(TestEditor::audioRequest(1, 0.0)));
    EXPECT_NE(log.str().find("#2 SINK_REQUEST_AUDIO blocks=1 due=0.000000 -> no answer (stalled after 1)"),
              std::string::npos)
        << log.str();
}

TEST_F(EditorServerTest, SilentServerNeverAnswers) {
    start({"--silent"});
    expectNoAnswer();
    EXPECT_FALSE(ask(TestEditor::connectRequest("probe", 48000.0f, 2)));
    EXPECT_NE(log.str().find("-> no answer (--silent)"), std::string::npos);
}

TEST_F(EditorServerTest, RequestsItCannotUseAreRefusedPlainly) {
    start({});
    // All four requests go to one server, so a refusal must leave it able to serve the next. The
    // numbers in the log lines below follow this order.
    EXPECT_EQ(ask(TestEditor::audioRequest(1, 0.0)), TestEditor::sinkResetReply()) << "not connected yet";
    EXPECT_EQ(ask({"HELLO\x01"}), TestEditor::sinkResetReply());
    // The payload announces a msgpack array of two items but ends after the first, the string "x".
    // Since the first frame is still a connect request, the refusal is CONNECT_BUSY and not a
    // reset.
    const auto unreadable = ask({"CONNECT_REQUEST", "\x92\xa1x"});
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->front(), "CONNECT_BUSY");
    const auto badRate = ask(TestEditor::connectRequest("probe", -1.0f, 2));
    ASSERT_TRUE(badRate);
    EXPECT_EQ(*badRate, TestEditor::connectBusyReply("the test editor cannot play at -1 Hz"));
    const std::string served = log.str();
    EXPECT_NE(served.find("#2 unknown request \"HELLO\\x01\" (1 frames) -> SINK_RESET"), std::string::npos)
        << served;
    EXPECT_NE(served.find("#3 CONNECT_REQUEST (unreadable: payload is not msgpack"), std::string::npos)
        << served;
}

class WavServerTest : public EditorServerTest {
protected:
    WavServerTest() {
        // The process number keeps test programs running at the same time from sharing the file.
        path =
            std::filesystem::temp_directory_path() / ("kv-testeditor-" + std::to_string(::getpid()) + ".wav");
        // 44.1 kHz, 16-bit mono, four frames.
        const unsigned char file[] = {
            'R', 'I', 'F', 'F', 44, 0, 0,    0,    'W',  'A',  'V',  'E',  'f',  'm',  't',  ' ', 16, 0,
            0,   0,   1,   0,   1,  0, 0x44, 0xac, 0,    0,    0x88, 0x58, 0x01, 0,    2,    0,   16, 0,
            'd', 'a', 't', 'a', 8,  0, 0,    0,    0x00, 0x40, 0x00, 0xc0, 0x00, 0x20, 0x00, 0x00};
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file), sizeof file);
    }
    ~WavServerTest() override { std::filesystem::remove(path); }
    std::filesystem::path path;
};

TEST_F(WavServerTest, PlaysTheFileInALoopToAClientAtItsRate) {
    start({"--wav", path.string(), "--block", "3"});
    EXPECT_EQ(ask(TestEditor::connectRequest("probe", 44100.0f, 2)), TestEditor::connectOkReply(3));
    const auto audio = ask(TestEditor::audioRequest(2, 0.0));
    ASSERT_TRUE(audio);
    ASSERT_EQ(audio->size(), 5u);
    // The file's four samples are 0.5, -0.5, 0.25 and 0. Blocks of 3 take samples 0 to 2, then 3,
    // 0 and 1, so the loop point falls inside the second block. Frame 1 is the left channel of the
    // first block and frame 4 the right of the second; the mono file feeds both.
    EXPECT_EQ(samples((*audio)[1]), (std::vector<float>{0.5f, -0.5f, 0.25f}));
    EXPECT_EQ(samples((*audio)[4]), (std::vector<float>{0.0f, 0.5f, -0.5f}));
}

TEST_F(WavServerTest, ToldBusyAtAnotherRate) {
    start({"--wav", path.string()});
    // The server does not convert between rates: it refuses the client and names both.
    EXPECT_EQ(ask(TestEditor::connectRequest("probe", 48000.0f, 2)),
              TestEditor::connectBusyReply("the WAV file is 44100 Hz; the client runs at 48000 Hz"));
}

} // namespace
