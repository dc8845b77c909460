/*
 * Replaces the C and C++ heap entry points with versions that record the call in a per-thread
 * counter and then forward to the C library's internal functions. The C functions call these
 * directly, while the operators go through small shared helpers. A flag decides whether a call
 * adds to the counter; start and stop switch it, so memory is handed out the same way whether or
 * not a measurement runs. In sanitizer builds the replacements are compiled out and the counter
 * stays at 0.
 */
#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_COUNT_ALLOCATIONS 0
#else
#define KV_COUNT_ALLOCATIONS 1
#endif

namespace {

// Constant-initialised thread-locals of the program itself: reading them
// never allocates, which matters inside malloc.
thread_local bool t_counting = false;
// Keeps its value after stop, until the next start on the same thread.
thread_local std::uint64_t t_count = 0;

} // namespace

#if KV_COUNT_ALLOCATIONS
// The C library's own entry points, which the replacements below forward to
// so that one call is counted once (operator new does not pass through the
// replaced malloc).
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
}

namespace {

// Runs before the forwarded call, so a request that then fails is counted too.
void note() noexcept {
    if (t_counting)
        ++t_count;
}

void* allocate(std::size_t size) noexcept {
    note();
    // operator new must give a non-null pointer even for 0 bytes, while the C library may answer
    // null for that. Asking for 1 byte keeps null meaning failure, which orThrow relies on.
    return __libc_malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
    note();
    const auto align = static_cast<std::size_t>(alignment);
    // Raises small alignments to pointer size: with 8-byte pointers, 4 becomes 8 and 32 stays 32.
    return __libc_memalign(align < sizeof(void*) ? sizeof(void*) : align, size == 0 ? 1 : size);
}

void release(void* pointer) noexcept {
    note();
    __libc_free(pointer);
}

// Turns null into the exception the throwing forms of new owe their caller; the nothrow forms skip
// this and return the null.
void* orThrow(void* pointer) {
    if (!pointer)
        throw std::bad_alloc();
    return pointer;
}

} // namespace

extern "C" {

void* malloc(std::size_t size) {
    note();
    // Size 0 is passed on unchanged, unlike in allocate, so the C library decides the answer.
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

void* reallocarray(void* pointer, std::size_t count, std::size_t size) {
    note();
    std::size_t bytes = 0;
    // A product too large for size_t, such as 2^63 times 2 in 64 bits, ends here with the old
    // block neither moved nor freed. The call has still been counted.
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(pointer, bytes);
}

void free(void* pointer) {
    // Freeing null counts as one call as well.
    note();
    __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size) {
    note();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    note();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    note();
    // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16, so
    // 24 is refused. Errors are returned, and *result is then left unwritten.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* pointer = __libc_memalign(alignment, size);
    // Null for a size of 0 is no failure; it is stored and reported as success.
    if (!pointer && size != 0)
        return ENOMEM;
    *result = pointer;
    return 0;
}

void* valloc(std::size_t size) {
    note();
    return __libc_valloc(size);
}

void* pvalloc(std::size_t size) {
    note();
    return __libc_pvalloc(size);
}

} // extern "C"

void* operator new(std::size_t size) {
    return orThrow(allocate(size));
}
void* operator new[](std::size_t size) {
    return orThrow(allocate(size));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return orThrow(allocateAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return orThrow(allocateAligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}

// Each form of delete ends in release, since the C library's free takes plain and aligned blocks
// alike and needs neither size nor alignment.
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    release(p);
}
#endif

namespace AllocationCounter {

bool available() {
    return KV_COUNT_ALLOCATIONS != 0;
}

void start() {
    // Starting again during a measurement discards the count so far, and the next stop ends
    // counting for both, so measurements on one thread don't nest.
    t_count = 0;
    t_counting = true;
}

std::uint64_t stop() {
    t_counting = false;
    return t_count;
}

std::uint64_t count() {
    return t_count;
}

} // namespace AllocationCounter
