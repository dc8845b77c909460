#include "kvbase/network/Http.h"

#include "kvbase/util/Time.h"

namespace Network {

Http::Http()
    : Http(TickSource(&Util::tickCount)) {}

Http::Http(TickSource tickSource, SessionMaker makeSession)
    : m_request(std::make_shared<HttpRequestState>())
    , m_tickSource(tickSource ? std::move(tickSource) : TickSource(&Util::tickCount))
    , m_makeSession(std::move(makeSession)) {}

Http::~Http() {
    letGo();
}

void Http::post(const String& url, const String& body, std::int32_t timeoutMilliseconds) {
    if (m_worker && m_worker->isRunning() && !m_request->finished.load(std::memory_order_acquire) &&
        errorMessage().isEmpty())
        ::Exception::raise(Exception::ConnectionError(pendingMessage));

    // A finished request's helper may still be winding down: it goes on its
    // own, and the new request gets a state of its own.
    letGo();
    auto request = std::make_shared<HttpRequestState>();
    auto worker = std::make_unique<HttpHelper>(request, url, body, timeoutMilliseconds, m_makeSession);
    m_request = std::move(request);
    m_timeoutMilliseconds = timeoutMilliseconds;
    m_startTick = m_tickSource();
    m_worker = std::move(worker);
    m_worker->startRequest();
}

bool Http::poll() {
    if (!errorMessage().isEmpty()) {
        letGo();
        m_request->finished.store(true, std::memory_order_release);
        return true;
    }
    if (m_request->finished.load(std::memory_order_acquire))
        return true;
    if (!m_worker || m_timeoutMilliseconds < 0)
        return false;
    // Unsigned difference: the wrap of the tick counter is harmless.
    const std::uint32_t elapsed = m_tickSource() - m_startTick;
    if (elapsed <= static_cast<std::uint32_t>(m_timeoutMilliseconds))
        return false;

    m_request->cancelRequested.store(true, std::memory_order_release);
    {
        Atomic::CriticalSection::ScopedLock lock(m_request->lock);
        // The helper may have finished or failed before it saw the cancel;
        // its own result stands then. After it, it writes nothing.
        if (m_request->errorMessage.isEmpty() && !m_request->finished.load(std::memory_order_acquire))
            m_request->errorMessage = String(timeoutMessage);
    }
    letGo();
    m_request->finished.store(true, std::memory_order_release);
    return true;
}

String Http::errorMessage() const {
    Atomic::CriticalSection::ScopedLock lock(m_request->lock);
    return m_request->errorMessage;
}

void Http::stop() {
    m_request->cancelRequested.store(true, std::memory_order_release);
    if (m_worker)
        m_worker->join();
}

void Http::letGo() noexcept {
    m_request->cancelRequested.store(true, std::memory_order_release);
    m_worker.reset();
}

} // namespace Network
