#include "AudioLinkFixture.h"

#include "monitor/AudioLinkThread.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zmq.h>

// Named, not anonymous: the test sources share unity batches.
namespace AudioLinkConnectionWaitTesting {

using Corvel::DriverBridge::ZMQ::AudioLinkSchedule;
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

// The events a socket's monitor reports, read on a socket of the same
// context; made before the events it is to see.
class SocketEvents {
public:
    SocketEvents(void* context, void* socket, int events, const std::string& name) {
        const std::string endpoint = "inproc://" + name;
        m_ready = zmq_socket_monitor(socket, endpoint.c_str(), events) == 0;
        m_reader = zmq_socket(context, ZMQ_PAIR);
        const int linger = 0;
        zmq_setsockopt(m_reader, ZMQ_LINGER, &linger, sizeof linger);
        m_ready = m_ready && zmq_connect(m_reader, endpoint.c_str()) == 0;
    }
    ~SocketEvents() { zmq_close(m_reader); }
    SocketEvents(const SocketEvents&) = delete;
    SocketEvents& operator=(const SocketEvents&) = delete;

    // Whether an event came within the guard.
    bool waitForOne(int milliseconds) {
        zmq_pollitem_t item{m_reader, 0, ZMQ_POLLIN, 0};
        return m_ready && zmq_poll(&item, 1, milliseconds) == 1;
    }

private:
    void* m_reader = nullptr;
    bool m_ready = false;
};

// Another program on the editor's endpoint, a plain TCP server: it answers
// one connection with a ZeroMQ greeting and what follows it, and holds the
// connection until the sink closes it. The sink's socket has then handled
// the failure whole: ZeroMQ's I/O thread closes a connection only after it
// has told the socket what follows from it. (A real ZeroMQ socket of another
// type closes its end first, and the sink may hear of it only later, in the
// middle of the next attempt on the same endpoint.)
class ForeignPeer {
public:
    // What a ZeroMQ PUB socket sends after the greeting: its READY, which
    // names its type; the sink's REQ socket fails the handshake.
    static std::string publisherReady() {
        const std::string name = "READY";
        const std::string property = "Socket-Type";
        const std::string type = "PUB";
        std::string body;
        body += static_cast<char>(name.size());
        body += name;
        body += static_cast<char>(property.size());
        body += property;
        body += std::string{'\0', '\0', '\0', static_cast<char>(type.size())};
        body += type;
        return std::string{'\x04', static_cast<char>(body.size())} + body;
    }

    // Bytes no ZeroMQ peer sends.
    static std::string junk() { return std::string(64, '\x5a'); }

