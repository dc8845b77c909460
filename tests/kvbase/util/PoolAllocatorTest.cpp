#include "kvbase/util/PoolAllocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using Util::PoolAllocator;

std::byte* bytesOf(void* p) {
    return static_cast<std::byte*>(p);
}

TEST(PoolAllocator, EmptyPoolServesEveryRequestFromTheHeap) {
    PoolAllocator pool("Empty", 0);
    void* block = pool.allocate(64);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 64);
    EXPECT_EQ(pool.mark().offset, 0u);
    EXPECT_EQ(pool.heapBlocksInUse(), 1u);
}

TEST(PoolAllocator, BlocksLieBackToBackAndOverflowGoesToTheHeap) {
    PoolAllocator pool("Sixteen", 16);
    std::byte* first = bytesOf(pool.allocate(10));
    std::byte* second = bytesOf(pool.allocate(6));
    EXPECT_EQ(second, first + 10);
    EXPECT_EQ(pool.mark().offset, 16u);

    std::byte* third = bytesOf(pool.allocate(1));
    EXPECT_TRUE(third < first || third >= first + 16);
    EXPECT_EQ(pool.mark().offset, 16u);
    EXPECT_EQ(pool.heapBlocksInUse(), 1u);
}

TEST(PoolAllocator, StoreIsAlignedAndZeroFilled) {
    PoolAllocator pool("Aligned", 256);
    auto* block = static_cast<unsigned char*>(pool.allocate(256));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(block[i], 0) << i;
}

TEST(PoolAllocator, RewindHandsTheSameBytesOutAgain) {
    PoolAllocator pool("Rewind", 64);
    pool.allocate(8);
    const PoolAllocator::Mark mark = pool.mark();
    void* during = pool.allocate(24);
    pool.rewind(mark);
    EXPECT_EQ(pool.mark(), mark);
    EXPECT_EQ(pool.allocate(24), during);
}

// A pool with no store is what an element host starts with: every block of
// every pass comes from the heap and must not outlive the pass.
TEST(PoolAllocator, RewindFreesOnlyTheHeapBlocksTakenAfterTheMark) {
    PoolAllocator pool("Nested", 0);
    const PoolAllocator::Mark outer = pool.mark();
    void* outerBlock = pool.allocate(32);
    const PoolAllocator::Mark inner = pool.mark();
    pool.allocate(32);
    pool.allocate(32);
    EXPECT_EQ(pool.heapBlocksInUse(), 3u);

    pool.rewind(inner);
    EXPECT_EQ(pool.heapBlocksInUse(), 1u);
    // Still the outer pass's memory (AddressSanitizer watches this write).
    std::memset(outerBlock, 0x11, 32);

    pool.rewind(outer);
    EXPECT_EQ(pool.heapBlocksInUse(), 0u);
}

TEST(PoolAllocator, StaleMarkBeyondTheCurrentPositionFreesNothing) {
    PoolAllocator pool("Stale", 0);
    pool.allocate(8);
    const PoolAllocator::Mark later = pool.mark();
    pool.allocate(8);
    pool.rewind({0, 0});
    pool.allocate(8);
    pool.rewind(later);
    EXPECT_EQ(pool.heapBlocksInUse(), 1u);
}

TEST(PoolAllocator, DestructionReleasesHeapBlocks) {
    // LeakSanitizer reports these if the pool forgets them.
    PoolAllocator pool("Leaky", 4);
    for (int i = 0; i < 10; ++i)
        std::memset(pool.allocate(100), 0, 100);
    EXPECT_EQ(pool.heapBlocksInUse(), 10u);
}

// A full record refuses (null, counted), never throws: the processing thread
// that asked goes on, and the blocks it holds are freed at the rewind as
// always (LeakSanitizer watches them).
TEST(PoolAllocator, FullFallbackRecordRefusesAndCountsUntilRewound) {
    PoolAllocator pool("Crowded", 0);
    const PoolAllocator::Mark start = pool.mark();
    for (std::uint32_t i = 0; i < PoolAllocator::kMaxHeapBlocks; ++i)
        ASSERT_NE(pool.allocate(1), nullptr);
    EXPECT_EQ(pool.refusals(), 0u);
    EXPECT_EQ(pool.allocate(1), nullptr);
    EXPECT_EQ(pool.allocate(64), nullptr);
    EXPECT_EQ(pool.refusals(), 2u);
    EXPECT_EQ(pool.heapBlocksInUse(), PoolAllocator::kMaxHeapBlocks);
    pool.rewind(start);
    EXPECT_EQ(pool.heapBlocksInUse(), 0u);
    EXPECT_NE(pool.allocate(1), nullptr);
    EXPECT_EQ(pool.refusals(), 2u);
}

TEST(PoolAllocator, RequestLargerThanTheRestNeverWrapsIntoTheStore) {
    PoolAllocator pool("Huge", 16);
    std::byte* start = bytesOf(pool.allocate(10));
    // No memory for it (null) is an acceptable answer; a block in the store is not.
    std::byte* block = bytesOf(pool.allocate(0xFFFFFFFFu - 5));
    EXPECT_TRUE(block == nullptr || block < start || block >= start + 16);
    EXPECT_EQ(pool.mark().offset, 10u);
}

TEST(PoolAllocator, OffsetPastTheStoreIsTreatedAsZero) {
    PoolAllocator pool("Past", 16);
    std::byte* start = bytesOf(pool.allocate(4));
    pool.rewind({100, 0});
    pool.rewind({8, 0});
    EXPECT_EQ(pool.mark().offset, 0u);

    pool.rewind({100, 0});
    EXPECT_EQ(pool.allocate(4), start);
    EXPECT_EQ(pool.mark().offset, 4u);
}

} // namespace
