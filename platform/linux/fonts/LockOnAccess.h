#pragma once

#include <mutex>

namespace Atomic {

// The proof of access to an object that may only be used under a lock: it
// holds the lock from its making to its end. Made on the stack around each
// use and never kept.
template <typename T>
class LockOnAccessHandle {
public:
    LockOnAccessHandle(T& object, std::recursive_mutex& lock)
        : m_object(&object)
        , m_lock(lock) {}
    LockOnAccessHandle(LockOnAccessHandle&&) noexcept = default;
    LockOnAccessHandle(const LockOnAccessHandle&) = delete;
    LockOnAccessHandle& operator=(const LockOnAccessHandle&) = delete;

    T& operator*() const { return *m_object; }
    T* operator->() const { return m_object; }

private:
    T* m_object;
    std::unique_lock<std::recursive_mutex> m_lock;
};

// An object reachable only through a LockOnAccessHandle. The lock is
// re-entrant, so a thread that holds a handle may take another one on an
// object under the same lock.
//
// Threads: any; the lock serialises every use of the object.
template <typename T>
class LockOnAccessInstance {
public:
    LockOnAccessInstance(T object, std::recursive_mutex& lock)
        : m_object(std::move(object))
        , m_lock(&lock) {}
    LockOnAccessInstance(const LockOnAccessInstance&) = delete;
    LockOnAccessInstance& operator=(const LockOnAccessInstance&) = delete;

    LockOnAccessHandle<T> lock() { return LockOnAccessHandle<T>(m_object, *m_lock); }

private:
    T m_object;
    std::recursive_mutex* m_lock;
};

} // namespace Atomic
