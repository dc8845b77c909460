/*
 * Counts the heap requests a thread makes between start() and stop(), by defining the C allocation
 * functions over glibc's own. Each notes the call in the calling thread's counter, then hands it
 * on, so other threads' requests are not counted.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// These sanitizers put their own allocator in place of malloc, which definitions here would
// bypass.
#define KV_COUNT_ALLOCATIONS 0
#else
#define KV_COUNT_ALLOCATIONS 1
#endif

namespace {

// Constant-initialised thread-locals of the program itself: reading them
// never allocates, which matters inside malloc.
thread_local bool t_counting = false;
thread_local std::uint64_t t_count = 0;

void note() {
    if (t_counting)
        ++t_count;
}

} // namespace

#if KV_COUNT_ALLOCATIONS
extern "C" {

void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) {
    note();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    note();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) {
    note();
    return __libc_realloc(pointer, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    note();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    note();
    // An alignment of 24 fails, since 24 & 23 is 16; the refused call has been counted already.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer && size != 0)
        return ENOMEM;
    *result = pointer;
    return 0;
}

} // extern "C"
#endif

namespace AllocationCounter {

// When false, stop() returns 0 whatever was allocated.
bool available() {
    return KV_COUNT_ALLOCATIONS != 0;
}

// A second start() before stop() discards the count so far.
void start() {
    t_count = 0;
    t_counting = true;
}

std::uint64_t stop() {
    t_counting = false;
    return t_count;
}

} // namespace AllocationCounter
