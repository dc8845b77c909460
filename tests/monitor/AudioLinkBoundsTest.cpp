#include "AudioLinkFixture.h"
#include "MonitorElementTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/SyscallCounter.h"
#include "support/TempFolder.h"

#include <zmq.h>

#include <chrono>
#include <fstream>
#include <string>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// What an editor's reply may make the plug-in take in is bounded as a whole,
// not only frame by frame: a reply is read up to the first frame it may not
// have, and the socket goes with the rest.

namespace {

using Corvel::DriverBridge::ZMQ::ZMQAudioSink;

struct BoundCase {
    std::string name;
    TestEditor::Message reply;
    // The state the reply leads to; Connecting means a new socket after the
    // time-out.
    std::int32_t state;
};

std::ostream& operator<<(std::ostream& out, const BoundCase& c) {
    return out << c.name;
}

TestEditor::Message withTrailing(TestEditor::Message reply, int frames, std::size_t bytesEach) {
    for (int i = 0; i < frames; ++i)
        reply.push_back(std::string(bytesEach, 't'));
    return reply;
}

std::vector<BoundCase> connectReplyBounds() {
    const auto busy = TestEditor::connectBusyReply("busy");
    const auto ok = TestEditor::connectOkReply(512);
    constexpr auto frames = ZMQAudioSink::kMaxTrailingFrames;
    constexpr auto bytes = static_cast<std::size_t>(ZMQAudioSink::kMaxTrailingBytes);
    return {
        {"busy-with-the-most-trailing-frames", withTrailing(busy, frames, 8), ZMQAudioSink::Busy},
        {"busy-with-one-trailing-frame-too-many", withTrailing(busy, frames + 1, 8),
         ZMQAudioSink::Connecting},
        {"ok-with-the-most-trailing-bytes", withTrailing(ok, 2, bytes / 2), ZMQAudioSink::AwaitingAudio},
        {"ok-with-one-trailing-byte-too-many", withTrailing(withTrailing(ok, 2, bytes / 2), 1, 1),
         ZMQAudioSink::Connecting},
        {"busy-with-a-64-KiB-trailing-frame", withTrailing(busy, 1, 64 * 1024), ZMQAudioSink::Connecting},
    };
}

class ConnectReplyBound : public AudioLinkTest, public testing::WithParamInterface<BoundCase> {};

TEST_P(ConnectReplyBound, TrailingFramesBeyondTheAllowanceCostTheSocket) {
    auto sink = makeSink();
    sink->connect();
    const Request first = expectRequest("CONNECT_REQUEST");
    peer.reply(first, GetParam().reply);
    sink->pump();
    EXPECT_EQ(sink->state(), GetParam().state);
    if (GetParam().state == ZMQAudioSink::Connecting)
        expectConnectOnlyAfterTheTimeOut(*sink, first);
}

INSTANTIATE_TEST_SUITE_P(AudioLink, ConnectReplyBound, testing::ValuesIn(connectReplyBounds()),
                         [](const auto& info) {
                             std::string name;
                             for (const char c : info.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The fixture's rings hold 48,000 frames: a reply may carry four times that,
// 375 groups of 512. What does not fit is dropped, as always; one group more
// than the allowance drops the socket (a new one after the time-out), and the
// groups kept stay.
TEST_F(AudioLinkTest, AudioReplyIsReadUpToFourRingsWorthAndNoFurther) {
    const std::uint32_t allowed = 4 * 48000 / 512;
    for (const std::uint32_t groups : {allowed, allowed + 1}) {
        SCOPED_TRACE(groups);
        nextFrame = 0;
        clock.setSeconds(kStartSeconds);
        auto sink = makeSink();
        const Request request = connectSink(*sink, 512);
        peer.reply(request, audioReply(512, groups));
        sink->pump();
        EXPECT_EQ(sink->bufferedFrames(), 48000u / 512u * 512u);
        if (groups == allowed) {
            EXPECT_EQ(sink->state(), ZMQAudioSink::Connected);
            EXPECT_TRUE(noRequestWaiting());
        } else {
            expectConnectOnlyAfterTheTimeOut(*sink, request);
        }
        sink.reset();
        while (peer.receive(0)) {
        }
    }
}

// The editor of the report: it answers the connect request with
// "CONNECT_BUSY" and 64 frames of 4 MiB, sent from one buffer so that the
// test itself holds 4 MiB. ZeroMQ refuses the first frame larger than a ring
// before taking it in, the connection drops, and the link asks again after
// the time-out. Meanwhile the audio thread's blocks make no system call and
// no heap call, and the process never holds the reply.
class HugeReplyTest : public AudioLinkTest {
protected:
    static constexpr std::size_t kHugeFrame = std::size_t{4} << 20;
    static constexpr int kHugeFrames = 64;

    HugeReplyTest()
        : m_huge(kHugeFrame, '\x7f') {
        zmq_socket_monitor(m_router.socket(), "inproc://huge-reply-monitor", ZMQ_EVENT_DISCONNECTED);
        m_monitor = zmq_socket(context->handle(), ZMQ_PAIR);
        const int linger = 0;
        zmq_setsockopt(m_monitor, ZMQ_LINGER, &linger, sizeof linger);
        zmq_connect(m_monitor, "inproc://huge-reply-monitor");
    }
    ~HugeReplyTest() override { zmq_close(m_monitor); }

    // The next request's routing id and command word, waiting at most the guard.
    std::optional<std::pair<std::string, std::string>> receiveRequest() {
        auto request = m_router.receive(kGuardMilliseconds);
        if (!request || request->frames.empty())
            return std::nullopt;
        return std::make_pair(request->client, request->frames[0]);
    }

    void sendHugeBusyReply(const std::string& client) {
        const std::string payload = TestEditor::connectBusyReply("busy").at(1);
        void* router = m_router.socket();
        zmq_send(router, client.data(), client.size(), ZMQ_SNDMORE);
        zmq_send(router, "", 0, ZMQ_SNDMORE);
        zmq_send(router, "CONNECT_BUSY", 12, ZMQ_SNDMORE);
        zmq_send(router, payload.data(), payload.size(), ZMQ_SNDMORE);
        for (int i = 0; i < kHugeFrames; ++i) {
            zmq_msg_t frame;
            // Zero-copy: every frame is the one buffer, which outlives the socket.
            zmq_msg_init_data(&frame, m_huge.data(), m_huge.size(), nullptr, nullptr);
            if (zmq_msg_send(&frame, router, i + 1 < kHugeFrames ? ZMQ_SNDMORE : 0) < 0)
                zmq_msg_close(&frame);
        }
    }

    bool waitForDisconnect() {
        zmq_pollitem_t item{m_monitor, 0, ZMQ_POLLIN, 0};
        return zmq_poll(&item, 1, 30'000) > 0;
    }

    static std::uint64_t peakResidentKiB() {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0)
                return std::stoull(line.substr(6));
        return 0;
    }
    static bool resetPeakResident() {
        return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5");
    }

    // On the fixture's context, which outlives it.
    TestEditor::ScriptedPeer m_router{context->handle(), "tcp://127.0.0.1:*"};
    void* m_monitor = nullptr;
    std::string m_huge;
    DSPTest::FakeElementHost host;
};

TEST_F(HugeReplyTest, EditorAnsweringWithHugeFramesCostsNeitherMemoryNorTheAudioThread) {
    MonitorTest::TestMonitorElement element(&host, kRate, 1, m_router.endpoint());
    element.start();
    const auto connect = receiveRequest();
    ASSERT_TRUE(connect.has_value());
    EXPECT_EQ(connect->second, "CONNECT_REQUEST");

    const bool peakKnown = resetPeakResident();
    const std::uint64_t before = peakResidentKiB();
    std::atomic<bool> stop{false};
    std::uint64_t heapCalls = 0;
    // Under AddressSanitizer the runtime itself probes memory through a pipe
    // (pipe2, write, close) while the reply's frames are freed on other
    // threads; the plain build counts this thread's system calls.
#if defined(__SANITIZE_ADDRESS__)
    const bool syscallsCounted = false;
#else
    const bool syscallsCounted = SyscallCountingThread::unavailableReason().empty();
#endif
    auto playBlocks = [&](SyscallCountingThread* counter) {
        MonitorTest::HostBlock block(2, 512);
        // The host's first block after a pause wakes the link thread (one
        // write); the steady blocks after it are what is counted.
        block.process(element);
        while (!stop.load()) {
            AllocationCounter::start();
            if (counter)
                counter->startCounting();
            block.process(element);
            if (counter)
                counter->stopCounting();
            heapCalls += AllocationCounter::stop();
            std::this_thread::yield();
        }
    };
    std::optional<SyscallCountingThread> counted;
    std::thread uncounted;
    if (syscallsCounted)
        counted.emplace([&](SyscallCountingThread& counter) { playBlocks(&counter); });
    else
        uncounted = std::thread([&] { playBlocks(nullptr); });

    sendHugeBusyReply(connect->first);
    const bool dropped = waitForDisconnect();
    stop.store(true);
    if (counted) {
        ASSERT_TRUE(counted->join());
    } else {
        uncounted.join();
    }

    EXPECT_TRUE(dropped) << "the plug-in's end never dropped the connection";
    EXPECT_EQ(element.GetSink()->state(), ZMQAudioSink::Connecting) << "the reply was never taken in";
    if (peakKnown) {
        EXPECT_LT(peakResidentKiB() - std::min(before, peakResidentKiB()), 32u * 1024u)
            << "the process held the reply's " << (kHugeFrames * kHugeFrame >> 20) << " MiB";
    }
    if (counted) {
        std::ostringstream numbers;
        for (const long number : counted->calls())
            numbers << ' ' << number;
        EXPECT_EQ(counted->count(), 0u) << "system calls on the audio thread, by number:" << numbers.str();
    }
    if (AllocationCounter::available()) {
        EXPECT_EQ(heapCalls, 0u);
    }

    // The link asks again on a new socket once the time-out has passed.
    clock.setSeconds(kStartSeconds + 4.5);
    // The link thread sleeps until its deadline on the clock it read last: a
    // turn shows it the moved clock.
    const auto* link = element.GetLink();
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(link->waitForTurns(link->turns() + 1, std::chrono::milliseconds(kGuardMilliseconds)));
    const auto again = receiveRequest();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->second, "CONNECT_REQUEST");
}

} // namespace

namespace {

// The child's part of the test below: uses up every descriptor but left, makes
// a context and a sink and connects, then frees the descriptors. Answers 0
// when the sink was refused with an exception or has a socket by the pump
// after the time-out, 2 when it has none.
int connectShortOfDescriptors(int left, FakePerformanceCounter& clock, double startSeconds) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // A low limit keeps the filling short.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
    setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> fillers;
    fillers.reserve(256);
    for (int fd = eventfd(0, EFD_CLOEXEC); fd >= 0; fd = eventfd(0, EFD_CLOEXEC))
        fillers.push_back(fd);
    for (int i = 0; i < left && !fillers.empty(); ++i) {
        close(fillers.back());
        fillers.pop_back();
    }
    std::unique_ptr<ZMQAudioSink> sink;
    try {
        sink = std::make_unique<ZMQAudioSink>(std::make_shared<Corvel::DriverBridge::ZMQ::ZMQContext>(),
                                              "tcp://127.0.0.1:1", "Test Host", 48000.0f, 1,
                                              Corvel::DriverBridge::ZMQ::audioThresholds(48000.0f), 512);
    } catch (...) {
        return 0;
    }
    sink->connect();
    for (const int fd : fillers)
        close(fd);
    if (!sink->socket()) {
        clock.setSeconds(startSeconds + 4.1);
        sink->pump();
    }
    return sink->socket() ? 0 : 2;
}

} // namespace

// The child of the test below, a fresh start of this program (a forked one
// would inherit the locks its parent's threads held, which a sanitizer's
// allocator does not let go): it becomes a user of its own (the thread limit
// counts a user's threads across the system), with room for room more
// threads than it has, makes a context and a sink and connects, then lifts
// the limit and connects again. Answers 0 when the sink has a socket only
// then, 1 when it had one at once, 2 when it has none, kUnlimited when the
// system would not limit it.
constexpr const char* kThreadsChildFlag = "--kv-audio-link-threads-child=";
constexpr int kUnlimited = 77;

int connectShortOfThreads(int room) {
    // A user nobody else is: the child alone counts against its limit.
    const uid_t user = 2'000'000'000u + static_cast<uid_t>(getpid());
    if (setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0)
        return kUnlimited;
    rlimit limit{};
    getrlimit(RLIMIT_NPROC, &limit);
    const rlim_t unlimited = limit.rlim_max;
    // The threads the child has already (a sanitizer's own among them).
    rlim_t threads = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            threads = std::stoul(line.substr(8));
    limit.rlim_cur = threads + static_cast<rlim_t>(room);
    if (threads == 0 || setrlimit(RLIMIT_NPROC, &limit) != 0)
        return kUnlimited;
    auto sink = std::make_unique<ZMQAudioSink>(std::make_shared<Corvel::DriverBridge::ZMQ::ZMQContext>(),
                                               "tcp://127.0.0.1:1", "Test Host", 48000.0f, 1,
                                               Corvel::DriverBridge::ZMQ::audioThresholds(48000.0f), 512);
    sink->connect();
    const bool atOnce = sink->socket() != nullptr;
    limit.rlim_cur = unlimited;
    setrlimit(RLIMIT_NPROC, &limit);
    if (!atOnce)
        sink->connect();
    return sink->socket() ? (atOnce ? 1 : 0) : 2;
}

const bool g_threadsChildDone = [] {
    if (const std::optional<std::string> room = childArgument(kThreadsChildFlag))
        _exit(connectShortOfThreads(std::stoi(*room)));
    return false;
}();

// A host that may start few more threads (a user's thread limit, a
// container's): ZeroMQ starts a context's threads with its first socket and
// aborts the process when the system refuses one. The sink makes that socket
// only when those threads and one more could be started, and otherwise
// later. Each case runs in a child process as a user of its own, which only
// root can make.
TEST(AudioLinkThreads, FirstSocketShortOfThreadsIsPutOffAndNeverAbortsTheHost) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can run the child as a user of its own";
    const TestSupport::TempFolder folder("kv-audio-link-threads");
    const std::string out = (folder.path() / "child.out").string();
    const std::string err = (folder.path() / "child.err").string();
    for (int room = 0; room <= 4; ++room) {
        SCOPED_TRACE(testing::Message() << "room for " << room << " more threads");
        ChildProcess child({"/proc/self/exe", kThreadsChildFlag + std::to_string(room)}, out, err);
        const std::optional<int> status = child.waitFor(std::chrono::seconds(60));
        ASSERT_TRUE(status.has_value()) << "the child did not end within 60 s";
        ASSERT_LT(*status, 128) << "the child ended by signal " << *status - 128 << ": "
                                << TestSupport::readFileText(err);
        if (*status == kUnlimited)
            GTEST_SKIP() << "the system does not limit the child's threads";
        EXPECT_LE(*status, 1) << "no socket once threads were free again";
#ifndef __SANITIZE_THREAD__
        // ThreadSanitizer starts a thread of its own with the first thread
        // start, after the child counted its threads.
        const bool roomForAll = room >= Corvel::DriverBridge::ZMQ::ZMQContext::kFirstSocketThreads;
        EXPECT_EQ(*status == 1, roomForAll)
            << "a socket at once exactly when ZeroMQ's threads and one more have room";
#endif
    }
}

// A host short of descriptors: ZeroMQ starts a context's threads with its
// first socket and aborts the process when the system refuses one of their
// descriptors. The sink makes that socket only with descriptors to spare and
// otherwise tries again after the time-out. Each case runs in a child process
// that uses up its own descriptors; the suite's stay untouched.
TEST_F(AudioLinkTest, FirstSocketShortOfDescriptorsIsPutOffAndNeverAbortsTheHost) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers' runtimes open files of their own (the process's maps,
    // to tell an object's type): in a child without descriptors they report
    // faults that are not there. The plain build runs this case.
    GTEST_SKIP() << "the sanitizers need descriptors of their own";
#endif
    for (int left = 0; left <= 9; ++left) {
        SCOPED_TRACE(testing::Message() << left << " descriptors left");
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0)
            _exit(connectShortOfDescriptors(left, clock, kStartSeconds));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "no socket once descriptors were free again";
    }
}
