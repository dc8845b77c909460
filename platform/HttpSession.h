#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// One HTTP POST exchange at a time over the system's HTTP library.
//
// The URL decides where the request goes: "http" or "https" (no scheme means
// "http"), the host, the port written in the URL or the scheme's own, and the
// path with its query. No other scheme is used, and redirects are not followed.
// https always verifies the server's certificate chain and that it was issued
// for the host in the URL. A proxy configured in the environment is used as
// the system's HTTP library uses it.
//
// Threads: a session is used by one thread at a time. post() blocks that
// thread until the exchange is over, but it asks its cancel question at least
// every kCancelCheckInterval while it waits on the network, so a thread that
// asks the poster to stop and then waits for it is kept only that long, also
// during a name lookup: the lookup that the system resolver still holds is
// left to end on the HTTP library's own thread.
class HttpSession {
public:
    static constexpr std::chrono::milliseconds kCancelCheckInterval{50};
    static constexpr std::size_t kDefaultMaxResponseBytes = std::size_t{1} << 20;

    enum class Outcome {
        // The server replied (with any status); the reply's body is in Response::body.
        Completed,
        // The cancel question was answered true before the exchange was over.
        Cancelled,
        // Request::timeout passed before the exchange was over.
        TimedOut,
        // The URL cannot be used: malformed, or a scheme other than http and https.
        InvalidRequest,
        // No reply: name lookup, connecting, the TLS handshake or the certificate
        // check, sending or receiving failed.
        ExchangeFailed
    };

    struct Request {
        std::string url;
        // Whole header lines without line ends, such as "Content-Type: text/plain".
        std::vector<std::string> headerLines;
        // Sent as it is, every byte, with its length as Content-Length.
        std::string body;
        // The limit for the whole exchange; none means no limit.
        std::optional<std::chrono::milliseconds> timeout;
        // A longer reply body is cut to this many bytes (Response::truncated).
        std::size_t maxResponseBytes = kDefaultMaxResponseBytes;
        // PEM certificates to trust in place of the system's store; empty means
        // the system's store. Verification stays on either way.
        std::string trustedCertificatesPem;
    };

    struct Response {
        Outcome outcome = Outcome::ExchangeFailed;
        // The HTTP status of the reply; 0 when none came.
        long statusCode = 0;
        std::vector<std::uint8_t> body;
        bool truncated = false;
        // The library's own account of a failure, for diagnostics only.
        std::string detail;
    };

    virtual ~HttpSession() = default;
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Whether the exchange should end now. Called on the posting thread, often;
    // its answer may be changed by any thread at any time (an atomic flag,
    // say). It should not throw; an exception from it cancels the exchange.
    using CancelQuery = std::function<bool()>;

    // Sends a POST and reads the whole reply.
    virtual Response post(const Request& request, const CancelQuery& cancelled) = 0;

protected:
    HttpSession() = default;
};

// Loads and initialises the system's HTTP library, once for the process;
// false when it cannot be had. Call it before the first thread that opens
// sessions starts: the initialisation registers the TLS library's exit
// handler, and a process that exits while another thread is still inside it
// would run that handler under the thread (see Network::HttpHelper).
bool prepareHttpSessions() noexcept;

// A session that sends userAgent as its User-Agent; null when the HTTP library
// cannot give one.
std::unique_ptr<HttpSession> openHttpSession(const std::string& userAgent);

} // namespace Platform
