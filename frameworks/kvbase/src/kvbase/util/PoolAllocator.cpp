#include "kvbase/util/PoolAllocator.h"

#include <new>

namespace Util {

PoolAllocator::PoolAllocator(const String& name, std::uint32_t bytes)
    : m_name(name)
    , m_lock(String("%1 Critical Section").arg(name))
    , m_storage(Platform::makeAlignedBytes(bytes))
    , m_capacity(bytes) {}

PoolAllocator::~PoolAllocator() {
    releaseHeapBlocksFrom(0);
}

void* PoolAllocator::allocate(std::uint32_t bytes) {
    Atomic::CriticalSection::ScopedLock guard(m_lock);
    if (m_offset > m_capacity)
        m_offset = 0;
    // The end is formed in 64 bits: a 32-bit sum could wrap and hand out the
    // store's start for a request larger than the whole store.
    if (std::uint64_t{m_offset} + bytes <= m_capacity) {
        void* block = m_storage.get() + m_offset;
        m_offset += bytes;
        return block;
    }
    if (m_heapBlockCount == kMaxHeapBlocks)
        throw std::bad_alloc();
    void* block = Platform::allocateAligned(bytes);
    if (!block)
        throw std::bad_alloc();
    m_heapBlocks[m_heapBlockCount++] = block;
    return block;
}

void PoolAllocator::deallocate(void*) {
    // Blocks are given back by rewinding, never one by one.
}

PoolAllocator::Mark PoolAllocator::mark() {
    Atomic::CriticalSection::ScopedLock guard(m_lock);
    return {m_offset, m_heapBlockCount};
}

void PoolAllocator::rewind(Mark mark) {
    Atomic::CriticalSection::ScopedLock guard(m_lock);
    m_offset = m_offset > m_capacity ? 0 : mark.offset;
    if (mark.heapBlocks < m_heapBlockCount)
        releaseHeapBlocksFrom(mark.heapBlocks);
}

std::uint32_t PoolAllocator::heapBlocksInUse() {
    Atomic::CriticalSection::ScopedLock guard(m_lock);
    return m_heapBlockCount;
}

void PoolAllocator::releaseHeapBlocksFrom(std::uint32_t first) noexcept {
    while (m_heapBlockCount > first) {
        --m_heapBlockCount;
        Platform::freeAligned(m_heapBlocks[m_heapBlockCount]);
        m_heapBlocks[m_heapBlockCount] = nullptr;
    }
}

} // namespace Util
