#include "Canvas/UI/Native/windows/SimpleTimer.h"

#include "Canvas/UI/CanvasUICodeToken.h"
#include "Canvas/UI/LockBracket.h"
#include "Canvas/UI/ScopedOwnerUse.h"
#include "kvbase/util/CriticalSection.h"
#include "kvbase/util/ScopeExit.h"
#include "platform/RegisteredMessages.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace UI {

namespace {

// The window system's close message: the timer's message target treats it
// as the order to release a timer that was destroyed on another thread.
constexpr std::uint32_t kCloseMessage = 0x0010;
// The window system's first private message number: the order to arm a
// suspended timer, posted by resume() from another thread.
constexpr std::uint32_t kResumeMessage = 0x0400;

} // namespace

// Shared by the timer object, the message target's handler (which keeps it
// alive, as a window's user data would) and, through weak references, the
// run-loop timer and the timer-queue callback.
struct SimpleTimer::State {
    std::shared_ptr<CanvasUICodeToken> owner;
    Callback callback;
    bool tryLock = false;
    std::atomic<bool> closing{false};
    std::int32_t mode = WindowTimerTicks;
    std::uint32_t watchdogMs = kDefaultWatchdogMs;
    std::uint32_t intervalMs = 0;
    // Set by suspend(), cleared by resume(); the loop's thread arms the
    // timers only while it is clear.
    std::atomic<bool> suspended{false};
    std::atomic<bool> tickPending{false};

    std::weak_ptr<Platform::RunLoop> loop;
    Platform::TimerQueue* timerQueue = nullptr;
    // Set before the timer-queue timer exists and never changed after.
    Platform::RunLoop::TargetId target = 0;
    Platform::RunLoop::TimerId windowTimer = 0;
    Platform::TimerQueue::TimerId queueTimer = 0;

    // When the loop last served the run-loop timer (mode 1 watchdog).
    std::atomic<std::uint64_t> lastWindowTimerMs{0};
    std::atomic<bool> windowTimerSeen{false};

    // Points at the running tick's flag while the callback runs.
    bool* destroyedFlag = nullptr;
    bool released = false;

    // Callbacks running now (more than one when a callback runs a modal
    // loop): a destruction on another thread waits for them to end before
    // the timer's owner may go.
    std::mutex runningMutex;
    std::condition_variable runningEnded;
    int running = 0;
};

SimpleTimer::SimpleTimer(Callback callback, std::uint32_t intervalMs, bool tryLock,
                         std::shared_ptr<CanvasUICodeToken> owner, std::int32_t mode,
                         checked_value<unsigned int> watchdogMs, Services services)
    : m_state(std::make_shared<State>())
    , m_owner(std::move(owner))
    , m_creatingThread(std::this_thread::get_id()) {
    m_state->owner = m_owner;
    m_state->callback = std::move(callback);
    m_state->tryLock = tryLock;
    m_state->mode = mode;
    m_state->watchdogMs = watchdogMs.valueOr(kDefaultWatchdogMs);
    start(intervalMs, std::move(services));
}

SimpleTimer::SimpleTimer(void (*function)(void*), void* argument, std::uint32_t intervalMs, bool tryLock,
                         std::shared_ptr<CanvasUICodeToken> owner, std::int32_t mode,
                         checked_value<unsigned int> watchdogMs, Services services)
    : SimpleTimer(function ? Callback([function, argument] { function(argument); }) : Callback(), intervalMs,
                  tryLock, std::move(owner), mode, watchdogMs, std::move(services)) {}

SimpleTimer::~SimpleTimer() {
    if (!m_state)
        return;
    if (m_started) {
        if (std::this_thread::get_id() == m_creatingThread) {
            release(*m_state);
        } else {
            State& state = *m_state;
            Atomic::CriticalSection* lock = m_owner ? m_owner->lock() : nullptr;
            bool locked = false;
            if (lock) {
                if (state.tryLock) {
                    locked = lock->tryLock();
                } else {
                    lock->lock();
                    locked = true;
                }
            }
            // Closing is set under the running mutex: a tick either started
            // its callback before (and is waited for below) or sees closing.
            const auto markClosing = [&state] {
                std::lock_guard<std::mutex> running(state.runningMutex);
                state.closing = true;
            };
            try {
                ScopedOwnerUse use(m_owner);
                markClosing();
            } catch (...) {
                markClosing();
            }
            // The target's handler holds the state until the loop's thread
            // releases it on this message (or on a tick that sees closing).
            if (const auto loop = state.loop.lock())
                loop->post(state.target, kCloseMessage);
            // A callback that runs now (its tick held the lock this thread
            // could only try) ends before the destructor returns; no later
            // one starts, closing is set.
            {
                std::unique_lock<std::mutex> running(state.runningMutex);
                state.runningEnded.wait(running, [&state] { return state.running == 0; });
            }
            if (locked)
                lock->unlock();
        }
    }
    m_state.reset();
}

std::uint32_t SimpleTimer::tickMessage() {
    static const std::uint32_t message =
        Platform::registerMessage("Quorlan_WM_KV_SIMPLETIMER_NORMAL_PRIORITY_TICK");
    return message;
}

void SimpleTimer::start(std::uint32_t intervalMs, Services services) {
    State& state = *m_state;
    try {
        m_loop = services.runLoop ? std::move(services.runLoop) : Platform::RunLoop::forCurrentThread();
        state.loop = m_loop;
        state.timerQueue = services.timerQueue ? services.timerQueue : &Platform::defaultTimerQueue();
        const std::uint32_t message = tickMessage();
        state.intervalMs = intervalMs;
        state.target = m_loop->addTarget(
            [pinned = m_state, message](std::uint32_t received, std::uintptr_t, std::intptr_t) {
                if (received == message || received == kCloseMessage || received == kResumeMessage)
                    onMessage(pinned, received);
            });
        arm(m_state, false);
        m_started = true;
    } catch (...) {
        // Not started: it never ticks, and destruction only drops the state.
        try {
            release(state);
        } catch (...) {
        }
        m_started = false;
    }
}

