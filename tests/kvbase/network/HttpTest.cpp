#include "kvbase/network/Http.h"

#include "support/LoopbackHttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/StuckHttpSession.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <link.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace {

using TestSupport::LoopbackHttpServer;
using TestSupport::ServerBehaviour;

// The clock the time-outs are measured on; it moves only when a test moves it.
struct FakeTicks {
    std::atomic<std::uint32_t> now{0};
    Network::Http::TickSource source() {
        return [this] {
            return now.load();
        };
    }
};

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A proxy from the environment would take the loopback requests elsewhere.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
    }

    // Polls until the request is over. The fake clock stands still, so only
    // the helper's own result can end it; the limit only keeps a broken
    // helper from hanging the run.
    static bool pollUntilOver(Network::Http& http) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!http.poll()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    FakeTicks ticks;
};

struct BodyCase {
    const char* name;
    std::string body;
    std::string sent;

    friend void PrintTo(const BodyCase& c, std::ostream* out) { *out << c.name; }
};

class HttpBodyTest : public HttpTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(HttpBodyTest, PostsFormToTheUrlsHostPortAndPath) {
    LoopbackHttpServer server;
    auto http = std::make_shared<Network::Http>(ticks.source());

    http->post(String(server.url("/collect?z=1")), String(GetParam().body), 5000);

