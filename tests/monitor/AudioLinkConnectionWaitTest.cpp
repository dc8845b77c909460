#include "AudioLinkFixture.h"

#include "monitor/AudioLinkThread.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zmq.h>

// Named, not anonymous: the test sources share unity batches.
namespace AudioLinkConnectionWaitTesting {

using Corvel::DriverBridge::ZMQ::AudioLinkThread;

// A loopback TCP endpoint nobody listens on: the kernel picks a free port,
// which is closed again before the sink connects, so the sink's attempts are
// refused until a test binds an editor there.
std::string refusedEndpoint() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0)
        return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::string endpoint;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        endpoint = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    close(probe);
    return endpoint;
}

// The sink against an editor that is not running yet, over TCP (the inproc
// transport of the other link tests connects at once and never refuses).
// ZeroMQ's own attempts run on the real clock, so an editor that starts is
// waited for as an event, with a bound a slow machine meets.
class AudioLinkConnectionWaitTest : public AudioLinkTest {
protected:
    void SetUp() override {
        endpoint = refusedEndpoint();
        ASSERT_FALSE(endpoint.empty()) << "no free loopback port";
        sink = makeSink(kThresholds48k, kRate, 1, "Test Host", String(endpoint.c_str()));
    }

    // The editor starts on the sink's endpoint.
    void startEditor() { editor = std::make_unique<TestEditor::ScriptedPeer>(context->handle(), endpoint); }

    bool sinkCanSend() const {
        zmq_pollitem_t item{sink->socket(), 0, ZMQ_POLLOUT, 0};
        return zmq_poll(&item, 1, kConnectGuardMilliseconds) == 1;
    }

    // The editor's reply travels over TCP: it is there to pump only once the
    // socket has it.
    bool sinkHasReply() const {
        zmq_pollitem_t item{sink->socket(), 0, ZMQ_POLLIN, 0};
        return zmq_poll(&item, 1, kConnectGuardMilliseconds) == 1;
    }

    // The editor's first attempt comes at most 0.5 s after the sink's last,
    // whose intervals have not grown far in a test this short.
    static constexpr int kConnectGuardMilliseconds = 10'000;

    std::string endpoint;
    std::unique_ptr<Sink> sink;
    std::unique_ptr<TestEditor::ScriptedPeer> editor;
};

// No editor: the request waits for a connection on the one socket, with no
// time-out to wake for, however long that takes; an editor that starts then
// gets it on that socket, and the reply time-out runs from its sending.
TEST_F(AudioLinkConnectionWaitTest, WithoutTheEditorTheRequestWaitsOnItsSocketUntilOneStarts) {
    sink->connect();
    EXPECT_EQ(sink->state(), Sink::Connecting);
    void* const socket = sink->socket();
    ASSERT_NE(socket, nullptr);
    EXPECT_TRUE(sink->awaitsConnection());
    EXPECT_FALSE(sink->timeoutAt().valid) << "nothing is in flight to time out";

    for (const double later : {4.5, 60.0, 3600.0}) {
        clock.setSeconds(kStartSeconds + later);
        sink->pump();
        EXPECT_EQ(sink->state(), Sink::Connecting);
        EXPECT_EQ(sink->socket(), socket) << "a new socket " << later << " s on";
        EXPECT_TRUE(sink->awaitsConnection());
    }

    startEditor();
    ASSERT_TRUE(sinkCanSend()) << "ZeroMQ never connected to the editor that started";
    clock.setSeconds(kStartSeconds + 4000.0);
    sink->pump();
    EXPECT_FALSE(sink->awaitsConnection());
    EXPECT_EQ(sink->socket(), socket);
    const auto request = editor->receive(kGuardMilliseconds);
    ASSERT_TRUE(request.has_value()) << "the waiting request never reached the editor";
    ASSERT_EQ(request->frames.size(), 2u);
    EXPECT_EQ(request->frames[0], "CONNECT_REQUEST");
    ASSERT_TRUE(sink->timeoutAt().valid);
    EXPECT_DOUBLE_EQ(sink->timeoutAt().value, kStartSeconds + 4000.0 + 4.0);

    editor->reply(*request, TestEditor::connectOkReply(512));
    ASSERT_TRUE(sinkHasReply()) << "the editor's CONNECT_OK never reached the sink's socket";
    sink->pump();
    EXPECT_EQ(sink->state(), Sink::AwaitingAudio);
    const auto audio = editor->receive(kGuardMilliseconds);
    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(audio->frames.at(0), "SINK_REQUEST_AUDIO");
}

// The link thread sleeps without a time limit while the request waits, and
// the connection itself wakes it to send the request.
TEST_F(AudioLinkConnectionWaitTest, LinkThreadSleepsUntilTheConnectionLetsTheRequestGo) {
    sink->connect();
    ASSERT_TRUE(sink->awaitsConnection());
    AudioLinkThread link(*sink);
    ASSERT_TRUE(link.waitForWait([](std::int64_t ms) { return ms == AudioLinkThread::kUnbounded; },
                                 std::chrono::milliseconds(kGuardMilliseconds)))
        << "last wait " << link.lastWaitMilliseconds() << " ms";

    startEditor();
    const auto request = editor->receive(kConnectGuardMilliseconds);
    ASSERT_TRUE(request.has_value()) << "the thread never sent the request once connected";
    EXPECT_EQ(request->frames.at(0), "CONNECT_REQUEST");
    EXPECT_EQ(link.wokenTurns(), 0u) << "nobody woke the thread";
}

} // namespace AudioLinkConnectionWaitTesting
