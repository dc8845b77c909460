#include "platform/RunLoop.h"

#include "platform/DebugOutput.h"
#include "platform/ThreadCancellation.h"
#include "platform/WorkBeforeExit.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace Platform {

namespace {

// Ids are drawn from one counter for the whole process, so an id held after
// its target or timer went can never name a newer one.
std::atomic<std::uint64_t> g_nextId{1};

std::uint64_t nextId() noexcept {
    return g_nextId.fetch_add(1, std::memory_order_relaxed);
}

// How often a caller waiting for a hand-off looks at the loop's clock.
constexpr std::uint64_t kHandOffWaitSliceMs = 50;

std::uint32_t toEpollEvents(std::uint32_t events) noexcept {
    std::uint32_t result = 0;
    if (events & RunLoop::Readable)
        result |= EPOLLIN;
    if (events & RunLoop::Writable)
        result |= EPOLLOUT;
    return result;
}

std::uint32_t fromEpollEvents(std::uint32_t events) noexcept {
    std::uint32_t result = 0;
    if (events & (EPOLLIN | EPOLLPRI))
        result |= RunLoop::Readable;
    if (events & EPOLLOUT)
        result |= RunLoop::Writable;
    if (events & EPOLLERR)
        result |= RunLoop::Error;
    if (events & (EPOLLHUP | EPOLLRDHUP))
        result |= RunLoop::HangUp;
    return result;
}

class EpollRunLoop final : public RunLoop {
public:
    explicit EpollRunLoop(const PerformanceCounter& clock)
        : m_clock(clock)
        , m_thread(std::this_thread::get_id())
        , m_process(getpid()) {
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        if (m_epoll < 0)
            throw std::system_error(errno, std::generic_category(), "epoll_create1");
        m_event = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_event < 0) {
            const int error = errno;
            close(m_epoll);
            throw std::system_error(error, std::generic_category(), "eventfd");
        }
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = m_event;
        if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_event, &event) != 0) {
            const int error = errno;
            close(m_event);
            close(m_epoll);
            throw std::system_error(error, std::generic_category(), "epoll_ctl");
        }
    }

    ~EpollRunLoop() override {
        close(m_event);
        close(m_epoll);
    }

    EpollRunLoop(const EpollRunLoop&) = delete;
    EpollRunLoop& operator=(const EpollRunLoop&) = delete;

    int descriptor() const noexcept override { return m_epoll; }

    bool isLoopThread() const noexcept override { return std::this_thread::get_id() == m_thread; }

    std::uint64_t nowMs() const noexcept override {
        const auto count = m_clock.count();
        const auto frequency = m_clock.frequency();
        if (!count || !frequency || *frequency <= 0 || *count < 0)
            return 0;
        // Split so that count * 1000 cannot overflow.
        const std::int64_t whole = *count / *frequency;
        const std::int64_t part = *count % *frequency;
        return static_cast<std::uint64_t>(whole * 1000 + part * 1000 / *frequency);
    }

    void wake() noexcept override {
        const std::uint64_t one = 1;
        // A full counter (EAGAIN) is readable already; nothing else can fail.
        [[maybe_unused]] const ssize_t written = write(m_event, &one, sizeof one);
    }

    bool runOnLoopThread(const std::function<void()>& work, std::uint32_t timeoutMs) override {
        return runOnLoopThreadUnless(work, timeoutMs, {});
    }

    bool runOnLoopThreadUnless(const std::function<void()>& work, std::uint32_t timeoutMs,
                               const std::function<bool()>& withdrawn) override {
        if (isLoopThread()) {
            work();
            return true;
        }
        const auto handOff = std::make_shared<HandOff>();
        handOff->work = &work;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_threadEnded)
                return false;
            m_handOffs.push_back(handOff);
        }
        wake();
        std::unique_lock<std::mutex> lock(m_mutex);
        bool begun = false;
        try {
            // The one wait here that the host's cancellation of this thread
            // ends (platform/ThreadCancellation.h): the work has not begun.
            const CancellationAllowed cancellable;
            begun = waitUntilBegun(lock, *handOff, timeoutMs, withdrawn);
        } catch (...) {
            giveUp(lock, handOff);
            throw;
        }
        if (!begun) {
            // Still queued, so the loop's thread will never see it.
            m_handOffs.erase(std::find(m_handOffs.begin(), m_handOffs.end(), handOff));
            return false;
        }
        if (handOff->stage == HandOff::Withdrawn)
            return false;
        {
            // Begun, the work runs with this stack's objects.
            const CancellationBlocked untilDone;
            m_handOffChanged.wait(lock, [&] { return handOff->stage == HandOff::Done; });
        }
        if (handOff->error)
            std::rethrow_exception(handOff->error);
        return true;
    }

    bool postWork(std::function<void()> work) override {
        const auto handOff = std::make_shared<HandOff>();
        handOff->owned = std::move(work);
        handOff->work = &handOff->owned;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_threadEnded)
                return false;
            m_handOffs.push_back(handOff);
        }
        wake();
        return true;
    }

    bool loopThreadEnded() const noexcept override { return m_threadEnded.load(); }

    std::recursive_mutex& workLock() noexcept override { return m_workLock; }

    // Called by the thread's own holder as the thread ends: what waits for
    // the thread is refused now rather than at its time-out, and the work
    // posted to it runs now, on a thread of its own while this one waits.
    // Not here: the thread's other thread-local objects, which that work
    // may reach (its windows' books, its accessibility bridge), may be gone
    // already, as the thread's end destroys them in the reverse order of
    // their making. Work that finishes what the thread began (a delete left
    // to it) must not be dropped, and nothing else would run it - but for
    // the process's exit: the host may exit while this thread ends, and the
    // work reaches the statics the exit destroys, so it runs only when
    // admitted before the exit began, which then waits for it
    // (WorkBeforeExit); afterwards it is dropped with the rest.
    void endThread() noexcept {
        // A thread-local object's destructor: whatever the host cancelled,
        // the helper is waited for.
        const CancellationBlocked whole;
        std::vector<std::shared_ptr<HandOff>> posted;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_threadEnded = true;
            for (const auto& handOff : m_handOffs) {
                if (handOff->work == &handOff->owned)
                    posted.push_back(handOff);
                else
                    handOff->stage = HandOff::Withdrawn;
            }
            m_handOffs.clear();
        }
        m_handOffChanged.notify_all();
        if (posted.empty())
            return;
        const auto runPosted = [&posted] {
            const WorkBeforeExit admitted;
            if (!admitted)
                return;
            for (const auto& handOff : posted) {
                try {
                    handOff->owned();
                } catch (...) {
                }
            }
        };
        try {
            std::thread(runPosted).join();
        } catch (...) {
            // No thread to be had (the system's limit): dropped, as here it
            // would reach those objects after their end.
            debugOutput().write("RunLoop: work left to an ended thread was dropped: no thread to run it\n");
        }
    }

    bool post(TargetId target, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_targets.find(target) == m_targets.end())
                return false;
            if (m_posted.size() >= kMaxPendingMessages)
                return false;
            m_posted.push_back(Posted{target, message, wParam, lParam});
        }
        wake();
        return true;
    }

    int runDue() override {
        requireLoopThread("runDue");
        const std::lock_guard<std::recursive_mutex> working(m_workLock);
        drainWakeups();
        runReadyDescriptors();
        runHandOffs();
        deliverPostedMessages();
        fireDueTimers();
        // Again for what this round's callbacks, or other threads meanwhile,
        // handed over (a delete left to this thread from inside one), which
        // must not wait for a round that a host about to stop running the
        // loop may never make.
        runHandOffs();
        return millisecondsToNextTimer();
    }

    TargetId addTarget(MessageHandler handler) override {
        requireLoopThread("addTarget");
        const TargetId id = nextId();
        auto pinned = std::make_shared<MessageHandler>(std::move(handler));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_targets.emplace(id, std::move(pinned));
        return id;
    }

    void removeTarget(TargetId target) override {
        std::shared_ptr<MessageHandler> handler;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_targets.find(target);
            if (found == m_targets.end())
                return;
            handler = std::move(found->second);
            m_targets.erase(found);
            // Queued messages for the target are dropped at delivery.
        }
        // The handler (and what it holds) goes here, outside the lock, unless
        // it is running and pinned by the delivery.
    }

    TimerId addTimer(std::uint32_t intervalMs, TimerCallback callback) override {
        requireLoopThread("addTimer");
        const std::uint32_t interval = std::max(intervalMs, kMinimumIntervalMs);
        const TimerId id = nextId();
        auto pinned = std::make_shared<TimerCallback>(std::move(callback));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_timers.emplace(id, Timer{interval, nowMs() + interval, std::move(pinned)});
        }
        // The host's wait was computed without this timer.
        wake();
        return id;
    }

    void removeTimer(TimerId timer) override {
        std::shared_ptr<TimerCallback> callback;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_timers.find(timer);
            if (found == m_timers.end())
                return;
            callback = std::move(found->second.callback);
            m_timers.erase(found);
        }
        // The callback (and what it holds) goes outside the lock.
    }

    void addDescriptor(int fd, std::uint32_t events, DescriptorCallback callback) override {
        requireLoopThread("addDescriptor");
        if (fd < 0 || fd == m_event || fd == m_epoll)
            throw std::system_error(EBADF, std::generic_category(), "addDescriptor");
        epoll_event event{};
        event.events = toEpollEvents(events);
        event.data.fd = fd;
        auto pinned = std::make_shared<DescriptorCallback>(std::move(callback));
        std::shared_ptr<DescriptorCallback> replaced;
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_descriptors.find(fd);
        const bool known = found != m_descriptors.end();
        if (epoll_ctl(m_epoll, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event) != 0)
            throw std::system_error(errno, std::generic_category(), "epoll_ctl");
        if (known)
            replaced = std::exchange(found->second, std::move(pinned));
        else
            m_descriptors.emplace(fd, std::move(pinned));
        // `replaced` goes after the lock: declared before it.
    }

    void removeDescriptor(int fd) override {
        std::shared_ptr<DescriptorCallback> callback;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_descriptors.find(fd);
            if (found == m_descriptors.end())
                return;
            // Fails harmlessly when the descriptor was closed first. A forked
            // child's copy of the loop shares its epoll set with the parent's
            // loop, whose watch stays.
            if (getpid() == m_process)
                epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
            callback = std::move(found->second);
            m_descriptors.erase(found);
        }
    }

