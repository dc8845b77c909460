#pragma once

#include "kvbase/util/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Corvel::DriverBridge::ZMQ {

class ZMQAudioSink;

// The thread that does the audio link's socket work for one monitor element:
// it waits on the sink's socket, or at most kTickMilliseconds, and then pumps
// the sink (receives, requests, time-outs and reconnects), over and over
// until it is stopped. Waking on the tick is what notices that the host's
// audio thread has taken the buffer below its low water, and that a request
// has gone unanswered too long: the audio thread never wakes it, so it never
// has to make a system call for it.
//
// Threads: made and destroyed on the control thread; destruction stops the
// thread and waits for it (within a tick), so the sink must outlive this
// object and nobody else may use the sink's link side meanwhile. The thread
// takes no lock that the audio thread takes. turns() may be read on any
// thread; waitForTurns is for a thread that may block (tests, diagnostics),
// and must have returned before the object is destroyed.
class AudioLinkThread final : private Util::Thread {
public:
    static constexpr int kTickMilliseconds = 5;

    // Starts the thread. Throws std::runtime_error when the system cannot
    // make one.
    explicit AudioLinkThread(ZMQAudioSink& sink);
    ~AudioLinkThread() override;

    // Waits and pumps completed since the start.
    std::uint64_t turns() const noexcept { return m_turns.load(); }

    // Waits until at least count turns have completed. False when guard
    // passed first, or the thread has ended.
    bool waitForTurns(std::uint64_t count, std::chrono::milliseconds guard) const;

private:
    void run() override;

    ZMQAudioSink& m_sink;
    std::atomic<std::uint64_t> m_turns{0};
    // Only for waitForTurns: the thread locks it only while someone waits.
    mutable std::mutex m_waitMutex;
    mutable std::condition_variable m_turned;
    mutable std::atomic<int> m_waiters{0};
};

} // namespace Corvel::DriverBridge::ZMQ
