#pragma once

#include "platform/linux/FileDescriptor.h"

#include <chrono>
#include <string>

namespace Platform {

// An exclusive flock on a lock file, taken on construction and released when
// the object ends. The lock is tried, never waited on in the kernel: another
// process may hold it for as long as it likes, so the constructor tries again
// with short pauses and gives up once the wait has passed without the
// watched file (what the lock guards) changing. Holders that keep changing
// it show that they are busy, not stuck, and each change starts the wait
// again.
//
// The lock file is created (owner-only) when missing and opened without
// waiting, through the user's own links at its name and never through
// another's (Platform::FilePlace); one that is not a regular file (a FIFO, a
// folder) cannot be locked, and neither held() nor gaveUp() is then true:
// error() says why (EINVAL for that, ELOOP for another's link at the name,
// the system's reason for a lock file that cannot be made or opened, on a
// read-only file system, say).
//
// Threads: flock locks belong to the open file, so two objects exclude each
// other whatever threads or processes hold them. One object belongs to the
// thread that made it.
class FileLock {
public:
    FileLock(const std::string& lockPath, const std::string& watchedPath, std::chrono::milliseconds wait);

    bool held() const { return m_held; }
    // The lock stayed with another holder for the whole wait.
    bool gaveUp() const { return m_gaveUp; }
    // Why the lock could not be tried; 0 when it was.
    int error() const { return m_error; }

private:
    FileDescriptor m_fd;
    bool m_held = false;
    bool m_gaveUp = false;
    int m_error = 0;
};

} // namespace Platform
