#pragma once

#include "kvbase/util/String.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace Atomic {

// The system's one lock type: named (the name is for diagnostics only) and
// re-entrant, so the thread that holds it may take it again and must release
// it as often as it took it.
//
// Threads: any thread may lock, try and unlock; unlock() only by the thread
// that holds it. The audio thread takes only the locks the processing code
// names (the processing lock, a pool's own lock, a FIFO's lock).
class CriticalSection {
public:
    class ScopedLock;

    explicit CriticalSection(const String& name);
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    // Waits as long as another thread holds the lock.
    void lock() noexcept;
    // Never waits: true when the lock was taken, also when this thread
    // already held it.
    bool tryLock() noexcept;
    void unlock() noexcept;

    // The thread's wait for input (a modal loop's) lets go of the lock for
    // its length: releaseFully() answers how often this thread held it (0
    // when it did not) after releasing it that often; retake(n) takes it
    // that often again. Only the holding thread reads or writes the count.
    int releaseFully() noexcept;
    void retake(int depth) noexcept;

    const String& name() const noexcept { return m_name; }

private:
    String m_name;
    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0;
};

// Holds a CriticalSection for a scope and releases it on the way out, also
// when an exception passes. Made with std::try_to_lock it only tries; ask
// isLocked() whether it got the lock. Used by one thread only.
class CriticalSection::ScopedLock {
public:
    explicit ScopedLock(CriticalSection& section) noexcept;
    ScopedLock(CriticalSection& section, std::try_to_lock_t) noexcept;
    ~ScopedLock();
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    bool isLocked() const noexcept { return m_locked; }

    // Releases the lock before the scope ends; nothing when it is not held.
    void unlock() noexcept;

private:
    CriticalSection& m_section;
    bool m_locked;
};

} // namespace Atomic
