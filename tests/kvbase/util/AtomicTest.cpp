/*
 * Checks the atomic helpers on plain 32-bit integers, first on one thread for results and
 * wrap-around, then from several threads for lost updates and double claims. The threaded tests
 * join their workers before checking the totals, so the checks see the final values.
 */
#include "kvbase/util/Atomic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace {

TEST(Atomic, CompareAndSwapStoresOnlyOnMatch) {
    std::uint32_t value = 7;
    // The new value comes second and the expected one third: 7 is not 8, so 9 is not stored.
    EXPECT_FALSE(Atomic::compareAndSwap(&value, 9u, 8u));
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(Atomic::compareAndSwap(&value, 9u, 7u));
    EXPECT_EQ(value, 9u);
}

TEST(Atomic, IncrementAndDecrementReturnTheNewValueAndWrap) {
    std::uint32_t index = 0xFFFFFFFEu;
    EXPECT_EQ(Atomic::increment(&index), 0xFFFFFFFFu);
    EXPECT_EQ(Atomic::increment(&index), 0u);
    EXPECT_EQ(Atomic::decrement(&index), 0xFFFFFFFFu);

    std::int32_t count = std::numeric_limits<std::int32_t>::max();
    // Signed values wrap here as well, where a plain ++ on the maximum would be undefined.
    EXPECT_EQ(Atomic::increment(&count), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(Atomic::decrement(&count), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(count, std::numeric_limits<std::int32_t>::max());
}

TEST(Atomic, StoreThenLoad) {
    std::int32_t value = 1;
    Atomic::store(&value, -5);
    EXPECT_EQ(Atomic::load(&value), -5);
}

TEST(Atomic, ConcurrentIncrementsAreNotLost) {
    std::uint32_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50000; ++i)
                Atomic::increment(&counter);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(Atomic::load(&counter), 200000u);
}

TEST(Atomic, CompareAndSwapLetsExactlyOneThreadClaimASlot) {
    std::uint32_t slot = 0;
    std::uint32_t winners = 0;
    std::vector<std::thread> threads;
    // Numbering starts at 1 because 0 marks the free slot; a thread storing 0 would leave it open
    // to another.
    for (std::uint32_t t = 1; t <= 8; ++t)
        threads.emplace_back([&, t] {
            if (Atomic::compareAndSwap(&slot, t, 0u))
                Atomic::increment(&winners);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(winners, 1u);
    EXPECT_NE(slot, 0u);
}

} // namespace
