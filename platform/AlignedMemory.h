#pragma once

#include <cstddef>
#include <memory>

namespace Platform {

// Storage that vector code may load with aligned instructions of any width the
// machine has (a cache line covers AVX-512).
inline constexpr std::size_t kMemoryAlignment = 64;

// kMemoryAlignment-aligned bytes; null when bytes is 0 or the memory is not
// there. Any thread; not for the audio thread, since it calls the heap.
void* allocateAligned(std::size_t bytes) noexcept;

// Releases what allocateAligned returned; null is ignored.
void freeAligned(void* block) noexcept;

struct AlignedDeleter {
    void operator()(std::byte* block) const noexcept { freeAligned(block); }
};

using AlignedBytes = std::unique_ptr<std::byte[], AlignedDeleter>;

// bytes of zero-filled aligned storage; empty for 0 bytes. Throws
// std::bad_alloc when the memory is not there.
AlignedBytes makeAlignedBytes(std::size_t bytes);

} // namespace Platform
