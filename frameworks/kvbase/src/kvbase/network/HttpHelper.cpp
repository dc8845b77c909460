#include "kvbase/network/HttpHelper.h"

#include "kvbase/network/Http.h"
#include "kvbase/util/Thread.h"
#include "platform/ThreadControl.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Network {
namespace {

constexpr const char* noInternetHandle = "Unable to obtain internet handle.";
constexpr const char* requestNotOpened = "Unable to open request.";
constexpr const char* exchangeFailed = "Unable to query size information.";
constexpr const char* threadNotStarted = "Unable to start the request thread.";

constexpr const char* contentTypeHeader = "Content-Type: application/x-www-form-urlencoded";

// The helper threads of the whole process, which own their handles: a
// client lets go of a request without waiting for its thread. Threads that
// have ended are joined when the next one starts, and the process's end (or
// the library's unload, when it was never kept) asks every thread to stop,
// waits a bounded time until they have ended and joins them, so that none
// still runs, its thread-exit handlers included, while static objects and
// the TLS library's global state are destroyed. A forked child starts with
// none of them: its only thread is the forking one, and the parent's
// threads' handles mean nothing there. Made once and never destroyed, since
// the threads reach it up to their last instruction.
class HelperThreads {
public:
    static HelperThreads& get() {
        static HelperThreads* const threads = s_made = new HelperThreads();
        return *threads;
    }

    // Null until the first request.
    static HelperThreads* ifMade() { return s_made.load(); }

    bool closing() const { return m_closing.load(std::memory_order_acquire); }

    // False when no thread can be made.
    template <typename Body>
    bool start(const std::shared_ptr<HttpRequestState>& state, Body body) {
        stopAtExit(m_beforeStart);
        joinEnded();
        std::lock_guard<std::mutex> lock(m_mutex);
        try {
            // Room first: a thread made could not be let go of again, and a
            // forked child moves the books aside without a heap call.
            m_threads.reserve(m_threads.size() + 1);
            m_parentsThreads.reserve(m_parentsThreads.size() + m_threads.size() + 1);
            m_threads.push_back(Entry{state, std::thread([state, body = std::move(body)]() mutable {
                                          body();
                                          state->threadEnded.store(true, std::memory_order_release);
                                          get().notifyEnded();
                                      })});
        } catch (const std::exception&) {
            return false;
        }
        Util::noteThreadStarted();
        return true;
    }

    // Waits for the request's thread to end.
    void join(const HttpRequestState& state) {
        joinAll(takeThreads([&](const Entry& entry) { return entry.state.get() == &state; }));
    }

    void joinEnded() {
        joinAll(takeThreads([](const Entry& entry) { return ended(entry); }));
    }

    // Once for the threads that start from now on, and once more after the
    // system's HTTP library has been initialised, before the first thread
    // that uses it starts: exit handlers run in the reverse order of their
    // registration, and this one must come before the library's own (the
    // TLS library registers one while it initialises) and before the
    // destructors of the statics a thread uses.
    void stopAtExitAfterTheHttpLibrary() noexcept { stopAtExit(m_afterLibrary); }

private:
    struct Entry {
        std::shared_ptr<HttpRequestState> state;
        std::thread thread;
    };

    // A cancelled exchange ends within the session's cancel interval, and a
    // name lookup no longer holds it, so this bound is only reached by a
    // thread that is stuck elsewhere; the exit then goes on without it.
    static constexpr std::chrono::seconds kExitBound{2};

    HelperThreads() { Platform::callAroundFork(&beforeFork, &afterForkInParent, &afterForkInChild); }

    static bool ended(const Entry& entry) { return entry.state->threadEnded.load(std::memory_order_acquire); }

    void notifyEnded() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_changed.notify_all();
    }

