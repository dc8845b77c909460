#include "kvbase/network/HttpHelper.h"

#include "kvbase/network/Http.h"
#include "platform/HttpSession.h"

#include <chrono>
#include <string>

namespace Network {
namespace {

constexpr const char* invalidRequestHandle = "Invalid request handle.";
constexpr const char* noInternetHandle = "Unable to obtain internet handle.";
constexpr const char* requestNotOpened = "Unable to open request.";
constexpr const char* exchangeFailed = "Unable to query size information.";
constexpr const char* threadNotStarted = "Unable to start the request thread.";

constexpr const char* contentTypeHeader = "Content-Type: application/x-www-form-urlencoded";

} // namespace

HttpHelper::HttpHelper(Atomic::CriticalSection& requestLock, String& errorMessage, String url, String body,
                       std::atomic<bool>& cancelRequested, std::atomic<bool>& finished,
                       std::shared_ptr<std::vector<std::uint8_t>> response, std::int32_t timeoutMilliseconds)
    : Util::Thread(threadName, Util::Thread::Priority_Normal, false)
    , m_requestLock(requestLock)
    , m_errorMessage(errorMessage)
    , m_url(std::move(url))
    , m_body(std::move(body))
    , m_cancelRequested(cancelRequested)
    , m_finished(finished)
    , m_response(std::move(response))
    , m_timeoutMilliseconds(timeoutMilliseconds) {}

HttpHelper::~HttpHelper() {
    // run() uses this object's members, so the work must end before they go.
    terminate();
}

void HttpHelper::startRequest() {
    if (!start())
        setErrorMessage(threadNotStarted);
}

void HttpHelper::run() {
    try {
        exchange();
    } catch (...) {
        // Only memory exhaustion gets here; the request must still end with a
        // failure rather than look as if it were running for ever.
        try {
            setErrorMessage(exchangeFailed);
        } catch (...) {
        }
    }
}

bool HttpHelper::cancelled() const {
    return m_cancelRequested.load(std::memory_order_acquire) || stopRequested();
}

void HttpHelper::exchange() {
    if (!m_response) {
        setErrorMessage(invalidRequestHandle);
        return;
    }
    if (cancelled())
        return;

    const std::unique_ptr<Platform::HttpSession> session = Platform::openHttpSession(userAgent);
    if (!session) {
        setErrorMessage(noInternetHandle);
        return;
    }

    Platform::HttpSession::Request request;
    request.url = m_url.toStdString();
    request.headerLines.emplace_back(contentTypeHeader);
    // The body goes out up to its first NUL byte.
    request.body = std::string(m_body.c_str());
    if (m_timeoutMilliseconds >= 0)
        request.timeout = std::chrono::milliseconds(m_timeoutMilliseconds);

    // No lock here: the exchange may wait on the network for as long as the
    // time-out allows, and the owner must be able to read the message meanwhile.
    Platform::HttpSession::Response response = session->post(request, [this] { return cancelled(); });

    using Outcome = Platform::HttpSession::Outcome;
    switch (response.outcome) {
    case Outcome::Completed: {
        Atomic::CriticalSection::ScopedLock lock(m_requestLock);
        m_response->swap(response.body);
        if (!cancelled())
            m_finished.store(true, std::memory_order_release);
        break;
    }
    case Outcome::Cancelled:
        break;
    case Outcome::TimedOut:
        setErrorMessage(Http::timeoutMessage);
        break;
    case Outcome::InvalidRequest:
        setErrorMessage(requestNotOpened);
        break;
    case Outcome::ExchangeFailed:
        setErrorMessage(exchangeFailed);
        break;
    }
}

void HttpHelper::setErrorMessage(const char* message) {
    Atomic::CriticalSection::ScopedLock lock(m_requestLock);
    m_errorMessage = String(message);
}

} // namespace Network
