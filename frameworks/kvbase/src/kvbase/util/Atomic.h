#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <type_traits>

// Sequentially consistent operations on a naturally aligned 32-bit integer
// that is shared between threads without a lock (the command mailboxes' read
// and write indices). Every access to such an integer, from every thread, must
// go through these functions.
namespace Atomic {

template <typename T>
concept Int32 = std::integral<T> && sizeof(T) == 4;

// Stores newValue when *target equals expected; true when it stored.
template <Int32 T>
bool compareAndSwap(T* target, T newValue, T expected) noexcept {
    return std::atomic_ref<T>(*target).compare_exchange_strong(expected, newValue, std::memory_order_seq_cst);
}

// Adds 1 and returns the new value; wraps at the type's limits.
template <Int32 T>
T increment(T* target) noexcept {
    const T old = std::atomic_ref<T>(*target).fetch_add(1, std::memory_order_seq_cst);
    return static_cast<T>(static_cast<std::uint32_t>(old) + 1u);
}

// Subtracts 1 and returns the new value; wraps at the type's limits.
template <Int32 T>
T decrement(T* target) noexcept {
    const T old = std::atomic_ref<T>(*target).fetch_sub(1, std::memory_order_seq_cst);
    return static_cast<T>(static_cast<std::uint32_t>(old) - 1u);
}

template <Int32 T>
T load(const T* target) noexcept {
    return std::atomic_ref<T>(*const_cast<T*>(target)).load(std::memory_order_seq_cst);
}

// An exchange rather than a plain store, so it is a full barrier.
template <Int32 T>
void store(T* target, T value) noexcept {
    std::atomic_ref<T>(*target).exchange(value, std::memory_order_seq_cst);
}

} // namespace Atomic
