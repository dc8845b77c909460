#include "monitor/AudioLinkThread.h"

#include "monitor/ZMQAudioSink.h"

#include <stdexcept>

#include <zmq.h>

namespace Corvel::DriverBridge::ZMQ {

AudioLinkThread::AudioLinkThread(ZMQAudioSink& sink)
    : Util::Thread(String("Audio Link"), Priority_Highest, false)
    , m_sink(sink) {
    if (!start())
        throw std::runtime_error("the audio link's thread could not be started");
}

AudioLinkThread::~AudioLinkThread() {
    terminate();
}

bool AudioLinkThread::waitForTurns(std::uint64_t count, std::chrono::milliseconds guard) const {
    m_waiters.fetch_add(1);
    std::unique_lock<std::mutex> lock(m_waitMutex);
    const bool reached =
        m_turned.wait_for(lock, guard, [&] { return turns() >= count || state() == State::Finished; });
    m_waiters.fetch_sub(1);
    return reached && turns() >= count;
}

void AudioLinkThread::run() {
    while (!stopRequested()) {
        // Without a socket (a connect that failed) there is nothing to wait
        // on but the tick; the sink tries again once its time-out has passed.
        if (void* socket = m_sink.socket()) {
            zmq_pollitem_t item{socket, 0, ZMQ_POLLIN, 0};
            zmq_poll(&item, 1, kTickMilliseconds);
        } else {
            zmq_poll(nullptr, 0, kTickMilliseconds);
        }
        if (stopRequested())
            break;
        m_sink.pump();
        // Both sequentially consistent, as in waitForTurns: either the waiter
        // sees the new count or this thread sees the waiter.
        m_turns.fetch_add(1);
        if (m_waiters.load() > 0) {
            std::lock_guard<std::mutex> lock(m_waitMutex);
            m_turned.notify_all();
        }
    }
}

} // namespace Corvel::DriverBridge::ZMQ
