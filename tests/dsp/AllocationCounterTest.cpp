/*
 * Checks the counter that other tests use to prove that code leaves the heap alone. A table
 * describes one heap call per row, with its preparation and cleanup kept apart. One test runs each
 * row with counting on and expects exactly one count; the other runs the whole table on a second
 * thread while the first one counts, and expects zero. Both skip themselves when the counter
 * reports that it is not available.
 */
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <new>
#include <thread>
#include <vector>

// The "nothing on the heap" tests are only as good as their counter: each heap
// entry point must count once on the counted thread, and nothing another
// thread does may count.

namespace {

// Called through volatile pointers, so that the compiler can neither fold an
// allocation into its release nor call a builtin in place of the library.
void* (*volatile g_malloc)(std::size_t) = &std::malloc;
void* (*volatile g_calloc)(std::size_t, std::size_t) = &std::calloc;
void* (*volatile g_realloc)(void*, std::size_t) = &std::realloc;
void* (*volatile g_reallocarray)(void*, std::size_t, std::size_t) = &::reallocarray;
void (*volatile g_free)(void*) = &std::free;
int (*volatile g_posixMemalign)(void**, std::size_t, std::size_t) = &::posix_memalign;
void* (*volatile g_alignedAlloc)(std::size_t, std::size_t) = &::aligned_alloc;
void* (*volatile g_memalign)(std::size_t, std::size_t) = &::memalign;
void* (*volatile g_valloc)(std::size_t) = &::valloc;

// An alignment of 64 is above what plain operator new guarantees on common platforms, so new and
// delete of this type pick the std::align_val_t overloads.
struct alignas(64) Overaligned {
    char bytes[64];
};

// One row of the table. The block travels from setUp through call to tearDown, and name labels a
// failure.
struct EntryPoint {
    const char* name;
    // Runs exactly one heap call on the counted thread; setUp and tearDown
    // run outside the counting.
    std::function<void*()> setUp;
    // Takes the pointer by reference, so an allocating call can store its block for tearDown and a
    // releasing call can null it.
    std::function<void(void*&)> call;
    std::function<void(void*)> tearDown;
};

// Builds the table afresh on each call, which itself allocates; callers therefore have to build it
// outside the counting or on a thread that is not counted.
std::vector<EntryPoint> entryPoints() {
    const auto none = [] {
        return static_cast<void*>(nullptr);
    };
    const auto heapBlock = [] {
        return std::malloc(32);
    };
    const auto freeIt = [](void* p) {
        std::free(p);
    };
    // Allocating rows start from null and release their block in tearDown. The two realloc rows
    // start from a 32-byte block and replace it. Releasing rows get their block from setUp and
    // leave null behind, so nothing is released twice.
    return {
        {"malloc", none, [](void*& p) { p = g_malloc(24); }, freeIt},
        {"calloc", none, [](void*& p) { p = g_calloc(3, 8); }, freeIt},
        {"realloc", heapBlock, [](void*& p) { p = g_realloc(p, 4096); }, freeIt},
        {"reallocarray", heapBlock, [](void*& p) { p = g_reallocarray(p, 64, 64); }, freeIt},
        {"free", heapBlock, [](void*& p) { g_free(p), p = nullptr; }, freeIt},
        {"posix_memalign", none, [](void*& p) { ASSERT_EQ(g_posixMemalign(&p, 64, 100), 0); }, freeIt},
        {"aligned_alloc", none, [](void*& p) { p = g_alignedAlloc(64, 128); }, freeIt},
        {"memalign", none, [](void*& p) { p = g_memalign(64, 100); }, freeIt},
        {"valloc", none, [](void*& p) { p = g_valloc(100); }, freeIt},
        {"operator new", none, [](void*& p) { p = ::operator new(40); },
         [](void* p) {
             ::operator delete(p);
         }},
        {"operator new[]", none, [](void*& p) { p = new char[40]; },
         [](void* p) {
             delete[] static_cast<char*>(p);
         }},
        {"operator new nothrow", none, [](void*& p) { p = ::operator new(40, std::nothrow); },
         [](void* p) {
             ::operator delete(p);
         }},
        {"operator new aligned", none, [](void*& p) { p = new Overaligned; },
         [](void* p) {
             delete static_cast<Overaligned*>(p);
         }},
        {"operator new[] aligned", none, [](void*& p) { p = new Overaligned[2]; },
         [](void* p) {
             delete[] static_cast<Overaligned*>(p);
         }},
        {"operator delete", [] { return ::operator new(40); },
         [](void*& p) { ::operator delete(p), p = nullptr; },
         [](void*) {
         }},
        {"operator delete sized", [] { return ::operator new(40); },
         [](void*& p) { ::operator delete(p, 40), p = nullptr; },
         [](void*) {
         }},
        {"operator delete[]", [] { return static_cast<void*>(new char[40]); },
         [](void*& p) { delete[] static_cast<char*>(p), p = nullptr; },
         [](void*) {
         }},
        {"operator delete aligned", [] { return static_cast<void*>(new Overaligned); },
         [](void*& p) { delete static_cast<Overaligned*>(p), p = nullptr; },
         [](void*) {
         }},
    };
}

TEST(AllocationCounter, CountsEveryHeapEntryPointOnceOnTheCountedThread) {
    if (!AllocationCounter::available())
        GTEST_SKIP() << "the sanitizer's allocator is not counted";
    for (const EntryPoint& entry : entryPoints()) {
        SCOPED_TRACE(entry.name);
        void* block = entry.setUp();
        AllocationCounter::start();
        entry.call(block);
        // Stops before tearDown, whose own release would otherwise be counted as a second call.
        const std::uint64_t counted = AllocationCounter::stop();
        entry.tearDown(block);
        EXPECT_EQ(counted, 1u);
    }
}

TEST(AllocationCounter, AnotherThreadIsNotCounted) {
    if (!AllocationCounter::available())
        GTEST_SKIP() << "the sanitizer's allocator is not counted";
    // The other thread exists before counting starts and runs every entry
    // point while this thread counts and waits; the two meet on an atomic.
    std::atomic<int> phase{0};
    std::thread other([&phase] {
        // Returns once phase is no longer 0, even if the store of 1 came before this wait began.
        phase.wait(0);
        // The table is built here, after the wait, so its own allocations also fall into the time
        // when the first thread counts.
        for (const EntryPoint& entry : entryPoints()) {
            void* block = entry.setUp();
            entry.call(block);
            entry.tearDown(block);
        }
        phase.store(2);
        phase.notify_all();
    });
    // Starts only after the std::thread has been constructed, since creating a thread allocates on
    // this one.
    AllocationCounter::start();
    phase.store(1);
    phase.notify_all();
    // Blocks until the other thread has stored 2, so its heap calls are done before the count is
    // read.
    phase.wait(1);
    // Reads the count without stopping, so that the next malloc is still counted.
    const std::uint64_t whileOtherRan = AllocationCounter::count();
    // Proves that the zero above came from a running counter and not from one that was switched
    // off.
    void* mine = g_malloc(8);
    const std::uint64_t counted = AllocationCounter::stop();
    g_free(mine);
    other.join();
    EXPECT_EQ(whileOtherRan, 0u);
    EXPECT_EQ(counted, 1u) << "this thread's own call still counts";
}

} // namespace
