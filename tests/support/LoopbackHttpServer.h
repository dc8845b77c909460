/*
 * Serves each accepted connection through a chain of asynchronous reads on the server's own
 * thread, collecting bytes until a whole request has been parsed. The request is recorded under a
 * mutex, and the configured behaviour then decides between a reply, further reading and a close.
 * The test thread sees the records and counters through the same mutex, and its waits sleep on a
 * condition variable that every change notifies. A policy type supplies the stream and its
 * handshake, so the same request handling can run over plain TCP or another transport.
 */
#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 with an ephemeral port, for tests of the
// HTTP client. It records every request it receives in full (request line,
// header lines, body) and then answers, stays silent, or hangs up, as told.
// It runs its own thread; the test thread asks it questions and waits for
// what it has seen.

// Boost 1.74's asio uses std::exchange without including <utility> itself.
#include <utility>

#include <boost/asio.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace TestSupport {

struct ReceivedRequest {
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header with that name (any case), if any.
    std::optional<std::string> header(std::string_view name) const {
        for (const auto& [key, value] : headers) {
            if (equalsIgnoringCase(key, name))
                return value;
        }
        return std::nullopt;
    }

    // The sizes are compared first because std::equal takes its length from the first range alone
    // and would run past a shorter second one.
    static bool equalsIgnoringCase(std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   // tolower is undefined for negative values other than EOF, hence the casts.
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    }
};

enum class ServerBehaviour {
    Answer, // sends the configured reply once the whole request is in
    Silent, // reads the request and never answers
    HangUp  // closes the connection once the whole request is in
};

struct ServerReply {
    int status = 200;
    std::string body = "ok";
};

// How the server's connections talk: plain TCP here; a TLS policy lives with
// the tests that need it.
struct PlainTcpPolicy {
    using Stream = boost::asio::ip::tcp::socket;
    // Has onRead look at a connection's first byte for the start of a TLS handshake record.
    static constexpr bool notesTlsHandshakes = true;

    Stream makeStream(boost::asio::ip::tcp::socket socket) { return socket; }

    template <typename Handler>
    void handshake(Stream& stream, Handler handler) {
        // Posted rather than called, so that the handler runs later from the io_context, as after
        // a real asynchronous handshake.
        boost::asio::post(stream.get_executor(),
                          [handler = std::move(handler)]() mutable { handler(boost::system::error_code()); });
    }
};

// The policy must offer the Stream type, makeStream, handshake and the notesTlsHandshakes
// constant.
template <typename Policy>
class BasicLoopbackHttpServer {
public:
    explicit BasicLoopbackHttpServer(ServerBehaviour behaviour = ServerBehaviour::Answer,
                                     ServerReply reply = {}, Policy policy = {})
        : m_policy(std::move(policy))
        , m_behaviour(behaviour)
        , m_reply(std::move(reply))
        , m_acceptor(m_io, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        // The first accept has to be pending before the thread starts, since run() returns at once
        // when the io_context has no work.
        accept();
        m_thread = std::thread([this] { m_io.run(); });
    }

    ~BasicLoopbackHttpServer() {
        // Without the stop, run() would go on as long as an accept is pending. The join must
        // follow before the members the thread uses are destroyed.
        m_io.stop();
        m_thread.join();
    }

    BasicLoopbackHttpServer(const BasicLoopbackHttpServer&) = delete;
    BasicLoopbackHttpServer& operator=(const BasicLoopbackHttpServer&) = delete;

    std::uint16_t port() const { return m_acceptor.local_endpoint().port(); }

    // "<scheme>://127.0.0.1:<port><path>"
    std::string url(std::string_view path, std::string_view scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port()) + std::string(path);
    }

    // Waits until n whole requests have come in. The limit only keeps a
    // broken client from hanging the test run; it measures nothing.
    bool waitForRequests(std::size_t n) {
        return waitFor([&] { return m_requests.size() >= n; });
    }
    // Waits until the client has closed n connections.
    bool waitForClientCloses(std::size_t n) {
        return waitFor([&] { return m_clientCloses >= n; });
    }
    // Waits until n connections have been accepted.
    bool waitForConnections(std::size_t n) {
        return waitFor([&] { return m_connections >= n; });
    }

    // Hands out a copy made under the lock, so the test can inspect it while the server thread
    // adds more.
    std::vector<ReceivedRequest> requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    std::size_t connections() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_connections;
    }
    bool sawTlsHandshake() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sawTlsHandshake;
    }

