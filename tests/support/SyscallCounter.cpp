#include "support/SyscallCounter.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Sets up the filter on the calling thread: every system call of this thread
// from here on waits for the listener's answer. Returns the listener, or
// -errno.
int installFilter() noexcept {
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return -errno;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    const long listener =
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program);
    return listener < 0 ? -errno : static_cast<int>(listener);
}

} // namespace

std::string SyscallCountingThread::unavailableReason() {
    static const std::string reason = [] {
        std::string why;
        SyscallCountingThread probe([](SyscallCountingThread& self) {
            self.startCounting();
            (void)::syscall(SYS_getppid);
            self.stopCounting();
        });
        if (!probe.join())
            why = "the kernel refused a seccomp filter with user notification on a thread";
        else if (probe.count() != 1)
            why = "seccomp user notification did not see the probe's one system call";
        return why;
    }();
    return reason;
}

SyscallCountingThread::SyscallCountingThread(std::function<void(SyscallCountingThread&)> work) {
    m_calls.reserve(kKeptCalls);
    m_supervisor = std::thread([this] { supervise(); });
    m_worker = std::thread([this, work = std::move(work)] { runCounted(work); });
}

SyscallCountingThread::~SyscallCountingThread() {
    join();
}

bool SyscallCountingThread::join() {
    if (!m_joined) {
        // The worker's own exit makes system calls, which the supervisor
        // answers: it may only stop once the worker is gone.
        m_worker.join();
        m_workDone.store(true);
        m_supervisor.join();
        const int listener = m_listener.load();
        if (listener >= 0)
            ::close(listener);
        m_joined = true;
    }
    return m_ran;
}

void SyscallCountingThread::runCounted(const std::function<void(SyscallCountingThread&)>& work) noexcept {
    // Once the filter is in, a lock this thread holds across a system call
    // (the heap's, inside malloc) stays held until the supervisor answers:
    // the supervisor must have taken all it needs before then.
    while (!m_supervisorReady.load())
        std::this_thread::yield();
    const int listener = installFilter();
    if (listener < 0) {
        m_listener.store(-2);
        return;
    }
    // The supervisor polls for this; a notify would be a system call that
    // nobody answers yet.
    m_listener.store(listener);
    m_ran = true;
    work(*this);
    m_counting.store(false);
}

void SyscallCountingThread::supervise() noexcept {
    // Everything this thread allocates, it allocates before the worker's
    // filter is in: its first allocation would otherwise wait for the
    // heap's lock while the worker, holding it, waits for this thread to let
    // its system call go ahead.
    //
    // The kernel may know larger records than these headers (and where it
    // cannot say, the headers' are the ones it knows).
    seccomp_notif_sizes sizes{};
    (void)::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes);
    std::vector<unsigned char> request(std::max<std::size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
    std::vector<unsigned char> response(
        std::max<std::size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp)));
    m_supervisorReady.store(true);
    int listener = -1;
    while ((listener = m_listener.load()) == -1)
        std::this_thread::yield();
    if (listener < 0)
        return;
    while (!m_workDone.load()) {
        pollfd ready{listener, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0 || !(ready.revents & POLLIN))
            continue;
        std::memset(request.data(), 0, request.size());
        auto* notification = reinterpret_cast<seccomp_notif*>(request.data());
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, notification) != 0)
            continue;
        if (m_counting.load()) {
            m_count.fetch_add(1);
            if (m_calls.size() < kKeptCalls)
                m_calls.push_back(notification->data.nr);
        }
        std::memset(response.data(), 0, response.size());
        auto* answer = reinterpret_cast<seccomp_notif_resp*>(response.data());
        answer->id = notification->id;
        answer->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, answer);
    }
}
