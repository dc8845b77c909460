#include "kvbase/network/HttpHelper.h"

#include "kvbase/network/Http.h"
#include "platform/DynamicLoader.h"
#include "platform/ThreadControl.h"

#include <chrono>
#include <string>
#include <system_error>

namespace Network {
namespace {

constexpr const char* noInternetHandle = "Unable to obtain internet handle.";
constexpr const char* requestNotOpened = "Unable to open request.";
constexpr const char* exchangeFailed = "Unable to query size information.";
constexpr const char* threadNotStarted = "Unable to start the request thread.";

constexpr const char* contentTypeHeader = "Content-Type: application/x-www-form-urlencoded";

bool cancelled(const HttpRequestState& state) {
    return state.cancelRequested.load(std::memory_order_acquire);
}

// A request that was let go writes nothing: its owner may already have
// given it an outcome of its own (a time-out).
void setErrorMessage(HttpRequestState& state, const char* message) {
    Atomic::CriticalSection::ScopedLock lock(state.lock);
    if (!cancelled(state))
        state.errorMessage = String(message);
}

// A thread that outlives its owner runs this library's code after the host
// may have deleted the last instance and closed the library: from then on
// the library stays for the rest of the process, as it does once its
// desktop module is loaded.
void keepThisLibraryLoaded() noexcept {
    static std::atomic<bool> kept{false};
    if (!kept.exchange(true))
        Platform::keepLoaded(reinterpret_cast<const void*>(&keepThisLibraryLoaded));
}

} // namespace

HttpRequestState::HttpRequestState()
    : lock(String("HTTP Query")) {}

struct HttpHelper::Work {
    std::shared_ptr<HttpRequestState> state;
    std::string url;
    std::string body;
    std::int32_t timeoutMilliseconds;
    SessionMaker makeSession;

    void exchange();
};

HttpHelper::HttpHelper(std::shared_ptr<HttpRequestState> state, String url, String body,
                       std::int32_t timeoutMilliseconds, SessionMaker makeSession)
    : m_state(std::move(state)) {
    // The body goes out up to its first NUL byte.
    m_work = std::make_shared<Work>(Work{m_state, url.toStdString(), std::string(body.c_str()), timeoutMilliseconds,
                                         makeSession ? std::move(makeSession) : SessionMaker(&Platform::openHttpSession)});
}

HttpHelper::~HttpHelper() {
    if (!m_thread.joinable())
        return;
    m_state->cancelRequested.store(true, std::memory_order_release);
    // A thread that has ended only has its return left: waiting for that is
    // short. One that still works may wait on the network for seconds.
    if (m_state->threadEnded.load(std::memory_order_acquire)) {
        m_thread.join();
        return;
    }
    keepThisLibraryLoaded();
    m_thread.detach();
}

void HttpHelper::startRequest() {
    if (!m_state || m_thread.joinable())
        return;
    try {
        m_thread = std::thread([work = m_work] { run(work); });
    } catch (const std::system_error&) {
        setErrorMessage(*m_state, threadNotStarted);
    }
}

bool HttpHelper::isRunning() const {
    return m_thread.joinable() && !m_state->threadEnded.load(std::memory_order_acquire);
}

void HttpHelper::join() {
    if (!m_thread.joinable())
        return;
    m_state->cancelRequested.store(true, std::memory_order_release);
    m_thread.join();
}

void HttpHelper::run(const std::shared_ptr<Work>& work) noexcept {
    Platform::systemThreadControl().setThreadName(std::nullopt, threadName);
    try {
        work->exchange();
    } catch (...) {
        // Only memory exhaustion gets here; the request must still end with a
        // failure rather than look as if it were running for ever.
        try {
            setErrorMessage(*work->state, exchangeFailed);
        } catch (...) {
        }
    }
    work->state->threadEnded.store(true, std::memory_order_release);
}

void HttpHelper::Work::exchange() {
    if (cancelled(*state))
        return;

    const std::unique_ptr<Platform::HttpSession> session = makeSession(userAgent);
    if (!session) {
        setErrorMessage(*state, noInternetHandle);
        return;
    }

    Platform::HttpSession::Request request;
    request.url = url;
    request.headerLines.emplace_back(contentTypeHeader);
    request.body = body;
    if (timeoutMilliseconds >= 0)
        request.timeout = std::chrono::milliseconds(timeoutMilliseconds);

    // No lock here: the exchange may wait on the network for as long as the
    // time-out allows, and the owner must be able to read the message meanwhile.
    Platform::HttpSession::Response response = session->post(request, [this] { return cancelled(*state); });

    using Outcome = Platform::HttpSession::Outcome;
    switch (response.outcome) {
    case Outcome::Completed: {
        Atomic::CriticalSection::ScopedLock lock(state->lock);
        if (!cancelled(*state)) {
            state->response.swap(response.body);
            state->finished.store(true, std::memory_order_release);
        }
        break;
    }
    case Outcome::Cancelled:
        break;
    case Outcome::TimedOut:
        setErrorMessage(*state, Http::timeoutMessage);
        break;
    case Outcome::InvalidRequest:
        setErrorMessage(*state, requestNotOpened);
        break;
    case Outcome::ExchangeFailed:
        setErrorMessage(*state, exchangeFailed);
        break;
    }
}

} // namespace Network
