/*
 * Checks a pool that serves blocks from one store by advancing an offset, reported by used(), and
 * turns to the heap when a request does not fit. The caller passes the size back to free(), which
 * lowers the offset for a block of the store and deletes a heap block. Blocks are therefore given
 * back newest first wherever a test frees several.
 */
#include "kvbase/util/ScratchPool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using Util::ScratchPool;

std::byte* scratchBytes(void* p) {
    return static_cast<std::byte*>(p);
}

TEST(ScratchPool, EmptyPoolServesFromTheHeapAndFreeDeletes) {
    ScratchPool pool("PluginMemoryPool", 0);
    void* block = pool.allocate(48);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, 48);
    EXPECT_EQ(pool.used(), 0u);
    // A leak or a double free here is reported by AddressSanitizer.
    pool.free(block, 48);
    EXPECT_EQ(pool.used(), 0u);
}

TEST(ScratchPool, FreeingTheLastBlockTakesItsBytesOff) {
    ScratchPool pool("Lifo", 16);
    std::byte* first = scratchBytes(pool.allocate(10));
    std::byte* second = scratchBytes(pool.allocate(6));
    // 10 + 6 fills the 16 bytes exactly, so consecutive blocks adjoin without padding.
    EXPECT_EQ(second, first + 10);
    EXPECT_EQ(pool.used(), 16u);
    pool.free(second, 6);
    EXPECT_EQ(pool.used(), 10u);
    pool.free(first, 10);
    EXPECT_EQ(pool.used(), 0u);
}

TEST(ScratchPool, HeapBlockIsDeletedAndLeavesTheOffset) {
    ScratchPool pool("Mixed", 16);
    pool.allocate(10);
    // With 10 of 16 bytes in use, 32 more do not fit and the block comes from the heap. Freeing it
    // must not take 32 off an offset of 10.
    void* heap = pool.allocate(32);
    EXPECT_EQ(pool.used(), 10u);
    pool.free(heap, 32);
    EXPECT_EQ(pool.used(), 10u);
}

TEST(ScratchPool, FreeLargerThanTheBytesInUseChangesNothing) {
    ScratchPool pool("Mismatch", 16);
    void* block = pool.allocate(4);
    // Only 4 bytes are in use, so taking off 8 would carry the offset below zero.
    pool.free(block, 8);
    EXPECT_EQ(pool.used(), 4u);
}

TEST(ScratchPool, StoreIsAligned) {
    ScratchPool pool("Aligned", 128);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pool.allocate(1)) % 64, 0u);
}

TEST(ScratchPool, ZeroByteBlockAtTheEndOfTheStoreIsNotMistakenForHeap) {
    ScratchPool pool("EndOfStore", 16);
    std::byte* start = scratchBytes(pool.allocate(16));
    void* empty = pool.allocate(0);
    // The empty block's address is one past the last byte of the store. A range check that left
    // out this end would treat the block as a heap block and delete a pointer that no allocation
    // returned.
    EXPECT_EQ(empty, start + 16);
    pool.free(empty, 0);
    EXPECT_EQ(pool.used(), 16u);
}

struct GrowthCase {
    std::uint32_t initial;
    std::uint32_t requested;
    std::uint32_t expected;
};

class ScratchPoolGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P(ScratchPoolGrowth, GrowsToTheLargerOfTheRequestAndOneAndAHalfTimes) {
    const GrowthCase& c = GetParam();
    ScratchPool pool("Growth", c.initial);
    pool.resize(c.requested);
    EXPECT_EQ(pool.capacity(), c.expected);
}

// From 100, a request for 120 gives 150 because one and a half times is larger, while 400 beats
// 150. Requests for 100 and 10 already fit and change nothing. From 0 the request alone decides.
INSTANTIATE_TEST_SUITE_P(ScratchPool, ScratchPoolGrowth,
                         testing::Values(GrowthCase{100, 120, 150}, GrowthCase{100, 400, 400},
                                         GrowthCase{100, 100, 100}, GrowthCase{100, 10, 100},
                                         GrowthCase{0, 64, 64}));

TEST(ScratchPool, GrowthKeepsContentsAndZeroesTheNewBytes) {
    ScratchPool pool("Contents", 8);
    void* block = pool.allocate(8);
    std::memset(block, 0xAB, 8);
    // Given back before the growth, so the next block starts at offset 0 again and shows the bytes
    // carried over.
    pool.free(block, 8);
    pool.resize(64);
    auto* bytes = static_cast<unsigned char*>(pool.allocate(64));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bytes[i], 0xAB) << i;
    for (int i = 8; i < 64; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
}

// The owner is told to grow only while nothing is out; when it does anyway,
// the blocks out must stay valid and still be given back to the pool.
TEST(ScratchPool, GrowthWhileBlocksAreOutKeepsThemValid) {
    ScratchPool pool("Busy", 64);
    std::byte* early = scratchBytes(pool.allocate(32));
    std::memset(early, 0x22, 32);

    pool.resize(100);
    std::byte* middle = scratchBytes(pool.allocate(32));
    EXPECT_EQ(pool.used(), 64u);
    // The old store spans 64 bytes from early. A block taken after the growth must lie outside it,
    // while used() still counts both: 32 + 32.
    EXPECT_TRUE(middle < early || middle >= early + 64);
    std::memset(middle, 0x33, 32);

    pool.resize(1000);
    std::byte* late = scratchBytes(pool.allocate(100));
    std::memset(late, 0x44, 100);

    // AddressSanitizer reports these writes if an old store was freed.
    std::memset(early, 0x55, 32);
    std::memset(middle, 0x66, 32);

    // Three stores are involved by now, one for each block. The offset has to come down through
    // all of them to 0, which it would not if a block from an old store were mistaken for heap.
    pool.free(late, 100);
    pool.free(middle, 32);
    pool.free(early, 32);
    EXPECT_EQ(pool.used(), 0u);

    // With nothing out, the next growth lets the old stores go.
    pool.resize(5000);
    EXPECT_EQ(pool.capacity(), 5000u);
    EXPECT_EQ(pool.used(), 0u);
}

} // namespace
