#include "platform/linux/FileLock.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace Platform {

FileLock::FileLock(const std::string& lockPath, std::chrono::milliseconds wait)
    : m_fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600)) {
    struct stat info {};
    const bool opened = m_fd.get() >= 0 && ::fstat(m_fd.get(), &info) == 0;
    if (!opened || !S_ISREG(info.st_mode)) {
        m_error = opened ? EINVAL : errno;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) == 0) {
            m_held = true;
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            m_error = errno;
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(10));
    }
    m_gaveUp = true;
}

FileLock::~FileLock() {
    if (m_held)
        ::flock(m_fd.get(), LOCK_UN);
}

} // namespace Platform
