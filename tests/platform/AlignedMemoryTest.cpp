/*
 * Checks that raw and owned blocks start on a multiple of kMemoryAlignment, that zero bytes give
 * null, and that owned blocks start zeroed.
 */
#include "platform/AlignedMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(AlignedMemory, BlocksAreAlignedForVectorCode) {
    for (std::size_t bytes : {1u, 3u, 64u, 100u, 4097u}) {
        void* block = Platform::allocateAligned(bytes);
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % Platform::kMemoryAlignment, 0u) << bytes;
        // Writes the block to its last byte, so a memory checker can notice one that is too short.
        std::memset(block, 0xFF, bytes);
        Platform::freeAligned(block);
    }
}

TEST(AlignedMemory, ZeroBytesGiveNull) {
    EXPECT_EQ(Platform::allocateAligned(0), nullptr);
    EXPECT_EQ(Platform::makeAlignedBytes(0), nullptr);
    // Freeing null must do nothing, so callers can release a zero-byte result.
    Platform::freeAligned(nullptr);
}

TEST(AlignedMemory, OwnedBytesAreZeroFilled) {
    Platform::AlignedBytes bytes = Platform::makeAlignedBytes(300);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes.get()) % Platform::kMemoryAlignment, 0u);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(bytes[i], std::byte{0}) << i;
}

} // namespace
