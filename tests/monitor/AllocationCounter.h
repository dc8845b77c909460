#pragma once

#include <cstdint>

// Counts heap allocations made by the calling thread between start and stop:
// malloc, calloc, realloc and aligned_alloc (operator new and libzmq's own
// allocations go through these) are interposed for the whole test program
// and forwarded to the C library. Under AddressSanitizer or ThreadSanitizer,
// which bring their own allocator, nothing is interposed and available() is
// false.
namespace AllocationCounter {

bool available();
void start();
std::uint64_t stop();

} // namespace AllocationCounter
