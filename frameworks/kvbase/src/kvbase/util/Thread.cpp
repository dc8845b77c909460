/*
 * Runs a derived class's work on a std::thread and tracks it through the states Idle, Starting,
 * Running and Finished. The owner's calls take turns on m_lock; entry() itself does not take it
 * and reports through setState(), which wakes a timed join(). Finished lasts until the owner's
 * next call, which joins the system thread and returns the state to Idle. A process-wide counter
 * rises with each started thread and falls with each joined one.
 */
#include "kvbase/util/Thread.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <system_error>

namespace Util {

namespace {

std::atomic<std::size_t> g_threadsNotJoined{0};

// The relative priority each level asks for, on the -15 .. 15 scale.
int relativePriorityOf(int priority) {
    switch (priority) {
    case Thread::Priority_Idle:
        return -15;
    case Thread::Priority_Lowest:
        return -2;
    case Thread::Priority_BelowNormal:
        return -1;
    case Thread::Priority_Normal:
        return 0;
    case Thread::Priority_AboveNormal:
        return 1;
    case Thread::Priority_Highest:
        return 2;
    case Thread::Priority_TimeCritical:
    case Thread::Priority_ProAudio:
        return 15;
    default:
        return 0;
    }
}

} // namespace

unsigned int currentThreadId() noexcept {
    return Platform::currentThreadId();
}

void sleep(unsigned int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::size_t threadsNotJoined() noexcept {
    return g_threadsNotJoined.load(std::memory_order_acquire);
}

void noteThreadStarted() noexcept {
    g_threadsNotJoined.fetch_add(1, std::memory_order_acq_rel);
}

void noteThreadJoined() noexcept {
    g_threadsNotJoined.fetch_sub(1, std::memory_order_acq_rel);
}

// Starts nothing; the work begins with start(). The control is kept by reference and must outlive
// this object.
Thread::Thread(const String& name, Priority priority, bool initialiseCOM, Platform::ThreadControl& control)
    : m_name(name)
    , m_priority(priority)
    , m_lock(std::make_unique<Atomic::CriticalSection>(String("%1 critical section").arg(name)))
    , m_initialiseCOM(initialiseCOM)
    , m_control(control) {}

Thread::~Thread() {
    {
        // The inner scope releases the lock before m_lock is reset; otherwise the guard would
        // unlock a destroyed critical section.
        Atomic::CriticalSection::ScopedLock lock(*m_lock);
        tidyFinished();
        if (m_thread.joinable())
            stopAndJoin();
    }
    m_lock.reset();
}

bool Thread::start() {
    Atomic::CriticalSection::ScopedLock lock(*m_lock);
    tidyFinished();
    if (m_thread.joinable()) {
        // The stop flag is not raised here, so the earlier run has to end by its own doing before
        // this returns.
        joinThread();
        setState(State::Idle);
    }
    // Cleared before the new thread exists, or the new run could see the request meant for the
    // previous one.
    m_stopRequested.store(false, std::memory_order_release);
    // Set before the thread is created; set afterwards, it could overwrite the Running or Finished
    // that the new thread had already reported.
    setState(State::Starting);
    try {
        m_thread = std::thread([this] { entry(); });
        // Reached only once the thread exists, so a failed creation leaves the count alone.
        noteThreadStarted();
    } catch (const std::system_error&) {
        // No thread means nothing runs: say so, rather than report a
        // thread that is "starting" for ever.
        setState(State::Idle);
        return false;
    }
    return true;
}

bool Thread::isRunning() {
    Atomic::CriticalSection::ScopedLock lock(*m_lock);
    tidyFinished();
    const State now = state();
    return now == State::Starting || now == State::Running;
}

bool Thread::join(checked_value<unsigned int> milliseconds) {
    Atomic::CriticalSection::ScopedLock lock(*m_lock);
    tidyFinished();
    if (!m_thread.joinable()) {
        setState(State::Idle);
        return true;
    }
    if (milliseconds.valid) {
        // m_lock stays held during this wait, which works because entry() reaches Finished without
        // it. The state lock must end with this block, since setState() below takes the same
        // non-recursive mutex.
        std::unique_lock<std::mutex> stateLock(m_stateMutex);
        const bool ended = m_stateChanged.wait_for(stateLock, std::chrono::milliseconds(milliseconds.value),
                                                   [this] { return state() == State::Finished; });
        if (!ended)
            return false;
    }
    joinThread();
    setState(State::Idle);
    return true;
}

void Thread::terminate() {
    Atomic::CriticalSection::ScopedLock lock(*m_lock);
    tidyFinished();
    if (m_thread.joinable())
        stopAndJoin();
}

void Thread::setName(checked_value<unsigned int> threadId) const {
    std::optional<unsigned int> id;
    if (threadId.valid)
        id = threadId.value;
    m_control.setThreadName(id, m_name.toStdString());
}

// An exception leaving a thread's function would end the process, so run() and afterRun() are each
// guarded, and afterRun() still follows a run() that threw.
void Thread::entry() noexcept {
    applyPriority();
    if (!m_name.isEmpty())
        setName({});
    setState(State::Running);
    try {
        run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Thread \"%s\" ended with an exception: %s\n", m_name.c_str(), error.what());
    } catch (...) {
        std::fprintf(stderr, "Thread \"%s\" ended with an exception\n", m_name.c_str());
    }
    try {
        afterRun();
    } catch (...) {
        std::fprintf(stderr, "Thread \"%s\": afterRun threw\n", m_name.c_str());
    }
    // Comes after afterRun(), so a timed join() covers that call too.
    setState(State::Finished);
}

void Thread::applyPriority() noexcept {
    // When the real-time request is refused, control falls through and ProAudio gets 15, the same
    // as TimeCritical.
    if (m_priority == Priority_ProAudio && m_control.requestRealTimeAudio())
        return;
    m_control.setRelativePriority(relativePriorityOf(m_priority));
}

void Thread::setState(State state) noexcept {
    {
        // The store is made under the mutex so that it cannot slip between a waiter's check of the
        // state and its going to sleep, which would lose the wake-up.
        std::lock_guard<std::mutex> stateLock(m_stateMutex);
        m_state.store(static_cast<int>(state));
    }
    m_stateChanged.notify_all();
}

void Thread::joinThread() {
    m_thread.join();
    noteThreadJoined();
}

// Needs m_lock held, because it may join and so change m_thread. It gives a run that ended by
// itself the same clean-up as an explicit join().
void Thread::tidyFinished() {
    if (state() != State::Finished)
        return;
    // The work has returned; the system thread ends right after it.
    if (m_thread.joinable())
        joinThread();
    setState(State::Idle);
}

void Thread::stopAndJoin() {
    // Raised before the wait, since work that polls stopRequested() may not end without it. It
    // stays true until the next start().
    m_stopRequested.store(true, std::memory_order_release);
    if (m_thread.get_id() == std::this_thread::get_id()) {
        // The work is ending its own object; it cannot wait for itself,
        // and it still runs this library's code: it stays counted.
        m_thread.detach();
    } else {
        joinThread();
    }
    setState(State::Idle);
}

} // namespace Util
