#include "kvbase/util/CriticalSection.h"

namespace Atomic {

CriticalSection::CriticalSection(const String& name)
    : m_name(name) {}

CriticalSection::~CriticalSection() = default;

void CriticalSection::lock() noexcept {
    m_mutex.lock();
}

bool CriticalSection::tryLock() noexcept {
    return m_mutex.try_lock();
}

void CriticalSection::unlock() noexcept {
    m_mutex.unlock();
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
        m_locked = false;
        m_section.unlock();
    }
}

} // namespace Atomic
