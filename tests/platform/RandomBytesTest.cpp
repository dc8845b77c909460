/*
 * Checks random bytes by their spread and by difference, since the values themselves cannot be
 * foretold.
 */
#include "platform/RandomBytes.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace {

TEST(RandomBytes, FillsLargeAndEmptyBuffers) {
    std::vector<std::uint8_t> large(1 << 20, 0);
    ASSERT_TRUE(Platform::fillRandomBytes(large.data(), large.size()));
    // A megabyte of random bytes holds every byte value.
    EXPECT_EQ(std::set<std::uint8_t>(large.begin(), large.end()).size(), 256u);
    // Zero bytes count as success, even with a null pointer.
    EXPECT_TRUE(Platform::fillRandomBytes(nullptr, 0));
}

TEST(RandomBytes, SuccessiveFillsDiffer) {
    std::array<std::uint8_t, 16> a{};
    std::array<std::uint8_t, 16> b{};
    ASSERT_TRUE(Platform::fillRandomBytes(a.data(), a.size()));
    ASSERT_TRUE(Platform::fillRandomBytes(b.data(), b.size()));
    // Two equal fills of 16 random bytes have odds of 1 in 2^128.
    EXPECT_NE(a, b);
}

} // namespace
