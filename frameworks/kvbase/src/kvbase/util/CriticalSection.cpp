/*
 * Implements a named re-entrant lock on a recursive mutex, adding an owner id and a depth count so
 * that a thread can give up all its holds and take them again later. ScopedLock ties one hold to a
 * scope.
 */
#include "kvbase/util/CriticalSection.h"

namespace Atomic {

CriticalSection::CriticalSection(const String& name)
    : m_name(name) {}

CriticalSection::~CriticalSection() = default;

void CriticalSection::lock() noexcept {
    m_mutex.lock();
    if (m_depth++ == 0)
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

bool CriticalSection::tryLock() noexcept {
    if (!m_mutex.try_lock())
        return false;
    if (m_depth++ == 0)
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

void CriticalSection::unlock() noexcept {
    // Count and owner change while the mutex is still held; after the release another thread may
    // already be using them.
    if (--m_depth == 0)
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
    m_mutex.unlock();
}

int CriticalSection::releaseFully() noexcept {
    // Only this thread ever stores its own id here.
    if (m_owner.load(std::memory_order_relaxed) != std::this_thread::get_id())
        return 0;
    // Copied first, because each unlock() lowers m_depth.
    const int depth = m_depth;
    for (int i = 0; i < depth; ++i)
        unlock();
    return depth;
}

void CriticalSection::retake(int depth) noexcept {
    for (int i = 0; i < depth; ++i)
        lock();
}

CriticalSection::ScopedLock::ScopedLock(CriticalSection& section) noexcept
    : m_section(section)
    , m_locked(true) {
    m_section.lock();
}

CriticalSection::ScopedLock::ScopedLock(CriticalSection& section, std::try_to_lock_t) noexcept
    : m_section(section)
    , m_locked(section.tryLock()) {}

CriticalSection::ScopedLock::~ScopedLock() {
    unlock();
}

void CriticalSection::ScopedLock::unlock() noexcept {
    if (m_locked) {
        // Cleared so that the destructor does not release a second time after an early unlock.
        m_locked = false;
        m_section.unlock();
    }
}

} // namespace Atomic
