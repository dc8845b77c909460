#pragma once

#include "kvbase/util/Allocator.h"
#include "kvbase/util/String.h"
#include "platform/AlignedMemory.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace Util {

// A bump allocator for the temporary memory of one processing pass: take a
// mark, allocate, rewind to the mark, and everything allocated in between is
// given back at once. Blocks lie back to back in one fixed, 64-byte aligned,
// zero-filled store with no alignment step between them. A request that does
// not fit is served from the heap; the pool keeps a record of those blocks
// (kMaxHeapBlocks at most) and frees them when it is rewound to a mark taken
// before them, or when it is destroyed. When the record is full the request
// is refused: allocate() answers null and the refusal is counted, so that
// nothing is thrown on the processing thread and nothing can leak.
// deallocate() does nothing.
//
// Threads: the pool belongs to the processing thread and takes no lock: one
// thread at a time, which the element host's processing lock guarantees for
// its pool (every mark, allocation and rewind runs with it held). While the
// store is large enough allocate(), mark() and rewind() only move an offset.
// A fallback block costs a heap allocation and, at the rewind, a heap
// release. refusals() may be read on any thread.
class PoolAllocator final : public Allocator {
public:
    // Enough for every fallback a processing pass should ever need; the record
    // is fixed so that keeping it never allocates.
    static constexpr std::uint32_t kMaxHeapBlocks = 256;

    // A position to rewind to: the bytes handed out from the store and the
    // fallback blocks alive when it was taken.
    struct Mark {
        std::uint32_t offset = 0;
        std::uint32_t heapBlocks = 0;

        bool operator==(const Mark&) const = default;
    };

    PoolAllocator(const String& name, std::uint32_t bytes);
    ~PoolAllocator() override;
    PoolAllocator(const PoolAllocator&) = delete;
    PoolAllocator& operator=(const PoolAllocator&) = delete;

    // The next bytes of the store, or a heap block when they do not fit.
    // Null, counted as a refusal, when the fallback record is full (rewind to
    // release fallback blocks) or the heap has no block. Callers cope with
    // null: they do without the scratch (silence, a skipped stage).
    void* allocate(std::uint32_t bytes) noexcept override;
    void deallocate(void* block) override;

    Mark mark() const noexcept { return {m_offset, m_heapBlockCount}; }
    // Goes back to the mark and frees the fallback blocks taken after it. A
    // mark that lies beyond the current position frees nothing. Rewinding to
    // where the pool stands costs nothing.
    void rewind(Mark mark) noexcept;

    const String& name() const noexcept { return m_name; }
    std::uint32_t capacity() const noexcept { return m_capacity; }
    // How many fallback blocks the pool currently holds (diagnostics).
    std::uint32_t heapBlocksInUse() const noexcept { return m_heapBlockCount; }
    // Requests refused since the pool was made (any thread).
    std::uint64_t refusals() const noexcept { return m_refusals.load(std::memory_order_relaxed); }

private:
    void* refuse() noexcept;
    void releaseHeapBlocksFrom(std::uint32_t first) noexcept;

    String m_name;
    Platform::AlignedBytes m_storage;
    std::uint32_t m_capacity;
    std::uint32_t m_offset = 0;
    std::array<void*, kMaxHeapBlocks> m_heapBlocks{};
    std::uint32_t m_heapBlockCount = 0;
    std::atomic<std::uint64_t> m_refusals{0};
};

} // namespace Util