    ForeignPeer(const std::string& endpoint, std::string afterGreeting)
        : m_afterGreeting(std::move(afterGreeting)) {
        const auto colon = endpoint.rfind(':');
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(endpoint.substr(colon + 1))));
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int reuse = 1;
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 8) != 0) {
            close(m_listener);
            m_listener = -1;
        }
    }
    ~ForeignPeer() {
        if (m_listener >= 0)
            close(m_listener);
    }
    ForeignPeer(const ForeignPeer&) = delete;
    ForeignPeer& operator=(const ForeignPeer&) = delete;

    // Accepts one connection, sends the greeting and what follows it, and
    // waits until the other end closes it. False when nothing came within
    // the guard.
    bool serveOne() {
        pollfd listening{m_listener, POLLIN, 0};
        if (m_listener < 0 || poll(&listening, 1, 10'000) != 1)
            return false;
        const int connection = accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            return false;
        std::string bytes(64, '\0');
        bytes[0] = '\xff';
        bytes[9] = '\x7f';
        bytes[10] = 3;
        bytes.replace(12, 4, "NULL");
        bytes += m_afterGreeting;
        [[maybe_unused]] const ssize_t sent = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        char scratch[256];
        bool closed = false;
        pollfd reading{connection, POLLIN, 0};
        while (!closed && poll(&reading, 1, 10'000) == 1)
            closed = recv(connection, scratch, sizeof scratch, 0) <= 0;
        close(connection);
        return closed;
    }

private:
    std::string m_afterGreeting;
    int m_listener = -1;
};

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

    // The editor, started, hears the request of the socket the pump at now
    // opened, once ZeroMQ has connected it, and its CONNECT_OK connects.
    void expectConnected(double now) {
        ASSERT_NE(sink->socket(), nullptr) << "no socket after the time-out";
        // The pump's next turn may already have found the connection.
        if (sink->awaitsConnection()) {
            ASSERT_TRUE(sinkCanSend()) << "the new socket never connected to the editor";
            sink->pump();
        }
        EXPECT_FALSE(sink->awaitsConnection());
        const auto request = editor->receive(kGuardMilliseconds);
        ASSERT_TRUE(request.has_value()) << "the waiting request never reached the editor";
        ASSERT_EQ(request->frames.size(), 2u);
        EXPECT_EQ(request->frames[0], "CONNECT_REQUEST");
        ASSERT_TRUE(sink->timeoutAt().valid);
        EXPECT_DOUBLE_EQ(sink->timeoutAt().value, now + 4.0);
        editor->reply(*request, TestEditor::connectOkReply(512));
        ASSERT_TRUE(sinkHasReply()) << "the editor's CONNECT_OK never reached the sink's socket";
        sink->pump();
        EXPECT_EQ(sink->state(), Sink::AwaitingAudio);
    }

    // A new socket's one attempt finds a running editor at once; this only
    // bounds a test that has already failed.
    static constexpr int kConnectGuardMilliseconds = 10'000;

    std::string endpoint;
    std::unique_ptr<Sink> sink;
    std::unique_ptr<TestEditor::ScriptedPeer> editor;
};

// No editor: the request waits for a connection on its socket until the
// time-out, like a request in flight, and the socket, which has sent
// nothing, connects again; an editor that starts meanwhile is found by the
// next attempt and gets the request, whose reply time-out runs from its
// sending.
TEST_F(AudioLinkConnectionWaitTest, WithoutTheEditorTheWaitingRequestTimesOutAndConnectsAgain) {
    sink->connect();
    EXPECT_EQ(sink->state(), Sink::Connecting);
    void* const socket = sink->socket();
    ASSERT_NE(socket, nullptr);
    EXPECT_TRUE(sink->awaitsConnection());
    ASSERT_TRUE(sink->timeoutAt().valid) << "a waiting request must time out";
    EXPECT_DOUBLE_EQ(sink->timeoutAt().value, kStartSeconds + 4.0);

    clock.setSeconds(kStartSeconds + 3.9);
    sink->pump();
    EXPECT_EQ(sink->socket(), socket);
    EXPECT_TRUE(sink->awaitsConnection());

    clock.setSeconds(kStartSeconds + 4.1);
    sink->pump();
    EXPECT_EQ(sink->state(), Sink::Connecting);
    EXPECT_EQ(sink->socket(), socket) << "a socket that sent nothing was replaced rather than connected again";
    EXPECT_TRUE(sink->awaitsConnection());
    ASSERT_TRUE(sink->timeoutAt().valid);
    EXPECT_DOUBLE_EQ(sink->timeoutAt().value, kStartSeconds + 8.1);

    startEditor();
    clock.setSeconds(kStartSeconds + 8.2);
    sink->pump();
    expectConnected(kStartSeconds + 8.2);
}

// The link thread sleeps until the connection lets the request go or the
// time-out comes; the connection itself wakes it to send the request.
TEST_F(AudioLinkConnectionWaitTest, LinkThreadSleepsUntilTheConnectionLetsTheRequestGo) {
    sink->connect();
    ASSERT_TRUE(sink->awaitsConnection());
    AudioLinkThread link(*sink);
    ASSERT_TRUE(link.waitForWait(
        [](std::int64_t ms) {
            return ms > 3900 && ms <= static_cast<std::int64_t>(4000 + 1000 * AudioLinkSchedule::kLateMarginSeconds + 1);
        },
        std::chrono::milliseconds(kGuardMilliseconds)))
        << "last wait " << link.lastWaitMilliseconds() << " ms";

    // The first attempt was refused; the one at the time-out finds the editor.
    startEditor();
    clock.setSeconds(kStartSeconds + 4.1);
    ASSERT_TRUE(link.waitForTurns(link.turns() + 1, std::chrono::milliseconds(kGuardMilliseconds)));
    const auto request = editor->receive(kConnectGuardMilliseconds);
    ASSERT_TRUE(request.has_value()) << "the thread never sent the request once connected";
    EXPECT_EQ(request->frames.at(0), "CONNECT_REQUEST");
}

// Another program holds the editor's port: one that answers as a ZeroMQ
// socket of another type (the handshake fails), or one that sends a greeting
// and then junk. ZeroMQ gives that connection up for good; the link's own
// time-out connects again, and finds the real editor started once the
// program has gone.
TEST_F(AudioLinkConnectionWaitTest, AfterAnotherProgramHeldThePortTheEditorIsFoundWithinOneTimeOut) {
    for (const bool publisher : {true, false}) {
        SCOPED_TRACE(publisher ? "the READY of a PUB socket" : "a greeting, then junk");
        clock.setSeconds(kStartSeconds);
        // A port of its own for each: a closed editor frees its port later.
        editor.reset();
        endpoint = refusedEndpoint();
        sink = makeSink(kThresholds48k, kRate, 1, "Test Host", String(endpoint.c_str()));
        {
            ForeignPeer intruder(endpoint, publisher ? ForeignPeer::publisherReady() : ForeignPeer::junk());
            sink->connect();
            ASSERT_TRUE(intruder.serveOne()) << "the sink never met the other program, or kept its connection";
        }
        EXPECT_TRUE(sink->awaitsConnection());
        sink->pump();

        startEditor();
        clock.setSeconds(kStartSeconds + 4.1);
        sink->pump();
        expectConnected(kStartSeconds + 4.1);
    }
}

// The editor goes (quits, crashes, or its connection breaks) while its reply
// waits in the sink's socket, a reply of more frames than ZeroMQ reads
// between two looks at the socket's command mailbox (100): the news of the
// loss is read there between two of the reply's frames. The reply that had
// come whole is played, and the host goes on.
TEST_F(AudioLinkConnectionWaitTest, EditorThatGoesWhileItsLongReplyIsReadLeavesTheReplyToPlay) {
    startEditor();
    sink->connect();
    expectConnected(kStartSeconds);
    SocketEvents lost(context->handle(), sink->socket(), ZMQ_EVENT_DISCONNECTED, "sink-connection-lost");
    const auto request = editor->receive(kGuardMilliseconds);
    ASSERT_TRUE(request.has_value()) << "no audio request reached the editor";
    ASSERT_EQ(request->frames.at(0), "SINK_REQUEST_AUDIO");
    constexpr std::uint32_t kGroups = 64; // and the word: 129 frames
    editor->reply(*request, audioReply(512, kGroups));
    ASSERT_TRUE(sinkHasReply()) << "the reply never reached the sink's socket";

    editor.reset();
    ASSERT_TRUE(lost.waitForOne(kConnectGuardMilliseconds)) << "the sink's socket kept its connection";
    // ZeroMQ's one I/O thread reported the loss at the start of the turn in
    // which it tells the sink's socket what follows from it; a connection
    // attempt made now is reported once that turn is over.
    const std::unique_ptr<void, int (*)(void*)> attempt(zmq_socket(context->handle(), ZMQ_DEALER), zmq_close);
    ASSERT_TRUE(attempt);
    const int linger = 0;
    zmq_setsockopt(attempt.get(), ZMQ_LINGER, &linger, sizeof linger);
    SocketEvents reported(context->handle(), attempt.get(), ZMQ_EVENT_ALL, "sink-io-thread-turn");
    ASSERT_EQ(zmq_connect(attempt.get(), refusedEndpoint().c_str()), 0);
    ASSERT_TRUE(reported.waitForOne(kConnectGuardMilliseconds)) << "the I/O thread never got to the attempt";

    sink->pump();
    EXPECT_EQ(sink->state(), Sink::Connected);
    const Pulled pulled = pull(*sink, kGroups * 512);
    ASSERT_EQ(pulled.count, kGroups * 512u);
    for (std::uint64_t i = 0; i < pulled.count; ++i)
        ASSERT_EQ(pulled.channels[1][i], counterValue(i, 1)) << "frame " << i;
}

} // namespace AudioLinkConnectionWaitTesting