    ASSERT_TRUE(pollUntilOver(*http));
    EXPECT_EQ(http->errorMessage(), "");
    ASSERT_EQ(server.requests().size(), 1u);
    const TestSupport::ReceivedRequest request = server.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/collect?z=1");
    EXPECT_EQ(request.version, "HTTP/1.1");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("User-Agent"), "Quorlan");
    EXPECT_EQ(request.header("Content-Length"), std::to_string(GetParam().sent.size()));
    EXPECT_EQ(request.header("Expect"), std::nullopt);
    EXPECT_EQ(request.body, GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, HttpBodyTest,
    ::testing::Values(BodyCase{"Form", "v=1&tid=UA-0&t=event&ea=open%20editor",
                               "v=1&tid=UA-0&t=event&ea=open%20editor"},
                      BodyCase{"Empty", "", ""},
                      // The body goes out up to its first NUL byte.
                      BodyCase{"CutAtNul", std::string("a=1\0b=2", 7), "a=1"},
                      BodyCase{"Utf8", "q=\xC3\xA9t\xC3\xA9", "q=\xC3\xA9t\xC3\xA9"},
                      // Larger than the size at which a client would wait for "100 Continue".
                      BodyCase{"Long", std::string(70000, 'x'), std::string(70000, 'x')}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

TEST_F(HttpTest, TimesOutOnlyAfterTheTimeOutHasPassedAcrossTheTickWrap) {
    LoopbackHttpServer silent(ServerBehaviour::Silent);
    auto http = std::make_shared<Network::Http>(ticks.source());
    const std::uint32_t start = 0xFFFFF000u;
    ticks.now = start;

    http->post(String(silent.url("/collect")), "v=1", 5000);
    ASSERT_TRUE(silent.waitForRequests(1));

    EXPECT_FALSE(http->poll());
    ticks.now = start + 5000u; // past the wrap of the counter
    EXPECT_FALSE(http->poll());
    EXPECT_EQ(http->errorMessage(), "");
    ticks.now = start + 5001u;
    EXPECT_TRUE(http->poll());
    EXPECT_EQ(http->errorMessage(), "HTTP Timeout");
    // The helper was asked to stop and has closed its connection.
    EXPECT_TRUE(silent.waitForClientCloses(1));
    EXPECT_TRUE(http->poll());

    // The next request starts afresh.
    LoopbackHttpServer answering;
    http->post(String(answering.url("/collect")), "v=2", 5000);
    EXPECT_EQ(http->errorMessage(), "");
    ASSERT_TRUE(pollUntilOver(*http));
    EXPECT_EQ(http->errorMessage(), "");
    ASSERT_EQ(answering.requests().size(), 1u);
    EXPECT_EQ(answering.requests().front().body, "v=2");
}

TEST_F(HttpTest, NegativeTimeOutNeverTimesOutAndDestructionStopsTheHelper) {
    LoopbackHttpServer silent(ServerBehaviour::Silent);
    {
        auto http = std::make_shared<Network::Http>(ticks.source());
        http->post(String(silent.url("/collect")), "v=1", -1);
        ASSERT_TRUE(silent.waitForRequests(1));
        for (std::uint32_t t : {1000u, 60000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            ticks.now = t;
            EXPECT_FALSE(http->poll()) << t;
        }
    }
    EXPECT_TRUE(silent.waitForClientCloses(1));
}

TEST_F(HttpTest, ErrorMessageDoesNotWaitForTheNetwork) {
    LoopbackHttpServer silent(ServerBehaviour::Silent);
    auto http = std::make_shared<Network::Http>(ticks.source());
    http->post(String(silent.url("/collect")), "v=1", -1);
    ASSERT_TRUE(silent.waitForRequests(1));

    // The helper is now waiting for a reply that never comes. Asked from
    // another thread, so that a lock held across the exchange shows as a
    // failure here rather than a hung test (stop() below ends the wait).
    auto message = std::async(std::launch::async, [&] { return http->errorMessage(); });
    const bool answered = message.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(answered) << "errorMessage() waited for the exchange";
    http->stop();
    EXPECT_EQ(message.get(), "");
}

TEST_F(HttpTest, SecondPostWhileRunningThrowsAndLeavesTheFirstRunning) {
    LoopbackHttpServer silent(ServerBehaviour::Silent);
    auto http = std::make_shared<Network::Http>(ticks.source());
    http->post(String(silent.url("/first")), "v=1", -1);

    try {
        http->post(String(silent.url("/second")), "v=2", -1);
        FAIL() << "no exception";
    } catch (const Network::Exception::ConnectionError& error) {
        EXPECT_EQ(error.message(), "Request already pending.");
        EXPECT_GT(error.line(), 0);
        EXPECT_FALSE(error.sourceFile().isEmpty());
    }

    ASSERT_TRUE(silent.waitForRequests(1));
    EXPECT_EQ(silent.requests().front().target, "/first");
    EXPECT_FALSE(http->poll());
    EXPECT_EQ(silent.connections(), 1u);
}

struct FailureCase {
    const char* name;
    ServerBehaviour behaviour;
    // "%s" stands for the loopback server's port.
    std::string url;
    const char* message;

    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class HttpFailureTest : public HttpTest, public ::testing::WithParamInterface<FailureCase> {};

// A request that cannot be made or gets no reply ends with a message on its
// own, without a time-out to end it and never as a success.
TEST_P(HttpFailureTest, EndsWithAMessage) {
    LoopbackHttpServer server(GetParam().behaviour);
    std::string url = GetParam().url;
    if (const auto at = url.find("%s"); at != std::string::npos)
        url.replace(at, 2, std::to_string(server.port()));
    if (const auto at = url.find("%u"); at != std::string::npos)
        url.replace(at, 2, std::to_string(TestSupport::unusedLoopbackPort()));
    auto http = std::make_shared<Network::Http>(ticks.source());

    http->post(String(url), "v=1", -1);

    ASSERT_TRUE(pollUntilOver(*http));
    EXPECT_EQ(http->errorMessage(), GetParam().message);
    EXPECT_TRUE(server.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, HttpFailureTest,
    ::testing::Values(FailureCase{"NothingListens", ServerBehaviour::Answer, "http://127.0.0.1:%u/collect",
                                  "Unable to query size information."},
                      FailureCase{"OtherScheme", ServerBehaviour::Answer, "ftp://127.0.0.1:%s/collect",
                                  "Unable to open request."},
                      FailureCase{"FileScheme", ServerBehaviour::Answer, "file:///etc/hostname",
                                  "Unable to open request."},
                      FailureCase{"PortOutOfRange", ServerBehaviour::Answer, "http://127.0.0.1:70000/collect",
                                  "Unable to open request."},
                      FailureCase{"LineBreakInUrl", ServerBehaviour::Answer,
                                  "http://127.0.0.1:%s/collect\r\nX-Injected: 1", "Unable to open request."}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(HttpTest, HttpsToAPlainServerSendsATlsHandshakeToTheUrlsPort) {
    LoopbackHttpServer server;
    auto http = std::make_shared<Network::Http>(ticks.source());
    http->post(String(server.url("/collect", "https")), "v=1", -1);
    ASSERT_TRUE(pollUntilOver(*http));
    EXPECT_EQ(http->errorMessage(), "Unable to query size information.");
    EXPECT_TRUE(server.sawTlsHandshake());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpTest, AServerThatHangsUpIsAFailure) {
    LoopbackHttpServer server(ServerBehaviour::HangUp);
    auto http = std::make_shared<Network::Http>(ticks.source());
    http->post(String(server.url("/collect")), "v=1", -1);
    ASSERT_TRUE(pollUntilOver(*http));
    EXPECT_EQ(http->errorMessage(), "Unable to query size information.");
    EXPECT_EQ(server.requests().size(), 1u);
}

// A request held in a name lookup that never answers (the system resolver
// does not hear the cancel): neither the client's reuse after the time-out
// nor its destruction waits for it. Each request ends on its own once the
// lookup gives up, and lets go of its session then.
TEST_F(HttpTest, NeitherReuseNorDestructionWaitsForANameLookup) {
    auto lookup = std::make_shared<TestSupport::StuckLookup>();
    bool reuseWaited = false;
    bool destructionWaited = false;
    {
        TestSupport::StuckLookup::Deadline deadline(lookup, std::chrono::seconds(20));
        auto http = std::make_shared<Network::Http>(ticks.source(), lookup->sessionMaker());
        http->post("https://collector.example/collect", "v=1", 5000);
        ASSERT_TRUE(lookup->waitForExchanges(1)) << "the first request never began its exchange";

        ticks.now = 5001;
        EXPECT_TRUE(http->poll());
        EXPECT_EQ(http->errorMessage(), "HTTP Timeout");
        http->post("https://collector.example/collect", "v=2", 5000);
        reuseWaited = lookup->released();
        ASSERT_TRUE(lookup->waitForExchanges(2)) << "the second request never began its exchange";
        EXPECT_EQ(http->errorMessage(), "");
        EXPECT_FALSE(http->poll());

        http.reset();
        destructionWaited = lookup->released();
    }
    EXPECT_FALSE(reuseWaited) << "the reuse after the time-out waited for the name lookup";
    EXPECT_FALSE(destructionWaited) << "the destruction waited for the name lookup";
    EXPECT_EQ(lookup->sessionsMade(), 2);
    EXPECT_TRUE(lookup->waitForSessionsGone()) << "a request kept its session after its lookup ended";
}

// Whether a thread named as the helpers are is left in this process.
bool aHelperThreadIsLeft() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (std::string(Network::HttpHelper::threadName).rfind(name, 0) == 0)
            return true;
    }
    return false;
}

// Registered before the request starts, so it runs after the handlers and
// static destructors that come later: by then no helper may run any more, and
// one that does gets the time to reach what the exit has already destroyed.
void failWhenAHelperOutlivesTheExit() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (aHelperThreadIsLeft()) {
        if (std::chrono::steady_clock::now() > giveUp)
            std::_Exit(3);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Whether the system's HTTP library is mapped into this process.
bool httpLibraryLoaded() {
    return dl_iterate_phdr(
               [](dl_phdr_info* module, std::size_t, void*) {
                   return module->dlpi_name && std::strstr(module->dlpi_name, "libcurl") ? 1 : 0;
               },
               nullptr) != 0;
}

// The children of these tests are judged by how they end. A client that the
// exit never destroys never joins its helper (ThreadSanitizer would call
// that a leaked thread), and a helper stopped by the exit may leave the TLS
// library's state for its thread behind (LeakSanitizer would report it):
// neither is reported in the children.
class HttpExitTest : public HttpTest {
protected:
    void SetUp() override {
        HttpTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

    static std::string withOption(const char* name, const char* option) {
        const char* options = std::getenv(name);
        return std::string(options ? options : "") + ":" + option;
    }

    const std::string m_threadOptions = withOption("TSAN_OPTIONS", "report_thread_leaks=0");
    const std::string m_addressOptions = withOption("ASAN_OPTIONS", "detect_leaks=0");
    const ScopedEnvironment m_childEnvironment{
        {{"TSAN_OPTIONS", m_threadOptions.c_str()}, {"ASAN_OPTIONS", m_addressOptions.c_str()}}};
};

// The process ends while a request waits on the network, whether its client
// still holds it or has let it go, and at once after its first request: the
// request stops before the statics it uses are destroyed, and before the TLS
// library's own exit handler runs, so the end is clean (a crash here took
// whole test programs down at their exit, and a host that made an instance
// and quit one run in seven). The HTTP library is ready when the first post
// returns, so that its exit handler is registered before the helpers' own.
TEST_F(HttpExitTest, TheProcessEndsCleanlyWhileARequestStillRuns) {
    struct Case {
        const char* name;
        bool serverSawTheRequest;
        bool clientLetGo;
    };
    for (const Case& exit : {Case{"the client still holds the request", true, false},
                             Case{"the client let go of the request", true, true},
                             Case{"at once after the process's first request", false, false}}) {
        SCOPED_TRACE(exit.name);
        EXPECT_EXIT(
            {
                std::atexit(&failWhenAHelperOutlivesTheExit);
                LoopbackHttpServer silent(ServerBehaviour::Silent);
                auto http = std::make_shared<Network::Http>(ticks.source());
                http->post(String(silent.url("/collect")), "v=1", -1);
                if (!httpLibraryLoaded())
                    std::_Exit(5);
                if (exit.serverSawTheRequest && !silent.waitForRequests(1))
                    std::_Exit(4);
                if (exit.clientLetGo)
                    http.reset();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// A child forked while the parent's helpers run, or after one ended before
// it was joined, starts with none of them: their handles mean nothing there.
// Its own request starts, and its exit neither waits for the parent's
// helpers nor touches their handles.
TEST_F(HttpExitTest, AForkedChildStartsWithoutTheParentsHelpers) {
    for (const ServerBehaviour parentsRequest : {ServerBehaviour::Silent, ServerBehaviour::Answer}) {
        SCOPED_TRACE(parentsRequest == ServerBehaviour::Silent ? "the parent's request runs"
                                                               : "the parent's request is over");
        EXPECT_EXIT(
            {
                LoopbackHttpServer server(parentsRequest);
                auto http = std::make_shared<Network::Http>(ticks.source());
                http->post(String(server.url("/collect")), "v=1", -1);
                if (!server.waitForRequests(1) ||
                    (parentsRequest == ServerBehaviour::Answer && !pollUntilOver(*http)))
                    std::_Exit(4);
                const pid_t child = ::fork();
                if (child == 0) {
                    auto own = std::make_shared<Network::Http>(ticks.source());
                    own->post(String(server.url("/collect")), "v=2", -1);
                    std::exit(own->errorMessage().isEmpty() ? 0 : 8);
                }
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                int status = 0;
                while (::waitpid(child, &status, WNOHANG) != child) {
                    if (std::chrono::steady_clock::now() > giveUp) {
                        ::kill(child, SIGKILL);
                        std::_Exit(6);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// The sockets of the process's table that a program started now would
// inherit (not close-on-exec) and that a request could have made: local ones
// (the HTTP library's wake-up and resolver pairs) and connections to port.
std::set<std::string> inheritableRequestSockets(unsigned short port) {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode) || (::fcntl(fd, F_GETFD) & FD_CLOEXEC))
            continue;
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        int domain = 0;
        socklen_t domainLength = sizeof domain;
        ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &domainLength);
        if (domain == AF_UNIX)
            found.insert("local socket " + std::to_string(status.st_ino));
        else if (domain == AF_INET && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
                 ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port) == port)
            found.insert("connection " + std::to_string(status.st_ino));
    }
    return found;
}

// What the HTTP library opens for a request, which it does not make
// close-on-exec, never reaches a program the process starts meanwhile.
TEST_F(HttpTest, NoSocketOfARequestIsLeftToAProgramTheProcessStarts) {
    LoopbackHttpServer silent(ServerBehaviour::Silent);
    const std::set<std::string> before = inheritableRequestSockets(silent.port());
    auto http = std::make_shared<Network::Http>(ticks.source());
    http->post(String(silent.url("/collect")), "v=1", -1);
    ASSERT_TRUE(silent.waitForRequests(1));

    std::set<std::string> added;
    for (const std::string& socket : inheritableRequestSockets(silent.port())) {
        if (!before.count(socket))
            added.insert(socket);
    }
    EXPECT_TRUE(added.empty()) << "inheritable: " << ::testing::PrintToString(added);
}

// A session that answers at once, noting how much of the reply's body the
// request asked for.
class ReplyLimitSession final : public Platform::HttpSession {
public:
    explicit ReplyLimitSession(std::shared_ptr<std::atomic<std::size_t>> asked)
        : m_asked(std::move(asked)) {}

    Response post(const Request& request, const CancelQuery&) override {
        m_asked->store(request.maxResponseBytes);
        Response response;
        response.outcome = Outcome::Completed;
        response.statusCode = 200;
        return response;
    }

private:
    std::shared_ptr<std::atomic<std::size_t>> m_asked;
};

// Nobody reads a reply's body: a request asks for none of it, so that a
// client keeps no reply for the rest of its life (instances that each keep a
// client held a megabyte apiece against a server with large replies).
TEST_F(HttpTest, AsksForNoneOfTheRepliesBody) {
    auto asked = std::make_shared<std::atomic<std::size_t>>(~std::size_t{0});
    auto http = std::make_shared<Network::Http>(
        ticks.source(), [asked](const std::string&) { return std::make_unique<ReplyLimitSession>(asked); });
    http->post("https://collector.example/collect", "v=1", -1);
    ASSERT_TRUE(pollUntilOver(*http));
    EXPECT_EQ(http->errorMessage(), "");
    EXPECT_EQ(asked->load(), 0u);
}

TEST_F(HttpTest, StopWithoutARequestDoesNothing) {
    Network::Http http(ticks.source());
    http.stop();
    EXPECT_FALSE(http.poll());
    EXPECT_TRUE(http.errorMessage().isNull());
}

} // namespace
