#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Counts the system calls of one thread: runs work on a thread of its own
// under a seccomp filter that hands each system call of that thread to a
// supervisor thread, which counts those made while counting is on and lets
// every call go ahead unchanged. No tool, no privilege and no log is needed:
// the filter is the kernel's user notification (Linux 5.5 or later), set up
// with no-new-privileges on that thread only, and it ends with the thread.
//
// Threads: the constructor starts both threads and the destructor (or join)
// waits for them. startCounting and stopCounting belong to the work's own
// thread; they only store an atomic, so switching costs no system call.
// count() and calls() are for after join().
class SyscallCountingThread {
public:
    // Empty when counting works here; otherwise why not (for a test's skip).
    static std::string unavailableReason();

    // Starts work on a new counted thread; work receives this object.
    explicit SyscallCountingThread(std::function<void(SyscallCountingThread&)> work);
    ~SyscallCountingThread();
    SyscallCountingThread(const SyscallCountingThread&) = delete;
    SyscallCountingThread& operator=(const SyscallCountingThread&) = delete;

    void startCounting() noexcept { m_counting.store(true); }
    void stopCounting() noexcept { m_counting.store(false); }

    // Waits for the work to end. False when the filter could not be set up,
    // in which case the work did not run.
    bool join();

    // System calls made while counting was on, and their numbers (the first
    // kKeptCalls of them), for a message that says which.
    std::uint64_t count() const noexcept { return m_count.load(); }
    const std::vector<long>& calls() const noexcept { return m_calls; }
    static constexpr std::size_t kKeptCalls = 32;

private:
    void runCounted(const std::function<void(SyscallCountingThread&)>& work) noexcept;
    void supervise() noexcept;

    std::atomic<bool> m_counting{false};
    // The supervisor has made its buffers: the worker may put its filter in.
    std::atomic<bool> m_supervisorReady{false};
    std::atomic<bool> m_workDone{false};
    // The listener's file descriptor once the filter is in place; -1 before,
    // -2 when it could not be set up.
    std::atomic<int> m_listener{-1};
    std::atomic<std::uint64_t> m_count{0};
    std::vector<long> m_calls;
    bool m_joined = false;
    bool m_ran = false;
    std::thread m_supervisor;
    std::thread m_worker;
};
