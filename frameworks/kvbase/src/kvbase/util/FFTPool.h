#pragma once

#include "kvbase/util/CriticalSection.h"
#include "kvbase/util/String.h"
#include "platform/AlignedMemory.h"
#include "platform/RealFFT.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace Util {

// Real single-precision FFTs by order (length 2^order), each made once on
// first demand and kept for the pool's life, and one work buffer shared by
// all of them, as large as the largest of their needs. Orders from
// Platform::RealFFT::kMinOrder to kMaxOrder can be made; any other order below
// kOrderCount gives null, and so does an order of kOrderCount or more.
//
// Threads: prepare() and a get() of an order not yet made take the pool's
// lock and allocate, so they belong to the thread that sets processing up.
// A get() of an order already made, and workBuffer(), read without lock or
// allocation and may be called on the audio thread. The transforms themselves
// are immutable; the shared work buffer serves one transform at a time. The
// work buffer moves when an order with a larger need is prepared: read it
// again after preparing. Buffers it moved away from stay allocated until the
// pool is destroyed, so a transform still running on one is never cut off.
class FFTPool {
public:
    static constexpr unsigned kOrderCount = 32;

    explicit FFTPool(const String& name);
    ~FFTPool();
    FFTPool(const FFTPool&) = delete;
    FFTPool& operator=(const FFTPool&) = delete;

    // Makes the transform of that order when it is missing and grows the work
    // buffer to its need. Throws std::bad_alloc when the buffer cannot grow
    // (the order then stays missing).
    void prepare(unsigned order);

    // The transform of that order, made as prepare() makes it when missing.
    const Platform::RealFFT* get(unsigned order);

    // The shared work buffer (at least every made transform's
    // workBufferBytes()), or null while no transform is made.
    void* workBuffer() const noexcept { return m_workPointer.load(std::memory_order_acquire); }
    std::size_t workBufferBytes();

    const String& name() const noexcept { return m_name; }

private:
    String m_name;
    Atomic::CriticalSection m_lock;
    // Owned under the lock; m_published repeats each entry for lock-free reads
    // and is written only after the work buffer fits the entry.
    std::array<std::unique_ptr<Platform::RealFFT>, kOrderCount> m_transforms;
    std::array<std::atomic<const Platform::RealFFT*>, kOrderCount> m_published{};
    Platform::AlignedBytes m_workBuffer;
    std::size_t m_workBufferBytes = 0;
    std::vector<Platform::AlignedBytes> m_retiredWorkBuffers;
    std::atomic<void*> m_workPointer{nullptr};
};

} // namespace Util
