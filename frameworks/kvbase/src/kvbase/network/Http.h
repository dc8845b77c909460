#pragma once

#include "kvbase/network/ConnectionError.h"
#include "kvbase/network/HttpHelper.h"
#include "kvbase/util/CriticalSection.h"
#include "kvbase/util/String.h"
#include "kvbase/util/Trackable.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Network {

// Sends one form-encoded HTTP POST at a time without blocking its caller: the
// exchange runs on a Network::HttpHelper thread and the caller polls for the
// end, with a time-out of its choice. Made through std::make_shared by its
// users, who keep a few and post through one that is free.
//
//   http->post("https://example.invalid/collect", "v=1&t=event", 5000);
//   ... later, from the same thread:
//   if (http->poll() && !http->errorMessage().isEmpty()) { /* failed */ }
//
// Threads: post, poll, errorMessage, stop and destruction are called by one
// thread at a time (the owner's). The helper thread writes the error message
// and the response bytes under the request lock, which it holds only for that
// write, so errorMessage() never waits for the network. The cancel and
// finished flags are atomic. stop() and the destructor ask the helper to end
// and wait for it; that wait is short because the helper looks at the cancel
// flag while it waits on the network.
class Http : public Trackable {
public:
    static constexpr const char* timeoutMessage = "HTTP Timeout";
    static constexpr const char* pendingMessage = "Request already pending.";

    // Milliseconds of a clock that wraps at 2^32, like the system tick count.
    using TickSource = std::function<std::uint32_t()>;

    Http();
    // For tests: time-outs are measured on the given clock.
    explicit Http(TickSource tickSource);
    virtual ~Http();

    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    // Starts a POST of body to url. A negative timeout never times out.
    // Throws Network::Exception::ConnectionError while the previous request's
    // helper is still running.
    virtual void post(const String& url, const String& body, std::int32_t timeoutMilliseconds);

    // True when the request is over: done, failed (see errorMessage) or timed
    // out ("HTTP Timeout"). Stops the helper when it returns true for a
    // failure or a time-out.
    virtual bool poll();

    String errorMessage() const;

    // Asks the helper to end and waits for it.
    void stop();

private:
    std::unique_ptr<Atomic::CriticalSection> m_requestLock;
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_finished{false};
    String m_errorMessage;
    std::int32_t m_timeoutMilliseconds = -1;
    std::uint32_t m_startTick = 0;
    std::shared_ptr<std::vector<std::uint8_t>> m_response;
    TickSource m_tickSource;
    // Last, so that it is destroyed first: it refers to the fields above.
    std::unique_ptr<HttpHelper> m_worker;
};

} // namespace Network