private:
    struct Posted {
        TargetId target;
        std::uint32_t message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };

    struct Timer {
        std::uint32_t intervalMs;
        std::uint64_t dueMs;
        // Shared so that a callback removing its own timer keeps running.
        std::shared_ptr<TimerCallback> callback;
    };

    // One runOnLoopThread call; the caller's work outlives it, as the caller
    // waits until it is done or withdrawn.
    struct HandOff {
        enum Stage { Queued, Running, Done, Withdrawn };
        const std::function<void()>* work = nullptr;
        // The work itself when nobody waits for it (postWork).
        std::function<void()> owned;
        Stage stage = Queued;
        std::exception_ptr error;
    };

    // The bound counts only time, on the loop's clock, in which the loop's
    // thread runs no hand-off: one that works through those queued ahead (a
    // slow first opening of a window, say) keeps the caller waiting, one
    // that runs none for the whole bound (it does not run its loop) refuses
    // it. The clock is read between short waits, as nothing signals its
    // advance; so is `withdrawn`, also while another hand-off runs, as a
    // caller may withdraw on a clock of its own (a delete's bound from its
    // start).
    bool waitUntilBegun(std::unique_lock<std::mutex>& lock, const HandOff& handOff, std::uint32_t boundMs,
                        const std::function<bool()>& withdrawn) {
        std::uint64_t progress = m_handOffProgress;
        std::uint64_t since = nowMs();
        while (handOff.stage == HandOff::Queued) {
            if (withdrawn && withdrawn())
                return false;
            if (m_handOffsRunning > 0) {
                // The end of the running one is signalled.
                if (withdrawn)
                    m_handOffChanged.wait_for(lock, std::chrono::milliseconds(kHandOffWaitSliceMs));
                else
                    m_handOffChanged.wait(lock);
                progress = m_handOffProgress;
                since = nowMs();
                continue;
            }
            if (m_handOffProgress != progress) {
                progress = m_handOffProgress;
                since = nowMs();
            }
            const std::uint64_t now = nowMs();
            const std::uint64_t waited = now > since ? now - since : 0;
            if (waited >= boundMs)
                return false;
            m_handOffChanged.wait_for(lock, std::chrono::milliseconds(std::min<std::uint64_t>(
                                                boundMs - waited, kHandOffWaitSliceMs)));
        }
        return true;
    }

    void requireLoopThread(const char* operation) const {
        if (!isLoopThread())
            throw std::logic_error(std::string("RunLoop::") + operation +
                                   " called on a thread other than the loop's");
    }

    void drainWakeups() noexcept {
        std::uint64_t count = 0;
        while (read(m_event, &count, sizeof count) > 0) {
        }
    }

    void runReadyDescriptors() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_descriptors.empty())
                return;
        }
        epoll_event events[32];
        const int ready = epoll_wait(m_epoll, events, 32, 0);
        for (int i = 0; i < ready; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_event)
                continue;
            std::shared_ptr<DescriptorCallback> callback;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // An earlier callback of this round may have removed it.
                const auto found = m_descriptors.find(fd);
                if (found == m_descriptors.end())
                    continue;
                callback = found->second;
            }
            if (*callback)
                (*callback)(fromEpollEvents(events[i].events));
        }
    }

    // Only what was queued before this round, one at a time, as for the
    // posted messages.
    void runHandOffs() {
        std::size_t count;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            count = m_handOffs.size();
        }
        for (; count > 0; --count) {
            std::shared_ptr<HandOff> handOff;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_handOffs.empty())
                    return;
                handOff = std::move(m_handOffs.front());
                m_handOffs.pop_front();
                // From here on the caller waits for the end, however late.
                handOff->stage = HandOff::Running;
                ++m_handOffProgress;
                ++m_handOffsRunning;
            }
            m_handOffChanged.notify_all();
            std::exception_ptr error;
            try {
                (*handOff->work)();
            } catch (...) {
                if (unwindingFromCancellation()) {
                    // This thread's host cancelled it inside the work (a
                    // modal loop's wait): it unwinds, and the caller's call
                    // fails.
                    finishHandOff(*handOff,
                                  std::make_exception_ptr(std::runtime_error(
                                      "the thread of the loop was cancelled while it ran the call")));
                    throw;
                }
                error = std::current_exception();
            }
            finishHandOff(*handOff, error);
        }
    }

    void finishHandOff(HandOff& handOff, std::exception_ptr error) noexcept {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            handOff.error = std::move(error);
            handOff.stage = HandOff::Done;
            ++m_handOffProgress;
            --m_handOffsRunning;
        }
        m_handOffChanged.notify_all();
    }

    // The caller unwinds (its host cancelled its thread) while its hand-off
    // waits: one still queued goes, as its work lives on the caller's
    // stack; one begun is waited for, as it runs with that stack's objects.
    void giveUp(std::unique_lock<std::mutex>& lock, const std::shared_ptr<HandOff>& handOff) noexcept {
        const CancellationBlocked untilSettled;
        if (!lock.owns_lock())
            lock.lock();
        if (handOff->stage == HandOff::Queued) {
            const auto queued = std::find(m_handOffs.begin(), m_handOffs.end(), handOff);
            if (queued != m_handOffs.end())
                m_handOffs.erase(queued);
            handOff->stage = HandOff::Withdrawn;
            return;
        }
        m_handOffChanged.wait(
            lock, [&] { return handOff->stage == HandOff::Done || handOff->stage == HandOff::Withdrawn; });
    }

    void deliverPostedMessages() {
        // Only what was queued before this round: a handler that posts again
        // is served in the next round instead of starving the timers. One at
        // a time, so a nested round keeps the posting order.
        std::size_t count;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            count = m_posted.size();
        }
        for (; count > 0; --count) {
            Posted posted;
            std::shared_ptr<MessageHandler> handler;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_posted.empty())
                    return;
                posted = m_posted.front();
                m_posted.pop_front();
                const auto found = m_targets.find(posted.target);
                if (found == m_targets.end())
                    continue;
                handler = found->second;
            }
            if (*handler)
                (*handler)(posted.message, posted.wParam, posted.lParam);
        }
    }

    void fireDueTimers() {
        const std::uint64_t now = nowMs();
        std::vector<std::pair<std::uint64_t, TimerId>> due;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& [id, timer] : m_timers)
                if (timer.dueMs <= now)
                    due.emplace_back(timer.dueMs, id);
        }
        std::sort(due.begin(), due.end());
        for (const auto& [dueMs, id] : due) {
            std::shared_ptr<TimerCallback> callback;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                const auto found = m_timers.find(id);
                if (found == m_timers.end() || found->second.dueMs > now)
                    continue;
                Timer& timer = found->second;
                // Keep the period when the loop is pumped often enough; after a
                // stall fire once and start over rather than burst.
                std::uint64_t next = timer.dueMs + timer.intervalMs;
                if (next <= now)
                    next = now + timer.intervalMs;
                timer.dueMs = next;
                callback = timer.callback;
            }
            if (*callback)
                (*callback)();
        }
    }

    int millisecondsToNextTimer() {
        std::uint64_t earliest = UINT64_MAX;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_timers.empty())
                return -1;
            for (const auto& [id, timer] : m_timers)
                earliest = std::min(earliest, timer.dueMs);
        }
        const std::uint64_t now = nowMs();
        if (earliest <= now)
            return 0;
        return static_cast<int>(std::min<std::uint64_t>(earliest - now, INT_MAX));
    }

    const PerformanceCounter& m_clock;
    const std::thread::id m_thread;
    const pid_t m_process;
    int m_epoll = -1;
    int m_event = -1;

    // Guards everything below: posts and hand-offs come from any thread, and
    // so do removals. Never held while a callback runs.
    std::mutex m_mutex;
    std::deque<Posted> m_posted;
    std::map<TargetId, std::shared_ptr<MessageHandler>> m_targets;
    std::map<TimerId, Timer> m_timers;
    std::map<int, std::shared_ptr<DescriptorCallback>> m_descriptors;
    std::deque<std::shared_ptr<HandOff>> m_handOffs;
    // What the waiting callers see of the loop's thread working: every
    // hand-off begun or finished, and those running now (more than one in a
    // modal loop).
    std::uint64_t m_handOffProgress = 0;
    int m_handOffsRunning = 0;
    std::condition_variable m_handOffChanged;
    std::atomic<bool> m_threadEnded{false};
    // Never taken while m_mutex is held.
    std::recursive_mutex m_workLock;
};

// The thread's own loop, told when the thread ends.
struct CurrentThreadLoop {
    std::shared_ptr<EpollRunLoop> loop;
    ~CurrentThreadLoop() {
        if (loop)
            loop->endThread();
    }
};

} // namespace

std::shared_ptr<RunLoop> RunLoop::create(const PerformanceCounter& clock) {
    return std::make_shared<EpollRunLoop>(clock);
}

std::shared_ptr<RunLoop> RunLoop::forCurrentThread() {
    thread_local CurrentThreadLoop current;
    if (!current.loop)
        current.loop = std::make_shared<EpollRunLoop>(monotonicCounter());
    return current.loop;
}

} // namespace Platform
