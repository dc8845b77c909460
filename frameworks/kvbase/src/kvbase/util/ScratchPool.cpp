#include "kvbase/util/ScratchPool.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

namespace Util {

bool ScratchPool::Store::contains(const void* block) const noexcept {
    const auto* begin = bytes.get();
    const auto* p = static_cast<const std::byte*>(block);
    // std::less gives a total order over pointers into different blocks.
    return begin && !std::less<const std::byte*>()(p, begin) &&
           std::less<const std::byte*>()(p, begin + capacity);
}

ScratchPool::ScratchPool(const String& name, std::uint32_t bytes)
    : m_name(name)
    , m_lock(String("%1 Critical Section").arg(name))
    , m_store{Platform::makeAlignedBytes(bytes), bytes} {}

ScratchPool::~ScratchPool() = default;

void* ScratchPool::allocate(std::uint32_t bytes) {
    Atomic::CriticalSection::ScopedLock guard(m_lock);
    if (m_offset > m_store.capacity)
        m_offset = 0;
    if (std::uint64_t{m_offset} + bytes <= m_store.capacity) {
        void* block = m_store.bytes.get() + m_offset;
        m_offset += bytes;
        return block;
    }
    void* block = Platform::allocateAligned(bytes);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void ScratchPool::free(void* block, std::uint32_t bytes) {
    // A zero-byte block was never taken from the heap (0 bytes always fit),
    // and it may sit one past the store's end, where it would look foreign.
    if (bytes == 0)
        return;
    Atomic::CriticalSection::ScopedLock guard(m_lock);
    if (ownsBlock(block)) {
        if (m_offset > m_store.capacity)
            m_offset = 0;
        else if (bytes <= m_offset)
            m_offset -= bytes;
        return;
    }
    // Whatever the offset, a fallback block is released: keeping it would leak.
    Platform::freeAligned(block);
}

void ScratchPool::resize(std::uint32_t bytes) {
    std::uint32_t target;
    {
        Atomic::CriticalSection::ScopedLock guard(m_lock);
        if (m_store.capacity >= bytes)
            return;
        target = static_cast<std::uint32_t>(
            std::clamp<std::uint64_t>(std::uint64_t{m_store.capacity} * 3 / 2, bytes, 0xFFFFFFFFu));
    }

    Store grown{Platform::makeAlignedBytes(target), target};
    Store replaced;
    std::vector<Store> released;
    {
        Atomic::CriticalSection::ScopedLock guard(m_lock);
        // Another thread may have grown the store meanwhile.
        if (m_store.capacity >= bytes)
            return;
        if (m_offset > 0)
            m_retired.reserve(m_retired.size() + 1);
        if (m_store.capacity > 0)
            std::memcpy(grown.bytes.get(), m_store.bytes.get(), m_store.capacity);
        replaced = std::exchange(m_store, std::move(grown));
        if (m_offset > 0) {
            m_retired.push_back(std::move(replaced));
        } else {
            // Nothing is out, so no block can point into an old store.
            released.swap(m_retired);
        }
    }
    // The old stores that may go are freed here, outside the lock.
}

std::uint32_t ScratchPool::used() {
    Atomic::CriticalSection::ScopedLock guard(m_lock);
    return m_offset;
}

std::uint32_t ScratchPool::capacity() {
    Atomic::CriticalSection::ScopedLock guard(m_lock);
    return m_store.capacity;
}

bool ScratchPool::ownsBlock(const void* block) const noexcept {
    if (m_store.contains(block))
        return true;
    return std::any_of(m_retired.begin(), m_retired.end(),
                       [block](const Store& store) { return store.contains(block); });
}

} // namespace Util
