#pragma once

#include "platform/linux/FileDescriptor.h"

#include <chrono>
#include <string>

namespace Platform {

// An exclusive flock on a lock file, taken on construction and released when
// the object ends. The lock is tried, never waited on in the kernel: another
// process may hold it for as long as it likes, so the constructor tries again
// with short pauses and gives up once the wait has passed, whatever the
// holders do meanwhile: a caller waits that long at most, even while other
// processes keep taking the lock in turn.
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
// thread that made it. The release unlocks before it closes: a child forked
// meanwhile holds a copy of the descriptor, and with it the lock, until it
// ends.
class FileLock {
public:
    FileLock(const std::string& lockPath, std::chrono::milliseconds wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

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
