#pragma once

#include "kvbase/util/CriticalSection.h"
#include "kvbase/util/String.h"
#include "kvbase/util/Thread.h"
#include "kvbase/util/Trackable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Network {

// The worker of one Network::Http request, the "HTTP Helper Thread": it sends
// one form-encoded POST and reports into its Http's error message, response
// bytes and finished flag.
//
// Threads: the owning Network::Http makes it, starts it, asks isRunning(),
// joins it and destroys it, all on the owner's thread; run() is the work on
// the helper thread. The helper takes the request lock only for the moment it
// writes the error message or the response bytes, never while it waits on the
// network. It reads the cancel flag (and the thread's own stop request)
// without the lock and ends within Platform::HttpSession::kCancelCheckInterval
// of seeing either, so joining after a cancel is short. The destructor asks
// the thread to stop and waits for it; nothing ever kills the thread.
class HttpHelper : public Util::Thread, public Trackable {
public:
    static constexpr const char* threadName = "HTTP Helper Thread";
    // The agent every request names itself with.
    static constexpr const char* userAgent = "Quorlan";

    // A negative timeout means the exchange has no limit of its own.
    HttpHelper(Atomic::CriticalSection& requestLock, String& errorMessage, String url, String body,
               std::atomic<bool>& cancelRequested, std::atomic<bool>& finished,
               std::shared_ptr<std::vector<std::uint8_t>> response, std::int32_t timeoutMilliseconds);
    ~HttpHelper() override;

    // Starts the thread. When no thread can be made, the failure is left in
    // the error message and the helper does not run.
    void startRequest();

protected:
    void run() override;

private:
    void exchange();
    bool cancelled() const;
    void setErrorMessage(const char* message);

    Atomic::CriticalSection& m_requestLock;
    String& m_errorMessage;
    String m_url;
    String m_body;
    std::atomic<bool>& m_cancelRequested;
    std::atomic<bool>& m_finished;
    std::shared_ptr<std::vector<std::uint8_t>> m_response;
    std::int32_t m_timeoutMilliseconds;
};

} // namespace Network
