/*
 * Takes an exclusive flock by trying it without blocking until a deadline, all within the
 * constructor, which leaves the object held, given up or with an error number.
 */
#include "platform/linux/FileLock.h"

#include "platform/linux/FilePlace.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace Platform {

namespace {

// The lock file, made when missing: through the user's own links at its
// name (FilePlace), never through another's, whose target it would
// otherwise make or open.
int openLockFile(const std::string& lockPath) {
    const FilePlace place(lockPath);
    if (!place.isOpen())
        return -1;
    // A link that FilePlace left standing at the name, or one put there since, makes this fail
    // instead of being followed.
    return ::openat(place.folder(), place.name().c_str(),
                    O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
}

} // namespace

FileLock::FileLock(const std::string& lockPath, std::chrono::milliseconds wait)
    : m_fd(openLockFile(lockPath)) {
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
        // Tested only after a try, so a wait of zero still tries the lock once.
        if (now >= deadline)
            break;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        // The pauses run 1, 2, 4, 8, then 10 ms; the last is cut to the time left, which puts one
        // more try at the deadline.
        pause = std::min(pause * 2, std::chrono::milliseconds(10));
    }
    m_gaveUp = true;
}

FileLock::~FileLock() {
    if (m_held)
        ::flock(m_fd.get(), LOCK_UN);
}

} // namespace Platform
