#pragma once

#include <cstdint>

// Counts the heap calls the calling thread makes between start and stop:
// every entry point of the C library's allocator (malloc, calloc, realloc,
// reallocarray, free, posix_memalign, aligned_alloc, memalign, valloc,
// pvalloc) and every form of the global operator new and delete. They are
// replaced for the whole test program, forward to the C library and count one
// call each; other threads, and calls outside start/stop, are not counted. A
// release counts as much as an allocation: freeing on the audio thread costs
// as much as taking.
//
// Under AddressSanitizer or ThreadSanitizer, which bring their own allocator,
// nothing is replaced and available() is false; tests then skip.
//
// Threads: each thread has its own count; start, stop and count act on the
// calling thread's.
namespace AllocationCounter {

bool available();
// Counts from 0 on this thread.
void start();
// Stops counting on this thread and returns the count.
std::uint64_t stop();
// The count so far on this thread.
std::uint64_t count();

// Counts for its life on the thread that made it.
class Scope {
public:
    Scope() { start(); }
    ~Scope() { stop(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    std::uint64_t count() const { return AllocationCounter::count(); }
};

} // namespace AllocationCounter
