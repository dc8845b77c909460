#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>

#include <sys/types.h>

namespace TestSupport {

// A host's own signal timer, as sampling profilers and timer-driven hosts
// run them: a POSIX timer sends the signal to one thread of the process
// every interval, to a handler installed without SA_RESTART, so that a
// system call the thread is in when one arrives fails with EINTR. The
// handler only counts. Stopped, the timer goes and the signal is ignored
// until the handler that was there before is put back, so that none still
// on its way lands on that one. One storm at a time in a process.
class SignalStorm {
public:
    SignalStorm(pid_t thread, std::chrono::microseconds interval, int signal = SIGUSR2)
        : m_signal(signal) {
        s_delivered.store(0);
        struct sigaction action {};
        action.sa_handler = &SignalStorm::count;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(m_signal, &action, &m_before);
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = m_signal;
        event._sigev_un._tid = thread;
        if (timer_create(CLOCK_MONOTONIC, &event, &m_timer) != 0)
            return;
        m_armed = true;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(interval);
        itimerspec period{};
        period.it_interval.tv_sec = seconds.count();
        period.it_interval.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(interval - seconds).count());
        period.it_value = period.it_interval;
        timer_settime(m_timer, 0, &period, nullptr);
    }
    ~SignalStorm() { stop(); }
    SignalStorm(const SignalStorm&) = delete;
    SignalStorm& operator=(const SignalStorm&) = delete;

    // Whether the timer runs: false when the system gave none.
    bool armed() const { return m_armed; }
    // Signals the handler has taken so far.
    static std::uint64_t delivered() { return s_delivered.load(); }

    void stop() {
        if (m_armed)
            timer_delete(m_timer);
        m_armed = false;
        if (m_stopped)
            return;
        m_stopped = true;
        signal(m_signal, SIG_IGN);
        sigaction(m_signal, &m_before, nullptr);
    }

private:
    static void count(int) {
        const int error = errno;
        s_delivered.fetch_add(1);
        errno = error;
    }

    static inline std::atomic<std::uint64_t> s_delivered{0};
    int m_signal;
    struct sigaction m_before {};
    timer_t m_timer{};
    bool m_armed = false;
    bool m_stopped = false;
};

} // namespace TestSupport
