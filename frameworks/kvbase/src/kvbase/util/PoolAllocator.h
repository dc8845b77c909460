#pragma once

#include "kvbase/util/Allocator.h"
#include "kvbase/util/CriticalSection.h"
#include "kvbase/util/String.h"
#include "platform/AlignedMemory.h"

#include <array>
#include <cstdint>

namespace Util {

// A bump allocator for the temporary memory of one processing pass: take a
// mark, allocate, rewind to the mark, and everything allocated in between is
// given back at once. Blocks lie back to back in one fixed, 64-byte aligned,
// zero-filled store with no alignment step between them. A request that does
// not fit is served from the heap; the pool keeps a record of those blocks
// (kMaxHeapBlocks at most) and frees them when it is rewound to a mark taken
// before them, or when it is destroyed. deallocate() does nothing.
//
// Threads: every operation holds the pool's own re-entrant lock, so the
// audio thread and the user-interface thread may both call anything.
// allocate(), mark() and rewind() are meant for the audio thread: while the
// store is large enough they take the lock and move an offset, with no heap
// call. A fallback block costs a heap allocation and, at the rewind, a heap
// release.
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
    // Throws std::bad_alloc when the heap fails or the fallback record is
    // full (rewind to release fallback blocks).
    void* allocate(std::uint32_t bytes) override;
    void deallocate(void* block) override;

    Mark mark();
    // Goes back to the mark and frees the fallback blocks taken after it. A
    // mark that lies beyond the current position frees nothing.
    void rewind(Mark mark);

    const String& name() const noexcept { return m_name; }
    std::uint32_t capacity() const noexcept { return m_capacity; }
    // How many fallback blocks the pool currently holds (diagnostics).
    std::uint32_t heapBlocksInUse();

private:
    void releaseHeapBlocksFrom(std::uint32_t first) noexcept;

    String m_name;
    Atomic::CriticalSection m_lock;
    Platform::AlignedBytes m_storage;
    std::uint32_t m_capacity;
    std::uint32_t m_offset = 0;
    std::array<void*, kMaxHeapBlocks> m_heapBlocks{};
    std::uint32_t m_heapBlockCount = 0;
};

} // namespace Util
