#pragma once

#include "kvbase/util/Thread.h"
#include "monitor/AudioLinkSchedule.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace Corvel::DriverBridge::ZMQ {

class ZMQAudioSink;

// The thread that does the audio link's socket work for one monitor element:
// it sleeps until there is work, pumps the sink (receives, requests,
// time-outs and reconnects) and sleeps again, until it is stopped. Work is a
// reply on the sink's socket, a wake-up (stop, hurry, a waiter), or the time
// its AudioLinkSchedule names: a time-out, the moment the host's blocks take
// the buffer below its low water, or a look while the host plays nothing.
// While the host plays, its audio thread never wakes it, so that it makes no
// system call for it: the thread predicts the low-water crossing from the
// pace and time of the host's pulls (AudioLinkSchedule). Only a host that
// begins to pull after a pause, while this thread sleeps on a plan made
// before, wakes it, through the sink's start signal (one eventfd write); so
// does a host that announces another block size (ZMQAudioSink::hostBlockHintChanged),
// so that the larger blocks are asked for before the first of them.
//
// Idle costs: without a reply in flight and while the host plays nothing it
// wakes at most every two seconds; while the sink waits for a connection to
// the editor it sleeps until the socket can send. A host that starts playing
// after a pause is seen at its first pull (the start signal); the control
// side's periodic idle work also calls hurry(), which wakes it when the host
// has played while it only looked now and then (a sink without a start
// signal).
//
// Threads: made and destroyed on the control thread; destruction stops the
// thread and waits for it, so the sink must outlive this object and nobody
// else may use the sink's link side meanwhile. The thread takes no lock that
// the audio thread takes. turns(), waits(), wokenTurns(), startTurns(),
// lastWaitMilliseconds() and hurry() may be called on any thread but the audio thread (hurry may make a
// system call); waitForTurns and waitForWait are for a thread that may block
// (tests, diagnostics), and must have returned before the object is
// destroyed. The thread of an instance the host never deleted runs on
// through the process's exit, after the statics are destroyed: it may use
// no static that is ever destroyed (library/entry/CoreLibrary.h, "At the
// process's edges").
class AudioLinkThread final : private Util::Thread {
public:
    // The longest wait while someone waits for turns: they then come at the
    // pace the link once had throughout.
    static constexpr int kWaiterTickMilliseconds = 5;
    // lastWaitMilliseconds() of a wait without a time limit.
    static constexpr std::int64_t kUnbounded = -1;

    // Starts the thread. Throws std::runtime_error when the system cannot
    // make one or its wake-up descriptor.
    explicit AudioLinkThread(ZMQAudioSink& sink);
    ~AudioLinkThread() override;

    // Waits and pumps completed since the start.
    std::uint64_t turns() const noexcept { return m_turns.load(); }
    // Waits begun since the start.
    std::uint64_t waits() const noexcept { return m_waits.load(); }
    // Turns that a wake-up began (hurry, a waiter for turns).
    std::uint64_t wokenTurns() const noexcept { return m_wokenTurns.load(); }
    // Turns that the sink's start signal began (see ZMQAudioSink::startSignal):
    // the host's start, or its announcement of another block size.
    std::uint64_t startTurns() const noexcept { return m_startTurns.load(); }
    // The time limit of the wait begun last, in milliseconds; kUnbounded
    // when it waits for an event only.
    std::int64_t lastWaitMilliseconds() const noexcept { return m_lastWait.load(); }

    // Wakes the thread when the host has consumed frames since the thread
    // last looked and it was only looking while nothing was consumed. Cheap
    // otherwise: two atomic loads.
    void hurry() noexcept;

    // Waits until at least count turns have completed, waking the thread for
    // them. False when guard passed first, or the thread has ended.
    bool waitForTurns(std::uint64_t count, std::chrono::milliseconds guard) const;
    // Waits, without waking the thread, until a wait it begins satisfies
    // accept (given the wait's limit as lastWaitMilliseconds gives it).
    // False when guard passed first, or the thread has ended.
    bool waitForWait(const std::function<bool(std::int64_t)>& accept, std::chrono::milliseconds guard) const;

private:
    void run() override;
    void wake() const noexcept;
    void drainWakes() const noexcept;
    int plannedWait();
    void notifyWaiters();

    ZMQAudioSink& m_sink;
    AudioLinkSchedule m_schedule;
    // An eventfd, polled beside the sink's socket.
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::uint64_t> m_turns{0};
    std::atomic<std::uint64_t> m_waits{0};
    std::atomic<std::uint64_t> m_wokenTurns{0};
    std::atomic<std::uint64_t> m_startTurns{0};
    std::atomic<std::int64_t> m_lastWait{kUnbounded};
    // For hurry(): what the thread saw consumed when it last planned, and
    // whether that plan was an idle look; hurried keeps to one wake-up per
    // plan.
    std::atomic<std::uint64_t> m_seenConsumed{0};
    std::atomic<bool> m_idleLooking{false};
    std::atomic<bool> m_hurried{false};
    // For waitForTurns and waitForWait: the thread locks it only while
    // someone waits.
    mutable std::mutex m_waitMutex;
    mutable std::condition_variable m_turned;
    mutable std::atomic<int> m_waiters{0};
    mutable std::atomic<int> m_turnWaiters{0};
};

} // namespace Corvel::DriverBridge::ZMQ
