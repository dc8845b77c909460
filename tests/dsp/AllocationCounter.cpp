/*
 * Replaces the global operator new and delete so that a test can count the heap allocations of its
 * own thread. The forms of new go through two helpers, which raise a thread-local count while a
 * scope is open on that thread and then take the memory from malloc or aligned_alloc. Releases are
 * not counted, and each delete can use std::free because free accepts blocks from both sources.
 */
#include "AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Scopes on one thread share this pair, so they must not nest: an inner scope restarts the count
// and ends the counting when it closes.
thread_local bool t_counting = false;
thread_local std::size_t t_count = 0;

void* allocate(std::size_t size) {
    if (t_counting) {
        ++t_count;
    }
    // malloc(0) may return null, which the throwing forms would take for a failure.
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    if (t_counting) {
        ++t_count;
    }
    const std::size_t align = std::max(std::size_t(alignment), sizeof(void*));
    // Rounds up to a multiple of the alignment, as aligned_alloc may require: 100 bytes at
    // alignment 64 become (100 + 63) / 64 * 64 = 128.
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    return std::aligned_alloc(align, rounded);
}

} // namespace

namespace DSPTest {

AllocationCounting::AllocationCounting() {
    t_count = 0;
    t_counting = true;
}

AllocationCounting::~AllocationCounting() {
    t_counting = false;
}

// Reads the calling thread's count, so call it on the thread that opened the scope.
std::size_t AllocationCounting::Count() const {
    return t_count;
}

} // namespace DSPTest

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    if (void* p = allocate(size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = allocateAligned(size, alignment)) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment) {
    if (void* p = allocateAligned(size, alignment)) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAligned(size, alignment);
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
