#pragma once

#include "platform/PerformanceCounter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace Platform {

// The user-interface thread's run loop: what the window system's message
// loop does for a Windows host, here driven by the host through one file
// descriptor and one "run what is due" call. It holds
//   - message targets (the stand-in for message-only windows): a handler that
//     receives the messages posted to the target's id;
//   - posted messages, queued from any thread and delivered in posting order;
//   - periodic timers (the window timers), which never burst to catch up;
//   - file descriptors whose readiness calls a callback (the X connection).
// descriptor() is an epoll descriptor over an eventfd and the registered
// descriptors: it becomes readable when a message is posted, a registered
// descriptor is ready or the timers changed; runDue() runs what is due and
// answers the milliseconds until the next timer, or -1 when there is none.
//
// Threads: a loop is bound to the thread that created it. post(), wake(),
// descriptor(), nowMs(), isLoopThread(), runOnLoopThread(),
// runOnLoopThreadUnless(), postWork() and the three removals may be called
// from any thread; running the loop and adding to it only on the loop's
// thread (std::logic_error elsewhere). The removals are
// open to every thread so that an owner's destructor never throws on the
// wrong one; removed there, a callback that the loop's thread is running (or
// has just picked) still finishes, so an owner whose callbacks reach into it
// removes them on the loop's thread. Every callback runs on the loop's thread
// inside runDue(), and may add or remove targets, timers and descriptors, its
// own included, or run the loop again (a modal loop).
//
// The loop's thread does its window-system work (its X connection, used
// without Xlib's own locks) only while it holds workLock(): runDue() holds it
// throughout, and the host callback holds it around the calls it runs on
// that thread. Another thread that must do that work itself - the host
// deletes an instance while the loop's thread runs nothing of ours and takes
// no hand-off - holds it instead; the loop's thread then waits at its next
// runDue() until that work is done.
class RunLoop {
public:
    using TargetId = std::uint64_t;
    using TimerId = std::uint64_t;
    using MessageHandler =
        std::function<void(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)>;
    using TimerCallback = std::function<void()>;
    // Gets the Readable/Writable/Error/HangUp bits that are set.
    using DescriptorCallback = std::function<void(std::uint32_t events)>;

    enum DescriptorEvents : std::uint32_t { Readable = 1, Writable = 2, Error = 4, HangUp = 8 };

    // Shorter timer intervals are raised to this, as the window system does.
    static constexpr std::uint32_t kMinimumIntervalMs = 10;
    // A full queue refuses further posts, as the window system's does.
    static constexpr std::size_t kMaxPendingMessages = 10000;

    // A loop bound to the calling thread, its timers on `clock` (which must
    // outlive it). Throws std::system_error when the system refuses the
    // descriptors.
    static std::shared_ptr<RunLoop> create(const PerformanceCounter& clock = monotonicCounter());
    // The calling thread's own loop on the system clock, created on first use
    // and kept until the thread ends.
    static std::shared_ptr<RunLoop> forCurrentThread();

    virtual ~RunLoop() = default;

    // Any thread.
    virtual int descriptor() const noexcept = 0;
    virtual bool isLoopThread() const noexcept = 0;
    // Milliseconds on the loop's clock.
    virtual std::uint64_t nowMs() const noexcept = 0;
    // Makes descriptor() readable so that the host calls runDue() soon.
    virtual void wake() noexcept = 0;
    // Queues a message for the target. False when the target does not exist
    // (any more) or the queue is full; a message whose target goes before
    // delivery is dropped.
    virtual bool post(TargetId target, std::uint32_t message, std::uintptr_t wParam = 0,
                      std::intptr_t lParam = 0) = 0;
    // Runs work on the loop's thread and returns once it has run: directly
    // when called there, else inside the loop thread's runDue() (at the end
    // of the round under way, or early in the next, ahead of the posted
    // messages), after the work handed over before it, while the caller
    // waits. False, with work not run, when the loop's thread has run no
    // handed-over work for timeoutMs of the loop's clock while this waited
    // (it does not run its loop; the work is withdrawn then), or has ended
    // (forCurrentThread's loops only). Once begun, the caller waits for its
    // end without a bound.
    // What work throws is thrown again here. The caller must hold nothing
    // that work, or the loop's thread before it reaches work, waits for.
    // A caller whose host cancels its thread while the work is still queued
    // unwinds from here, the work withdrawn; once begun, the cancellation
    // waits for the work's end (platform/ThreadCancellation.h). The loop's
    // thread cancelled inside the work unwinds, and the caller gets a
    // std::runtime_error.
    virtual bool runOnLoopThread(const std::function<void()>& work, std::uint32_t timeoutMs) = 0;
    // As runOnLoopThread, but the work is also withdrawn (false, not run)
    // once `withdrawn` answers true while it is still queued: the caller's
    // reason to wait went away (the instance it was for is being deleted).
    // `withdrawn` is asked on the calling thread, between short waits, under
    // a lock of the loop: it must take no lock that work or a post takes.
    virtual bool runOnLoopThreadUnless(const std::function<void()>& work, std::uint32_t timeoutMs,
                                       const std::function<bool()>& withdrawn) = 0;
    // Queues work for the loop's thread and returns at once: it runs there
    // inside runDue(), with the hand-offs, at the end of the round under way
    // or in the next one. False, with work dropped, when the loop's thread
    // has ended. When that thread ends first, the work runs as it ends, on a
    // thread of its own while the ending thread waits (forCurrentThread's
    // loops only), unless the process's exit has begun by then: it is
    // dropped with the process, as it may reach the statics the exit
    // destroys (Platform::WorkBeforeExit). What work throws is dropped, as
    // nobody waits for it.
    virtual bool postWork(std::function<void()> work) = 0;
    // True once the thread of a forCurrentThread loop has ended: nothing
    // runs the loop any more.
    virtual bool loopThreadEnded() const noexcept = 0;
    // Any thread (see Threads above). Re-entrant, so that a modal loop can
    // run the loop again.
    virtual std::recursive_mutex& workLock() noexcept = 0;

    // Any thread (see Threads above). Unknown or removed ids are ignored.
    virtual void removeTarget(TargetId target) = 0;
    virtual void removeTimer(TimerId timer) = 0;
    virtual void removeDescriptor(int fd) = 0;

    // The loop's thread only. Ids are never reused within the process.
    virtual int runDue() = 0;
    virtual TargetId addTarget(MessageHandler handler) = 0;
    // First due one interval from now.
    virtual TimerId addTimer(std::uint32_t intervalMs, TimerCallback callback) = 0;
    // Level-triggered; a descriptor given again replaces its callback. Throws
    // std::system_error when the system refuses the descriptor.
    virtual void addDescriptor(int fd, std::uint32_t events, DescriptorCallback callback) = 0;
};

// Waits until fd is readable or timeoutMs passed (-1: no limit). False on
// time-out or error. A cancellation point: where the caller lets the host's
// cancellation of the thread in (Platform::CancellationAllowed, a modal
// loop's wait), the thread unwinds from here.
bool waitReadable(int fd, int timeoutMs);

} // namespace Platform
