#include "monitor/ZMQContext.h"

#include "monitor/ZMQError.h"
#include "platform/DebugOutput.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <zmq.h>

namespace Corvel::DriverBridge::ZMQ {

namespace {

// How long a trial waits for the system to count its threads out again.
constexpr auto kThreadsGoneGuard = std::chrono::seconds(1);

// Whether count descriptors can be had now: taken, then given back at once.
bool descriptorsFree(int count) noexcept {
    int taken[ZMQContext::kFirstSocketDescriptors];
    int made = 0;
    while (made < count) {
        const int fd = eventfd(0, EFD_CLOEXEC);
        if (fd < 0)
            break;
        taken[made++] = fd;
    }
    const bool enough = made == count;
    while (made > 0)
        close(taken[--made]);
    return enough;
}

// What each of ZeroMQ's threads does first (libzmq 4.3's thread start): it
// reads its own scheduling parameters and sets them again, unchanged, and
// aborts the process when the system refuses either (a sandbox's filter on
// sched_getparam, sched_getscheduler or sched_setscheduler). Answers 0, or
// the refusal's error. A new thread reads them from the system, or from its
// creator's copy when that has them: ZeroMQ's threads and a trial's, started
// from the same thread, do the same.
int schedulingRefusal() noexcept {
    int policy = 0;
    sched_param parameters{};
    int refusal = pthread_getschedparam(pthread_self(), &policy, &parameters);
    if (refusal == 0)
        refusal = pthread_setschedparam(pthread_self(), policy, &parameters);
    return refusal;
}

// One thread of a trial: notes its id and whether it could do what ZeroMQ's
// threads do first, then waits until the trial lets go.
struct Placeholder {
    std::mutex* held = nullptr;
    pid_t tid = 0;
    int schedulingRefusal = 0;
};

void* holdPlace(void* argument) noexcept {
    auto* placeholder = static_cast<Placeholder*>(argument);
    placeholder->tid = gettid();
    placeholder->schedulingRefusal = schedulingRefusal();
    std::lock_guard<std::mutex> wait(*placeholder->held);
    return nullptr;
}

struct ThreadsTrial {
    bool started = false;
    // The first placeholder's refusal of its scheduling parameters; 0 when
    // none was refused.
    int schedulingRefusal = 0;
};

// Whether the thread tid of this process is gone for the system. A thread
// that pthread_join has seen end still counts against the user's thread
// limit (and a container's) for a moment: the system counts it out only when
// it releases it, which is also when it stops answering tgkill.
bool threadGone(pid_t tid) noexcept {
    return tgkill(getpid(), tid, 0) != 0 && errno == ESRCH;
}

// Whether count threads can be started now, all at once, and do what
// ZeroMQ's do first: started with the attributes ZeroMQ gives its own (the
// defaults), held until the last is there, then ended. Returns once the
// system has counted them out again, so that they leave their places to the
// threads started next.
ThreadsTrial threadsFree(int count) noexcept {
    Placeholder placeholders[ZMQContext::kFirstSocketThreads];
    pthread_t threads[ZMQContext::kFirstSocketThreads];
    std::mutex held;
    int started = 0;
    // The placeholders take no signal of the host's: they inherit a mask
    // that blocks them all.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    {
        std::lock_guard<std::mutex> hold(held);
        while (started < count) {
            placeholders[started].held = &held;
            if (pthread_create(&threads[started], nullptr, holdPlace, &placeholders[started]) != 0)
                break;
            ++started;
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ThreadsTrial trial;
    for (int i = 0; i < started; ++i) {
        pthread_join(threads[i], nullptr);
        if (trial.schedulingRefusal == 0)
            trial.schedulingRefusal = placeholders[i].schedulingRefusal;
    }
    const auto giveUp = std::chrono::steady_clock::now() + kThreadsGoneGuard;
    for (int i = 0; i < started; ++i) {
        while (!threadGone(placeholders[i].tid)) {
            if (std::chrono::steady_clock::now() > giveUp)
                return trial;
            std::this_thread::yield();
        }
    }
    trial.started = started == count;
    return trial;
}

// Said once in the process: a sandbox's rules stay, and every instance of
// the process meets the same refusal.
void reportSchedulingRefused(int refusal) noexcept {
    static std::atomic<bool> reported{false};
    if (reported.exchange(true))
        return;
    char line[300];
    std::snprintf(line, sizeof line,
                  "Audio link: off for this instance: the system refuses a thread its own scheduling "
                  "parameters (%s), and ZeroMQ's threads would end the process for that.\n",
                  std::strerror(refusal));
    Platform::debugOutput().write(line);
}

} // namespace

ZMQContext::ZMQContext()
    : m_handle(zmq_ctx_new()) {
    if (!m_handle)
        ::Exception::raise(ZMQError(zmq_errno()));
    // The default, set all the same: the first socket's trial must know how
    // many threads the context starts.
    zmq_ctx_set(m_handle, ZMQ_IO_THREADS, kIoThreads);
}

ZMQContext::~ZMQContext() {
    // A signal can interrupt the wait for the sockets to close; it is resumed.
    while (zmq_ctx_term(m_handle) != 0 && zmq_errno() == EINTR) {
    }
}

void* ZMQContext::socket(int type) noexcept {
    if (!m_started.load()) {
        // Refused for good: a sandbox's rules stay as they are.
        if (m_schedulingRefused) {
            errno = EPERM;
            return nullptr;
        }
        if (!descriptorsFree(kFirstSocketDescriptors)) {
            errno = EMFILE;
            return nullptr;
        }
        const ThreadsTrial trial = threadsFree(kFirstSocketThreads);
        if (trial.schedulingRefusal != 0) {
            m_schedulingRefused = true;
            reportSchedulingRefused(trial.schedulingRefusal);
            errno = EPERM;
            return nullptr;
        }
        if (!trial.started) {
            errno = EAGAIN;
            return nullptr;
        }
    }
    void* made = zmq_socket(m_handle, type);
    if (made)
        m_started.store(true);
    return made;
}

} // namespace Corvel::DriverBridge::ZMQ