    template <typename Predicate>
    std::vector<Entry> takeThreads(Predicate taken) {
        std::vector<Entry> threads;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto entry = m_threads.begin(); entry != m_threads.end();) {
            if (taken(*entry)) {
                threads.push_back(std::move(*entry));
                entry = m_threads.erase(entry);
            } else {
                ++entry;
            }
        }
        return threads;
    }

    static void joinAll(std::vector<Entry> threads) {
        for (Entry& entry : threads) {
            entry.thread.join();
            Util::noteThreadJoined();
        }
    }

    void stopAtExit(std::once_flag& registration) noexcept {
        std::call_once(registration, [] { std::atexit(&HelperThreads::stopAll); });
    }

    static void stopAll() noexcept {
        HelperThreads& threads = get();
        threads.m_closing.store(true, std::memory_order_release);
        {
            std::unique_lock<std::mutex> lock(threads.m_mutex);
            threads.m_changed.wait_for(lock, kExitBound, [&] {
                return std::all_of(threads.m_threads.begin(), threads.m_threads.end(),
                                   [](const Entry& entry) { return ended(entry); });
            });
        }
        for (Entry& entry : threads.takeThreads([](const Entry&) { return true; })) {
            if (ended(entry)) {
                entry.thread.join();
                Util::noteThreadJoined();
            } else {
                // Still running this library's code, and counted so.
                entry.thread.detach();
            }
        }
    }

    // The books and every request's outcome are whole across the fork: a
    // child that inherited a lock some helper held could never take it.
    static void beforeFork() {
        HelperThreads& threads = get();
        threads.m_mutex.lock();
        for (Entry& entry : threads.m_threads)
            entry.state->lock.lock();
    }

    static void afterForkInParent() {
        HelperThreads& threads = get();
        for (auto entry = threads.m_threads.rbegin(); entry != threads.m_threads.rend(); ++entry)
            entry->state->lock.unlock();
        threads.m_mutex.unlock();
    }

    // None of the parent's threads runs here: their requests are over, with
    // no outcome of their own, so that their clients may post again, and
    // their handles are put aside unjoined, for good.
    static void afterForkInChild() {
        HelperThreads& threads = get();
        for (auto entry = threads.m_threads.rbegin(); entry != threads.m_threads.rend(); ++entry) {
            entry->state->cancelRequested.store(true, std::memory_order_release);
            entry->state->threadEnded.store(true, std::memory_order_release);
            entry->state->lock.unlock();
        }
        std::move(threads.m_threads.begin(), threads.m_threads.end(),
                  std::back_inserter(threads.m_parentsThreads));
        threads.m_threads.clear();
        threads.m_mutex.unlock();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Entry> m_threads;
    // The handles a forked child inherited: never joined, never destroyed.
    std::vector<Entry> m_parentsThreads;
    std::atomic<bool> m_closing{false};
    std::once_flag m_beforeStart;
    std::once_flag m_afterLibrary;
    inline static std::atomic<HelperThreads*> s_made{nullptr};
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
    : m_state(std::move(state))
    , m_systemSessions(!makeSession) {
    // The body goes out up to its first NUL byte.
    m_work = std::make_shared<Work>(
        Work{m_state, url.toStdString(), std::string(body.c_str()), timeoutMilliseconds,
             makeSession ? std::move(makeSession) : SessionMaker(&Platform::openHttpSession)});
}

HttpHelper::~HttpHelper() {
    if (!m_started)
        return;
    // The thread's handle stays with the process's helper threads, which
    // join it once it has ended; one that still works runs this library's
    // code after its client, and keeps the library loaded meanwhile
    // (Util::threadsNotJoined).
    m_state->cancelRequested.store(true, std::memory_order_release);
}

void HttpHelper::startRequest() {
    if (!m_state || m_started)
        return;
    if (m_systemSessions) {
        // Here, on the owner's thread, not on the helper's: see
        // Platform::prepareHttpSessions.
        if (!Platform::prepareHttpSessions()) {
            setErrorMessage(*m_state, noInternetHandle);
            return;
        }
        HelperThreads::get().stopAtExitAfterTheHttpLibrary();
    }
    m_started = HelperThreads::get().start(m_state, [work = m_work]() mutable { run(std::move(work)); });
    if (!m_started)
        setErrorMessage(*m_state, threadNotStarted);
}

bool HttpHelper::isRunning() const {
    return m_started && !m_state->threadEnded.load(std::memory_order_acquire);
}

void HttpHelper::join() {
    if (!m_started)
        return;
    m_state->cancelRequested.store(true, std::memory_order_release);
    HelperThreads::get().join(*m_state);
}

void HttpHelper::joinEndedThreads() {
    if (HelperThreads* threads = HelperThreads::ifMade())
        threads->joinEnded();
}

void HttpHelper::run(std::shared_ptr<Work> work) noexcept {
    Platform::systemThreadControl().setThreadName(std::nullopt, threadName);
    // The HTTP library opens sockets that are not close-on-exec, which a
    // program the host starts meanwhile would inherit: they stay in a table
    // of this thread's own.
    (void)Platform::useOwnDescriptorTable();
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
    // What the request kept goes now, on this thread, before it counts as ended.
    work.reset();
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
    // Nobody reads the reply's body: the exchange ends once the reply starts.
    request.maxResponseBytes = 0;

    // No lock here: the exchange may wait on the network for as long as the
    // time-out allows, and the owner must be able to read the message meanwhile.
    Platform::HttpSession::Response response = session->post(request, [this] { return cancelled(*state); });

    using Outcome = Platform::HttpSession::Outcome;
    switch (response.outcome) {
    case Outcome::Completed: {
        Atomic::CriticalSection::ScopedLock lock(state->lock);
        if (!cancelled(*state))
            state->finished.store(true, std::memory_order_release);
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
