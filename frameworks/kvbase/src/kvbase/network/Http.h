#pragma once

#include "kvbase/network/ConnectionError.h"
#include "kvbase/network/HttpHelper.h"
#include "kvbase/util/String.h"
#include "kvbase/util/Trackable.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Network {

// Sends one form-encoded HTTP POST at a time without blocking its caller: the
// exchange runs on a Network::HttpHelper thread and the caller polls for the
// end, with a time-out of its choice. The reply's body is neither read nor
// kept: a request is over once the server has begun to answer. Made through
// std::make_shared by its users, who keep a few and post through one that is
// free.
//
//   http->post("https://example.invalid/collect", "v=1&t=event", 5000);
//   ... later, from the same thread:
//   if (http->poll() && !http->errorMessage().isEmpty()) { /* failed */ }
//
// Threads: post, poll, errorMessage, stop and destruction are called by one
// thread at a time (the owner's). The helper thread writes the error message
// under the request's lock, which it holds only for that write, so
// errorMessage() never waits for the network. None of these
// waits for the helper either, but stop(): a request that times out, fails,
// is replaced by the next post or outlives its client is asked to stop and
// left to end on its own thread, which keeps what it needs and lets it go
// when it ends.
class Http : public Trackable {
public:
    static constexpr const char* timeoutMessage = "HTTP Timeout";
    static constexpr const char* pendingMessage = "Request already pending.";

    // Milliseconds of a clock that wraps at 2^32, like the system tick count.
    using TickSource = std::function<std::uint32_t()>;
    using SessionMaker = HttpHelper::SessionMaker;

    Http();
    // For tests: time-outs are measured on the given clock, and the
    // exchanges go through the given sessions (the system's when empty).
    explicit Http(TickSource tickSource, SessionMaker makeSession = {});
    virtual ~Http();

    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    // Starts a POST of body to url. A negative timeout never times out.
    // Throws Network::Exception::ConnectionError while the previous request
    // is still running.
    virtual void post(const String& url, const String& body, std::int32_t timeoutMilliseconds);

    // True when the request is over: done, failed (see errorMessage) or timed
    // out ("HTTP Timeout"). A failed or timed-out request is let go then.
    virtual bool poll();

    String errorMessage() const;

    // Asks the helper to end and waits for it.
    void stop();

private:
    // Asks the helper to end and lets go of it without waiting.
    void letGo() noexcept;

    std::shared_ptr<HttpRequestState> m_request;
    std::int32_t m_timeoutMilliseconds = -1;
    std::uint32_t m_startTick = 0;
    TickSource m_tickSource;
    SessionMaker m_makeSession;
    std::unique_ptr<HttpHelper> m_worker;
};

} // namespace Network
