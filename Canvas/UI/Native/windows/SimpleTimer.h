#pragma once

#include "kvbase/util/checked_value.h"
#include "kvbase/util/noncopyable.h"
#include "platform/RunLoop.h"
#include "platform/TimerQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace UI {

class CanvasUICodeToken;

// Where a SimpleTimer lives; empty members mean the creating thread's run
// loop and the process's timer queue. Tests give their own.
struct SimpleTimerServices {
    std::shared_ptr<Platform::RunLoop> runLoop;
    Platform::TimerQueue* timerQueue = nullptr;
};

// Calls a function periodically on the thread that created it (the
// user-interface thread), each tick inside the owner token's lock bracket
// (LockBracket): blocking, or a single try with tryLock, in which case a tick
// that finds the lock busy is skipped and the next period tries again.
//
// Mode 0 ticks straight from a run-loop timer. Mode 1 ticks from a
// timer-queue thread that posts a tick message to the run loop, at most one
// at a time; the run-loop timer then only feeds a watchdog: while the loop
// has not served it within the watchdog period (a blocked thread), and
// before it has served it once, no tick messages are posted, so a stalled
// thread is not flooded.
//
// Threads: construct on the thread that is to receive the ticks (it must
// have a run loop that someone pumps: the thread's own one unless one is
// given). Destroy it there to stop at once, also from inside its own
// callback. Destroyed on another thread, it takes the owner's lock (a single
// try with tryLock), marks itself closing inside the token's bracket, posts
// a close to the loop and waits for a callback that is running to end: no
// callback runs after the destructor returns, and the loop's thread releases
// the rest.
class SimpleTimer : noncopyable {
public:
    using Callback = std::function<void()>;

    enum Mode : std::int32_t { WindowTimerTicks = 0, TimerQueueTicks = 1 };

    static constexpr std::uint32_t kDefaultWatchdogMs = 750;

    using Services = SimpleTimerServices;

    SimpleTimer(Callback callback, std::uint32_t intervalMs, bool tryLock,
                std::shared_ptr<CanvasUICodeToken> owner, std::int32_t mode = WindowTimerTicks,
                checked_value<unsigned int> watchdogMs = {}, Services services = {});
    SimpleTimer(void (*function)(void*), void* argument, std::uint32_t intervalMs, bool tryLock,
                std::shared_ptr<CanvasUICodeToken> owner, std::int32_t mode = WindowTimerTicks,
                checked_value<unsigned int> watchdogMs = {}, Services services = {});
    virtual ~SimpleTimer();

    // False when setting up failed: such a timer never ticks.
    bool isStarted() const noexcept { return m_started; }

    // Stops the ticks until resume(), leaving nothing on the run loop or the
    // timer queue: a suspended timer costs its thread no wake-up. The
    // creating thread only.
    void suspend();
    // Ticks again, the first tick one interval later. Any thread: from
    // another one it posts the order to the timer's loop and returns at once.
    // Cheap when the timer runs already. A tick posted before a suspend is
    // dropped, so none runs between suspend() and resume().
    void resume();
    // Between suspend() and resume().
    bool isSuspended() const noexcept;

    // The registered "normal priority tick" message of mode 1.
    static std::uint32_t tickMessage();

private:
    struct State;

    void start(std::uint32_t intervalMs, Services services);
    static void onMessage(const std::shared_ptr<State>& state, std::uint32_t message);
    static void onWindowTimer(const std::weak_ptr<State>& weakState);
    static void onTimerQueueTick(const std::weak_ptr<State>& weakState);
    static void arm(const std::shared_ptr<State>& state, bool loopServing);
    static void disarm(State& state);
    static bool tick(const std::shared_ptr<State>& state);
    static void release(State& state);

    // The callback lives in the state, so that a tick keeps it alive while
    // the callback deletes its own timer.
    std::shared_ptr<State> m_state;
    std::shared_ptr<CanvasUICodeToken> m_owner;
    // Keeps the loop alive as long as the timer; the state only observes it.
    std::shared_ptr<Platform::RunLoop> m_loop;
    std::thread::id m_creatingThread;
    bool m_started = false;
};

} // namespace UI
