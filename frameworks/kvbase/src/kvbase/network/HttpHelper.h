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
    std::vector<std::uint8_t> response;
    std::atomic<bool> cancelRequested{false};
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
// the cancel, once the session returns. The library is then kept loaded, since that
// thread runs its code after the last instance may be gone. The process
// keeps the threads' handles: it joins those that have ended, and its end
// asks every thread to stop and waits a bounded time for it before static
// objects go. The thread takes
// the state's lock only to write the outcome, never while it waits on the
// network, and writes nothing once asked to stop.
class HttpHelper : public Trackable {
public:
    static constexpr const char* threadName = "HTTP Helper Thread";
    // The agent every request names itself with.
    static constexpr const char* userAgent = "Quorlan";

    using SessionMaker = std::function<std::unique_ptr<Platform::HttpSession>(const std::string& userAgent)>;

    // A negative timeout means the exchange has no limit of its own.
    HttpHelper(std::shared_ptr<HttpRequestState> state, String url, String body, std::int32_t timeoutMilliseconds,
               SessionMaker makeSession);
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

private:
    struct Work;
    static void run(std::shared_ptr<Work> work) noexcept;

    std::shared_ptr<HttpRequestState> m_state;
    std::shared_ptr<Work> m_work;
    bool m_started = false;
};

} // namespace Network
