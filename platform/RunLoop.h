#pragma once

#include "platform/PerformanceCounter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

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
// descriptor(), nowMs() and isLoopThread() may be called from any thread;
// everything else only on the loop's thread (std::logic_error elsewhere).
// Every callback runs on the loop's thread inside runDue(), and may add or
// remove targets, timers and descriptors, its own included, or run the loop
// again (a modal loop).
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

    // The loop's thread only. Ids are never reused within the process.
    virtual int runDue() = 0;
    virtual TargetId addTarget(MessageHandler handler) = 0;
    virtual void removeTarget(TargetId target) = 0;
    // First due one interval from now.
    virtual TimerId addTimer(std::uint32_t intervalMs, TimerCallback callback) = 0;
    virtual void removeTimer(TimerId timer) = 0;
    // Level-triggered; a descriptor given again replaces its callback. Throws
    // std::system_error when the system refuses the descriptor.
    virtual void addDescriptor(int fd, std::uint32_t events, DescriptorCallback callback) = 0;
    virtual void removeDescriptor(int fd) = 0;
};

// Waits until fd is readable or timeoutMs passed (-1: no limit). False on
// time-out or error.
bool waitReadable(int fd, int timeoutMs) noexcept;

} // namespace Platform
