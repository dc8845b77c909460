#include "monitor/AudioLinkThread.h"

#include "kvbase/util/Time.h"
#include "monitor/ZMQAudioSink.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <sys/eventfd.h>
#include <unistd.h>
#include <zmq.h>

namespace Corvel::DriverBridge::ZMQ {

namespace {

// No plan waits longer than this, whatever its clock says; a guard, not a
// rate (every time-out of the link is shorter).
constexpr double kLongestWaitMilliseconds = 60'000.0;

int milliseconds(checked_value<double> at, double now) noexcept {
    if (!at.valid)
        return static_cast<int>(AudioLinkThread::kUnbounded);
    // Rounded up: a wake a little early would find nothing due and sleep again.
    const double wait = std::ceil((at.value - now) * 1000.0);
    if (!(wait > 0.0))
        return 0;
    return static_cast<int>(std::min(wait, kLongestWaitMilliseconds));
}

} // namespace

AudioLinkThread::AudioLinkThread(ZMQAudioSink& sink)
    : Util::Thread(String("Audio Link"), Priority_Highest, false)
    , m_sink(sink)
    , m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (m_wakeFd < 0)
        throw std::runtime_error("the audio link's thread could not make its wake-up descriptor");
    if (!start()) {
        close(m_wakeFd);
        throw std::runtime_error("the audio link's thread could not be started");
    }
}

AudioLinkThread::~AudioLinkThread() {
    m_stopping.store(true);
    wake();
    terminate();
    close(m_wakeFd);
}

void AudioLinkThread::hurry() noexcept {
    if (!m_idleLooking.load() || m_sink.consumedFrames() == m_seenConsumed.load())
        return;
    if (!m_hurried.exchange(true))
        wake();
}

bool AudioLinkThread::waitForTurns(std::uint64_t count, std::chrono::milliseconds guard) const {
    m_waiters.fetch_add(1);
    m_turnWaiters.fetch_add(1);
    // The thread may be asleep for long: the waiter is work.
    wake();
    std::unique_lock<std::mutex> lock(m_waitMutex);
    const bool reached =
        m_turned.wait_for(lock, guard, [&] { return turns() >= count || state() == State::Finished; });
    m_turnWaiters.fetch_sub(1);
    m_waiters.fetch_sub(1);
    return reached && turns() >= count;
}

bool AudioLinkThread::waitForWait(const std::function<bool(std::int64_t)>& accept,
                                  std::chrono::milliseconds guard) const {
    m_waiters.fetch_add(1);
    std::unique_lock<std::mutex> lock(m_waitMutex);
    bool accepted = false;
    m_turned.wait_for(lock, guard, [&] {
        accepted = accept(lastWaitMilliseconds());
        return accepted || state() == State::Finished;
    });
    m_waiters.fetch_sub(1);
    return accepted;
}

void AudioLinkThread::wake() const noexcept {
    const std::uint64_t one = 1;
    // Fails only when the counter is full: the thread is woken then anyway.
    [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
}

void AudioLinkThread::drainWakes() const noexcept {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(m_wakeFd, &count, sizeof count);
}

void AudioLinkThread::run() {
    while (!m_stopping.load() && !stopRequested()) {
        const int timeout = plannedWait();
        // Without a socket (a connect that failed) there is only the wake-up
        // to wait on; the sink tries again once its time-out has passed. A
        // socket whose request waits for a connection is waited on until it
        // can send.
        void* socket = m_sink.socket();
        const short events = m_sink.awaitsConnection() ? ZMQ_POLLOUT : ZMQ_POLLIN;
        // The start signal is polled too, so that a host that begins to pull
        // while the thread sleeps on a plan made before is seen at once.
        zmq_pollitem_t items[3];
        int count = 0;
        items[count++] = {nullptr, m_wakeFd, ZMQ_POLLIN, 0};
        const int startItem = m_sink.startSignal() >= 0 ? count : -1;
        if (startItem >= 0)
            items[count++] = {nullptr, m_sink.startSignal(), ZMQ_POLLIN, 0};
        if (socket)
            items[count++] = {socket, 0, events, 0};
        // A signal of the host's ends the wait early (EINTR): a turn like
        // any other, after which the next wait is planned from the clock
        // again, so the plan's deadlines stand.
        zmq_poll(items, count, timeout);
        const bool woken = (items[0].revents & ZMQ_POLLIN) != 0;
        const bool started = startItem >= 0 && (items[startItem].revents & ZMQ_POLLIN) != 0;
        if (woken)
            drainWakes();
        if (started)
            m_sink.drainStartSignal();
        if (m_stopping.load() || stopRequested())
            break;
        if (woken)
            m_wokenTurns.fetch_add(1);
        if (started)
            m_startTurns.fetch_add(1);
        m_sink.pump();
        m_turns.fetch_add(1);
        notifyWaiters();
    }
}

int AudioLinkThread::plannedWait() {
    // Before the pulls are read: a start after them is signalled.
    m_sink.armStartSignal();
    const std::uint64_t consumed = m_sink.consumedFrames();
    AudioLinkSchedule::Link link;
    link.state = m_sink.state();
    link.timeoutAt = m_sink.timeoutAt();
    link.buffered = m_sink.bufferedFrames();
    link.lastPullAt = m_sink.hostPace().lastPullAt();
    link.hostPace = m_sink.hostPace().framesPerSecond();
    link.lowWater = m_sink.thresholds().lowWater;
    link.hostBlock = m_sink.scheduleBlockFrames();
    link.sampleRate = m_sink.sampleRate();
    const double now = Util::currentTimeSeconds();
    int timeout = milliseconds(m_schedule.next(link, now), now);

    m_seenConsumed.store(consumed);
    m_idleLooking.store(m_schedule.idleLooking());
    m_hurried.store(false);
    if (m_turnWaiters.load() > 0)
        timeout = timeout < 0 ? kWaiterTickMilliseconds : std::min(timeout, kWaiterTickMilliseconds);

    m_lastWait.store(timeout);
    m_waits.fetch_add(1);
    notifyWaiters();
    return timeout;
}

void AudioLinkThread::notifyWaiters() {
    // Both sequentially consistent, as in the waiting functions: either the
    // waiter sees the new count or this thread sees the waiter.
    if (m_waiters.load() > 0) {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_turned.notify_all();
    }
}

} // namespace Corvel::DriverBridge::ZMQ
