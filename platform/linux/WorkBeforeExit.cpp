#include "platform/WorkBeforeExit.h"

#include "platform/ThreadCancellation.h"
#include "platform/ThreadControl.h"
#include "platform/linux/NeverDestroyed.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>

namespace Platform {

namespace {

// Never destroyed: the exit's own handlers, and threads that run past them,
// use it to the end.
struct Gate {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
    std::atomic<bool> exiting{false};
};

NeverDestroyed<Gate>& storage() noexcept {
    static NeverDestroyed<Gate> gate;
    return gate;
}

// Made fresh in a forked child, whose copy may count work of threads it
// does not have, and hold a lock or waiters of theirs: the old one is left
// as it is, never destroyed.
void freshInChild() {
    Gate& old = storage().get();
    const bool exiting = old.exiting.load();
    Gate* made = new (&old) Gate();
    made->exiting.store(exiting);
}

Gate& gate() noexcept {
    static const bool forkHandled = (callAroundFork(nullptr, nullptr, &freshInChild), true);
    (void)forkHandled;
    return storage().get();
}

void waitAtExit() {
    Gate& made = gate();
    // A cancellation pending on the exiting thread waits: the exit goes on.
    const CancellationBlocked whole;
    std::unique_lock<std::mutex> lock(made.mutex);
    made.exiting.store(true);
    made.ended.wait_for(lock, WorkBeforeExit::kExitBound, [&made] { return made.running == 0; });
}

void registerWait() noexcept {
    // Refused only without memory: the exit then waits at an earlier
    // registration, or not at all.
    (void)std::atexit(&waitAtExit);
}

} // namespace

void WorkBeforeExit::expect() noexcept {
    gate();
    registerWait();
}

WorkBeforeExit::WorkBeforeExit() noexcept {
    Gate& made = gate();
    {
        const std::lock_guard<std::mutex> lock(made.mutex);
        if (made.exiting.load())
            return;
        ++made.running;
    }
    m_admitted = true;
    registerWait();
}

WorkBeforeExit::~WorkBeforeExit() {
    if (!m_admitted)
        return;
    Gate& made = gate();
    {
        const std::lock_guard<std::mutex> lock(made.mutex);
        --made.running;
    }
    made.ended.notify_all();
}

} // namespace Platform
