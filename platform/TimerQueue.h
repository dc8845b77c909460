#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace Platform {

// Timers whose callbacks run on a thread of the queue's own, the stand-in for
// the system's timer queue. Callbacks must be short and must not wait for the
// user-interface thread: the rule is that they only post to a run loop.
//
// Threads: add and remove from any thread. After remove() returns, the
// timer's callback is not running and never runs again, except when remove()
// is called from inside that callback, which then finishes normally.
class TimerQueue {
public:
    using TimerId = std::uint64_t;
    using Callback = std::function<void()>;

    virtual ~TimerQueue() = default;

    // First call after dueMs, then every periodMs; a period of 0 fires once.
    virtual TimerId add(std::uint32_t dueMs, std::uint32_t periodMs, Callback callback) = 0;
    // An unknown or finished id is ignored.
    virtual void remove(TimerId timer) = 0;
};

// The process's queue, whose thread starts with its first timer and stops as
// the exit destroys the queue. A forked child has none of that thread: the
// queue lets go of it there, unjoined, with the parent's timers, and starts
// a thread of the child's at the child's first timer.
TimerQueue& defaultTimerQueue();

// A queue with a thread of its own, on the system's monotonic clock.
std::unique_ptr<TimerQueue> createThreadTimerQueue();

} // namespace Platform
