#pragma once

#include "kvbase/util/CriticalSection.h"
#include "kvbase/util/String.h"
#include "kvbase/util/Trackable.h"
#include "platform/HttpSession.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Network {

// What one request and its owner share: the owner reads the outcome while
// the helper thread writes it. Either may be the last to let go of it.
struct HttpRequestState {
    HttpRequestState();

    // Held only for the moment the outcome is written or read.
    Atomic::CriticalSection lock;
    String errorMessage;
    std::atomic<bool> cancelRequested{false};
    // Set when the server replied; what it replied is not kept, as nobody
    // reads it.
    std::atomic<bool> finished{false};
    // Set by the helper thread as the last thing it does.
    std::atomic<bool> threadEnded{false};
};

// The worker of one Network::Http request, the "HTTP Helper Thread": it sends
// one form-encoded POST and reports into the request's state.
//
// Threads: the owning Network::Http makes it, starts it, asks isRunning(),
// joins it and destroys it, all on the owner's thread. The thread owns what
// it works with (the request's state is shared), so the owner never has to
// wait for it: destroying a helper whose thread still runs asks it to stop
// and leaves it to end on its own, which it does within
// Platform::HttpSession::kCancelCheckInterval, or, with a session deaf to
// the cancel, once the session returns. The process keeps the threads'
// handles and joins those that have ended; until then a thread counts in
// Util::threadsNotJoined, which keeps the library loaded. The thread takes
// the state's lock only to write the outcome, never while it waits on the
// network, and writes nothing once asked to stop. It works in a descriptor
// table of its own (Platform::useOwnDescriptorTable), so nothing the HTTP
// library opens reaches a program the host starts.
//
// At the process's edges (the rule in library/entry/CoreLibrary.h): the
// first start through the system's HTTP library initialises it on the
// owner's thread, before the thread starts, and only then registers the
// exit handler that asks every helper to stop and waits a bounded time for
// them, so that the handler runs before the TLS library's own and before
// the statics a helper uses go. A forked child starts with no helper: the
// parent's requests count as over there, with no outcome.
class HttpHelper : public Trackable {
public:
    static constexpr const char* threadName = "HTTP Helper Thread";
    // The agent every request names itself with.
    static constexpr const char* userAgent = "Quorlan";

    using SessionMaker = std::function<std::unique_ptr<Platform::HttpSession>(const std::string& userAgent)>;

    // A negative timeout means the exchange has no limit of its own.
    HttpHelper(std::shared_ptr<HttpRequestState> state, String url, String body,
               std::int32_t timeoutMilliseconds, SessionMaker makeSession);
    ~HttpHelper();
    HttpHelper(const HttpHelper&) = delete;
    HttpHelper& operator=(const HttpHelper&) = delete;

    // Starts the thread. When no thread can be made, the failure is left in
    // the error message and the helper does not run.
    void startRequest();

    // True from a successful start until the thread has ended.
    bool isRunning() const;

    // Asks the thread to stop and waits until it has ended.
    void join();

    // Joins the helper threads of the process that have ended, without
    // waiting for the others: a thread counts in Util::threadsNotJoined until
    // it is joined.
    static void joinEndedThreads();

private:
    struct Work;
    static void run(std::shared_ptr<Work> work) noexcept;

    std::shared_ptr<HttpRequestState> m_state;
    std::shared_ptr<Work> m_work;
    // Whether the exchanges go through the system's HTTP library.
    bool m_systemSessions;
    bool m_started = false;
};

} // namespace Network