private:
    using Stream = typename Policy::Stream;

    // One accepted connection. Its pending handlers hold the only lasting references to it, so it
    // is destroyed, and its socket closed, once no handler is left. It must be owned by a
    // shared_ptr before start() is called.
    class Connection : public std::enable_shared_from_this<Connection> {
    public:
        Connection(BasicLoopbackHttpServer& server, Stream stream)
            : m_server(server)
            , m_stream(std::move(stream)) {}

        void start() {
            auto self = this->shared_from_this();
            // After a failed handshake nothing more is started, and neither a request nor a client
            // close is counted.
            m_server.m_policy.handshake(m_stream, [self](const boost::system::error_code& error) {
                if (!error)
                    self->read();
            });
        }

    private:
        void read() {
            auto self = this->shared_from_this();
            m_stream.async_read_some(boost::asio::buffer(m_chunk),
                                     [self](const boost::system::error_code& error, std::size_t bytes) {
                                         self->onRead(error, bytes);
                                     });
        }

        void onRead(const boost::system::error_code& error, std::size_t bytes) {
            // End of stream and any other read error both count as the client's close. No new read
            // follows, so a connection counts at most once; one the server closed itself does not
            // count.
            if (error) {
                m_server.note([&] { ++m_server.m_clientCloses; });
                return;
            }
            m_data.append(m_chunk.data(), bytes);
            if (Policy::notesTlsHandshakes && !m_data.empty() && m_data[0] == '\x16') {
                // A TLS ClientHello where a plain request belongs.
                m_server.note([&] { m_server.m_sawTlsHandshake = true; });
                close();
                return;
            }
            // m_data keeps the first request, so without the flag later bytes would have it parsed
            // and recorded again.
            if (!m_complete && parse()) {
                m_complete = true;
                // Recorded before the answer goes out, so a client that has its reply can already
                // be found in requests().
                m_server.note([&] { m_server.m_requests.push_back(m_request); });
                if (m_server.m_behaviour == ServerBehaviour::Answer) {
                    answer();
                    return;
                }
                if (m_server.m_behaviour == ServerBehaviour::HangUp) {
                    close();
                    return;
                }
            }
            // Goes on for an incomplete request, and also for a silent server, which notices the
            // client's close this way.
            read();
        }

        // Starts from the first byte on each call and sets m_request only when the request is
        // whole, so a request may arrive in any number of pieces.
        bool parse() {
            const std::size_t headerEnd = m_data.find("\r\n\r\n");
            if (headerEnd == std::string::npos)
                return false;
            ReceivedRequest request;
            std::size_t lineStart = 0;
            bool first = true;
            while (lineStart < headerEnd) {
                std::size_t lineEnd = m_data.find("\r\n", lineStart);
                const std::string line = m_data.substr(lineStart, lineEnd - lineStart);
                lineStart = lineEnd + 2;
                if (first) {
                    first = false;
                    // For "GET /a HTTP/1.1" a is 3 and b is 6: the target is the 2 characters from
                    // 4, the version starts at 7.
                    const std::size_t a = line.find(' ');
                    const std::size_t b = line.find(' ', a + 1);
                    request.method = line.substr(0, a);
                    request.target = line.substr(a + 1, b - a - 1);
                    request.version = line.substr(b + 1);
                    continue;
                }
                const std::size_t colon = line.find(':');
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                request.headers.emplace_back(line.substr(0, colon), value);
            }
            // Without a Content-Length the body is taken as empty and the request ends at the
            // blank line.
            std::size_t length = 0;
            if (auto text = request.header("Content-Length"))
                length = std::stoul(*text);
            // With headerEnd 40 and length 5, 49 bytes are needed; the 4 are the blank line's two
            // CRLFs.
            if (m_data.size() < headerEnd + 4 + length)
                return false;
            request.body = m_data.substr(headerEnd + 4, length);
            m_request = std::move(request);
            return true;
        }

        // The reply is built in a member because async_write only refers to the buffer, which must
        // last until the handler runs. Afterwards the connection reads on instead of closing, so
        // that the client's close is seen.
        void answer() {
            m_out = "HTTP/1.1 " + std::to_string(m_server.m_reply.status) +
                    " Reply\r\nContent-Length: " + std::to_string(m_server.m_reply.body.size()) +
                    "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n" +
                    m_server.m_reply.body;
            auto self = this->shared_from_this();
            boost::asio::async_write(m_stream, boost::asio::buffer(m_out),
                                     [self](const boost::system::error_code&, std::size_t) { self->read(); });
        }

        void close() {
            // The error_code overloads do not throw when the client has already gone.
            boost::system::error_code ignored;
            m_stream.lowest_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
            m_stream.lowest_layer().close(ignored);
        }

        BasicLoopbackHttpServer& m_server;
        Stream m_stream;
        std::array<char, 16384> m_chunk{};
        std::string m_data;
        std::string m_out;
        ReceivedRequest m_request;
        bool m_complete = false;
    };

    // Keeps one accept pending, starting the next after each connection; an error ends the chain.
    void accept() {
        m_acceptor.async_accept(
            [this](const boost::system::error_code& error, boost::asio::ip::tcp::socket socket) {
                if (error)
                    return;
                note([&] { ++m_connections; });
                std::make_shared<Connection>(*this, m_policy.makeStream(std::move(socket)))->start();
                accept();
            });
    }

    template <typename Change>
    void note(Change change) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            change();
        }
        // Notified after the lock is released, so a woken waiter need not block on it again.
        m_changed.notify_all();
    }

    // The condition runs under the lock and is checked before sleeping, so what has already
    // happened returns at once. After 30 seconds the result is the condition's value at that
    // moment.
    template <typename Condition>
    bool waitFor(Condition condition) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), condition);
    }

    // Declared before m_io, so the policy outlives the connections still held by handlers, which
    // go when the io_context is destroyed.
    Policy m_policy;
    const ServerBehaviour m_behaviour;
    const ServerReply m_reply;
    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::thread m_thread;

    // Guards the fields below, which the server thread changes through note().
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ReceivedRequest> m_requests;
    std::size_t m_connections = 0;
    std::size_t m_clientCloses = 0;
    bool m_sawTlsHandshake = false;
};

using LoopbackHttpServer = BasicLoopbackHttpServer<PlainTcpPolicy>;

// A port on 127.0.0.1 where nothing listens: bound for a moment, then let go.
inline std::uint16_t unusedLoopbackPort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

} // namespace TestSupport
