#pragma once

#include "kvbase/util/CriticalSection.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"
#include "kvbase/util/noncopyable.h"
#include "platform/ThreadControl.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace Util {

// The kernel's id of the calling thread.
unsigned int currentThreadId() noexcept;

// Blocks the calling thread; never on the audio thread.
void sleep(unsigned int milliseconds);

// The system threads this library started that may still run its code: each
// Util::Thread's and each HTTP helper's, from its start until it is joined
// (one whose owner could only let it go counts for good). The library must
// stay loaded while this is not 0 (library/entry/CoreLibrary.h, "At the
// process's edges"). Any thread; one atomic load.
std::size_t threadsNotJoined() noexcept;
// For the owners of threads that are not Util::Threads (the HTTP helpers):
// a thread started, and one joined.
void noteThreadStarted() noexcept;
void noteThreadJoined() noexcept;

// A named worker thread: a derived class supplies run(), the base starts it
// on a new system thread with the chosen priority and name, and lets the
// owner ask whether it runs, wait for it (optionally with a time-out) or stop
// it. A thread object can be started again once its work has ended.
//
// Threads: start(), isRunning(), join() and terminate() are for the owner's
// thread(s), never for the work itself; they take the object's lock, and
// start(), join() and terminate() keep it while they wait for the work to
// end. run() and afterRun() run on the new thread. Stopping is cooperative:
// terminate() and the destructor ask the work to stop (stopRequested()
// turns true) and then wait for it, so run() must look at stopRequested()
// often enough for its owner.
//
// Because the base destructor runs after the derived one, a derived class
// whose run() uses its own members must end the work in its own destructor
// (terminate()) before those members go.
class Thread : noncopyable {
public:
    enum Priority : int {
        Priority_Idle = 0,
        Priority_Lowest = 1,
        Priority_BelowNormal = 2,
        Priority_Normal = 3,
        Priority_AboveNormal = 4,
        Priority_Highest = 5,
        Priority_TimeCritical = 6,
        // The first-in-first-out real-time class; time critical when the
        // system refuses it.
        Priority_ProAudio = 7
    };

    enum class State : int { Idle = 0, Starting = 1, Running = 2, Finished = 3 };

    // The COM flag is kept for callers written for systems with COM; there
    // is nothing to initialise here. The control is what sets the new
    // thread's priority and name (tests pass a fake).
    Thread(const String& name, Priority priority, bool initialiseCOM,
           Platform::ThreadControl& control = Platform::systemThreadControl());
    virtual ~Thread();

    // Starts the work on a new thread. A run still in progress is waited for
    // first. False, and idle, when the system cannot create a thread.
    bool start();

    // True while the work is starting or running.
    bool isRunning();

    // Waits for the work to end: without a time-out when none is given.
    // False only when the time-out passed first; the work then goes on.
    bool join(checked_value<unsigned int> milliseconds = {});

    // Asks the work to stop and waits until it has.
    void terminate();

    // Names a thread of this process after this object for debuggers: the
    // calling thread when no id is given. The system keeps 15 bytes of it.
    void setName(checked_value<unsigned int> threadId = {}) const;

    const String& name() const noexcept { return m_name; }
    Priority priority() const noexcept { return m_priority; }
    State state() const noexcept { return static_cast<State>(m_state.load()); }

protected:
    // Called on the thread after the work; does nothing unless replaced.
    virtual void afterRun() {}
    // The work.
    virtual void run() = 0;

    // True once the owner asked the work to stop (terminate() or the
    // destructor). Any thread; cleared by each start().
    bool stopRequested() const noexcept { return m_stopRequested.load(std::memory_order_acquire); }

private:
    void entry() noexcept;
    void applyPriority() noexcept;
    void setState(State state) noexcept;
    // The following run under m_lock.
    void joinThread();
    void tidyFinished();
    void stopAndJoin();

    String m_name;
    Priority m_priority;
    std::unique_ptr<Atomic::CriticalSection> m_lock;
    std::atomic<int> m_state{static_cast<int>(State::Idle)};
    bool m_initialiseCOM;
    std::thread m_thread;

    // The work's end is signalled here so that join() can wait with a time-out.
    std::mutex m_stateMutex;
    std::condition_variable m_stateChanged;
    std::atomic<bool> m_stopRequested{false};
    Platform::ThreadControl& m_control;
};

} // namespace Util
