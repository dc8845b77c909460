#include "kvbase/util/PoolAllocator.h"

namespace Util {

PoolAllocator::PoolAllocator(const String& name, std::uint32_t bytes)
    : m_name(name)
    , m_storage(Platform::makeAlignedBytes(bytes))
    , m_capacity(bytes) {}

PoolAllocator::~PoolAllocator() {
    releaseHeapBlocksFrom(0);
}

void* PoolAllocator::allocate(std::uint32_t bytes) noexcept {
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
        return refuse();
    void* block = Platform::allocateAligned(bytes);
    if (!block)
        return refuse();
    m_heapBlocks[m_heapBlockCount++] = block;
    return block;
}

void* PoolAllocator::refuse() noexcept {
    // Only the owning thread writes it; others only read.
    m_refusals.store(m_refusals.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return nullptr;
}

void PoolAllocator::deallocate(void*) {
    // Blocks are given back by rewinding, never one by one.
}

void PoolAllocator::rewind(Mark mark) noexcept {
    m_offset = m_offset > m_capacity ? 0 : mark.offset;
    if (mark.heapBlocks < m_heapBlockCount)
        releaseHeapBlocksFrom(mark.heapBlocks);
}

void PoolAllocator::releaseHeapBlocksFrom(std::uint32_t first) noexcept {
    while (m_heapBlockCount > first) {
        --m_heapBlockCount;
        Platform::freeAligned(m_heapBlocks[m_heapBlockCount]);
        m_heapBlocks[m_heapBlockCount] = nullptr;
    }
}

} // namespace Util
