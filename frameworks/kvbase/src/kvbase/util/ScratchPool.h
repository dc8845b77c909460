#pragma once

#include "kvbase/util/CriticalSection.h"
#include "kvbase/util/String.h"
#include "platform/AlignedMemory.h"

#include <cstdint>
#include <vector>

namespace Util {

// Processing memory handed out last-in-first-out: blocks are taken from one
// 64-byte aligned store and freed in the reverse order, each with the size it
// was asked for. A request that does not fit is served from the heap and
// deleted again when it is freed. The owner grows the store ahead of
// processing with resize(); a growth while blocks are out keeps the old store
// alive (on a retire list) until a later growth finds the pool empty or the
// pool is destroyed, so a block in use is never freed under its user.
//
// Threads: every operation holds the pool's own re-entrant lock. allocate()
// and free() are for the audio thread: while the store is large enough they
// take the lock and move an offset, with no heap call. resize() allocates and
// belongs to the thread that sets processing up; the heap work happens
// outside the lock so the audio thread waits only for a copy.
class ScratchPool {
public:
    ScratchPool(const String& name, std::uint32_t bytes);
    ~ScratchPool();
    ScratchPool(const ScratchPool&) = delete;
    ScratchPool& operator=(const ScratchPool&) = delete;

    // The next bytes of the store, or a heap block when they do not fit.
    // Throws std::bad_alloc when the heap fails.
    void* allocate(std::uint32_t bytes);

    // Gives back a block from allocate() with the size it was asked for: a
    // block of the store (current or retired) comes off the bytes in use, a
    // heap block is deleted.
    void free(void* block, std::uint32_t bytes);

    // Makes the store hold at least bytes: at least 1.5 times what it held, old
    // contents kept, new bytes zero. Never shrinks. Throws std::bad_alloc.
    void resize(std::uint32_t bytes);

    // Bytes in use in the store.
    std::uint32_t used();
    std::uint32_t capacity();
    const String& name() const noexcept { return m_name; }

private:
    bool ownsBlock(const void* block) const noexcept;

    struct Store {
        Platform::AlignedBytes bytes;
        std::uint32_t capacity = 0;

        bool contains(const void* block) const noexcept;
    };

    String m_name;
    Atomic::CriticalSection m_lock;
    Store m_store;
    std::vector<Store> m_retired;
    std::uint32_t m_offset = 0;
};

} // namespace Util