void SimpleTimer::suspend() {
    if (!m_started || !m_state || std::this_thread::get_id() != m_creatingThread)
        return;
    m_state->suspended = true;
    disarm(*m_state);
}

bool SimpleTimer::isSuspended() const noexcept {
    return m_state && m_state->suspended.load();
}

void SimpleTimer::resume() {
    if (!m_started || !m_state)
        return;
    State& state = *m_state;
    state.suspended = false;
    if (std::this_thread::get_id() == m_creatingThread) {
        arm(m_state, true);
        return;
    }
    if (const auto loop = state.loop.lock())
        loop->post(state.target, kResumeMessage);
}

// The loop's thread: (re)starts the run-loop timer and, in mode 1, the
// timer-queue timer, unless they run or the timer is suspended or released.
void SimpleTimer::arm(const std::shared_ptr<State>& state, bool loopServing) {
    if (state->released || state->suspended || state->windowTimer != 0)
        return;
    const auto loop = state->loop.lock();
    if (!loop)
        return;
    const std::weak_ptr<State> weak = state;
    state->windowTimer = loop->addTimer(state->intervalMs, [weak] { onWindowTimer(weak); });
    if (state->mode == TimerQueueTicks) {
        // A resume runs on the loop's thread, which is serving the loop right
        // now: the watchdog counts from here, and the first tick comes with
        // the queue's first period rather than a period later. A new timer
        // posts nothing before the loop has served its run-loop timer once.
        state->lastWindowTimerMs = loopServing ? loop->nowMs() : 0;
        state->windowTimerSeen = loopServing;
        state->queueTimer =
            state->timerQueue->add(state->intervalMs, state->intervalMs, [weak] { onTimerQueueTick(weak); });
    }
}

void SimpleTimer::disarm(State& state) {
    // Waits for a timer-queue callback in flight, so none posts afterwards.
    if (state.queueTimer && state.timerQueue)
        state.timerQueue->remove(state.queueTimer);
    state.queueTimer = 0;
    if (const auto loop = state.loop.lock()) {
        if (state.windowTimer)
            loop->removeTimer(state.windowTimer);
    }
    state.windowTimer = 0;
}

void SimpleTimer::onMessage(const std::shared_ptr<State>& state, std::uint32_t message) {
    if (state->released)
        return;
    if (message == kCloseMessage) {
        if (state->closing)
            release(*state);
        return;
    }
    if (message == kResumeMessage) {
        arm(state, true);
        return;
    }
    // Posted before a suspend: the suspended timer ticks no more, and the
    // next resumed period may post again.
    if (state->suspended) {
        state->tickPending = false;
        return;
    }
    tick(state);
}

void SimpleTimer::onWindowTimer(const std::weak_ptr<State>& weakState) {
    const std::shared_ptr<State> state = weakState.lock();
    if (!state || state->released)
        return;
    if (state->mode == TimerQueueTicks) {
        const auto loop = state->loop.lock();
        state->lastWindowTimerMs = loop ? loop->nowMs() : 0;
        state->windowTimerSeen = true;
        return;
    }
    tick(state);
}

void SimpleTimer::onTimerQueueTick(const std::weak_ptr<State>& weakState) {
    // On the timer-queue thread: read the state and post, nothing else.
    const std::shared_ptr<State> state = weakState.lock();
    if (!state)
        return;
    const auto loop = state->loop.lock();
    if (!loop || !state->windowTimerSeen)
        return;
    const std::uint64_t now = loop->nowMs();
    const std::uint64_t last = state->lastWindowTimerMs;
    if (now > last && now - last > state->watchdogMs)
        return;
    if (state->tickPending.exchange(true))
        return;
    if (!loop->post(state->target, tickMessage()))
        state->tickPending = false;
}

bool SimpleTimer::tick(const std::shared_ptr<State>& state) {
    bool destroyed = false;
    {
        LockBracket bracket(state->owner,
                            state->tryLock ? LockBracket::Wait::TryOnce : LockBracket::Wait::Block);
        if (!bracket.entered()) {
            state->tickPending = false;
            return false;
        }
        bool run = false;
        {
            std::lock_guard<std::mutex> running(state->runningMutex);
            run = !state->closing;
            if (run)
                ++state->running;
        }
        if (run) {
            state->destroyedFlag = &destroyed;
            Util::ScopeExit tickEnd([&state = *state, &destroyed] {
                if (!destroyed) {
                    state.destroyedFlag = nullptr;
                    state.tickPending = false;
                }
            });
            Util::ScopeExit runEnd([&state = *state] {
                {
                    std::lock_guard<std::mutex> running(state.runningMutex);
                    --state.running;
                }
                state.runningEnded.notify_all();
            });
            if (state->callback)
                state->callback();
        }
    }
    // Deleted inside its own callback: everything was released then.
    if (destroyed)
        return true;
    if (state->closing) {
        release(*state);
        return true;
    }
    return false;
}

void SimpleTimer::release(State& state) {
    if (state.released)
        return;
    state.released = true;
    const bool insideTick = state.destroyedFlag != nullptr;
    if (state.destroyedFlag) {
        *state.destroyedFlag = true;
        state.destroyedFlag = nullptr;
    }
    disarm(state);
    if (const auto loop = state.loop.lock()) {
        if (state.target)
            loop->removeTarget(state.target);
    }
    state.owner.reset();
    // A running callback finishes first; the state's end releases it then.
    if (!insideTick)
        state.callback = nullptr;
}

} // namespace UI
