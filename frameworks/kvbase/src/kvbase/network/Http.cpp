#include "kvbase/network/Http.h"

#include "kvbase/util/Time.h"

namespace Network {

Http::Http()
    : Http(TickSource(&Util::tickCount)) {}

Http::Http(TickSource tickSource)
    : m_requestLock(std::make_unique<Atomic::CriticalSection>("HTTP Query"))
    , m_tickSource(tickSource ? std::move(tickSource) : TickSource(&Util::tickCount)) {}

Http::~Http() {
    stop();
}

void Http::post(const String& url, const String& body, std::int32_t timeoutMilliseconds) {
    if (m_worker && m_worker->isRunning())
        ::Exception::raise(Exception::ConnectionError(pendingMessage));

    {
        Atomic::CriticalSection::ScopedLock lock(*m_requestLock);
        m_errorMessage = String();
        m_cancelRequested.store(false, std::memory_order_release);
        m_finished.store(false, std::memory_order_release);
        m_timeoutMilliseconds = timeoutMilliseconds;
        m_startTick = m_tickSource();
        m_response = std::make_shared<std::vector<std::uint8_t>>();
    }

    m_worker = std::make_unique<HttpHelper>(*m_requestLock, m_errorMessage, url, body, m_cancelRequested,
                                            m_finished, m_response, timeoutMilliseconds);
    m_worker->startRequest();
}

bool Http::poll() {
    if (!errorMessage().isEmpty()) {
        stop();
        m_finished.store(true, std::memory_order_release);
        return true;
    }
    if (m_finished.load(std::memory_order_acquire))
        return true;
    if (m_timeoutMilliseconds < 0)
        return false;
    // Unsigned difference: the wrap of the tick counter is harmless.
    const std::uint32_t elapsed = m_tickSource() - m_startTick;
    if (elapsed <= static_cast<std::uint32_t>(m_timeoutMilliseconds))
        return false;

    stop();
    {
        Atomic::CriticalSection::ScopedLock lock(*m_requestLock);
        // The helper may have finished or failed while it was being stopped;
        // its own result stands then.
        if (m_errorMessage.isEmpty() && !m_finished.load(std::memory_order_acquire))
            m_errorMessage = String(timeoutMessage);
    }
    m_finished.store(true, std::memory_order_release);
    return true;
}

String Http::errorMessage() const {
    Atomic::CriticalSection::ScopedLock lock(*m_requestLock);
    return m_errorMessage;
}

void Http::stop() {
    m_cancelRequested.store(true, std::memory_order_release);
    if (!m_worker)
        return;
    m_worker->join();
}

} // namespace Network
