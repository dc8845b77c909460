#include "kvbase/network/HttpHelper.h"

#include "kvbase/network/Http.h"
#include "platform/DynamicLoader.h"
#include "platform/ThreadControl.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

namespace Network {
namespace {

constexpr const char* noInternetHandle = "Unable to obtain internet handle.";
constexpr const char* requestNotOpened = "Unable to open request.";
constexpr const char* exchangeFailed = "Unable to query size information.";
constexpr const char* threadNotStarted = "Unable to start the request thread.";

constexpr const char* contentTypeHeader = "Content-Type: application/x-www-form-urlencoded";

// The helper threads of the whole process. A thread no longer has an owner
// to wait for it, so the process's end (or the library's unload, when it was
// never kept) asks every thread to stop and waits a bounded time until they
// have ended: after that, static objects and the TLS library's global state
// are destroyed under a thread that would still be using them. Made once and
// never destroyed, since the threads reach it up to their last instruction.
class HelperThreads {
public:
    static HelperThreads& get() {
        static HelperThreads* const threads = new HelperThreads();
        return *threads;
    }

    bool closing() const { return m_closing.load(std::memory_order_acquire); }

    void entered() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_running;
    }

    void left() {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_running;
        m_changed.notify_all();
    }

    // Once for the threads that start from now on, and once more after the
    // HTTP library has been initialised: exit handlers run in the reverse
    // order of their registration, and this one must come before the
    // library's own (the TLS library registers one at its first use) and
    // before the destructors of the statics a thread uses.
    void stopAtExit(std::once_flag& registration) noexcept {
        std::call_once(registration, [] {
            (void)Platform::systemThreadControl();
            std::atexit(&HelperThreads::stopAll);
        });
    }

    std::once_flag beforeStart;
    std::once_flag afterSession;

private:
    // A cancelled exchange ends within the session's cancel interval, and a
    // name lookup no longer holds it, so this bound is only reached by a
    // thread that is stuck elsewhere; the exit then goes on without it.
    static constexpr std::chrono::seconds kExitBound{2};

    static void stopAll() noexcept {
        HelperThreads& threads = get();
        threads.m_closing.store(true, std::memory_order_release);
        std::unique_lock<std::mutex> lock(threads.m_mutex);
        threads.m_changed.wait_for(lock, kExitBound, [&] { return threads.m_running == 0; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_running = 0;
    std::atomic<bool> m_closing{false};
};

bool cancelled(const HttpRequestState& state) {
    return state.cancelRequested.load(std::memory_order_acquire) || HelperThreads::get().closing();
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
    HelperThreads& threads = HelperThreads::get();
    threads.stopAtExit(threads.beforeStart);
    threads.entered();
    try {
        m_thread = std::thread([work = m_work]() mutable { run(std::move(work)); });
    } catch (const std::system_error&) {
        threads.left();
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

void HttpHelper::run(std::shared_ptr<Work> work) noexcept {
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
    // The request's state may go with this: it is the last owner once the
    // client let go. Counted out only after it, so that the process's end
    // never destroys what the thread still releases.
    work.reset();
    HelperThreads::get().left();
}

void HttpHelper::Work::exchange() {
    if (cancelled(*state))
        return;

    const std::unique_ptr<Platform::HttpSession> session = makeSession(userAgent);
    if (!session) {
        setErrorMessage(*state, noInternetHandle);
        return;
    }
    HelperThreads& threads = HelperThreads::get();
    threads.stopAtExit(threads.afterSession);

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
