/*
 * Checks a cache that reads a region's audio source in large windows and serves smaller reads from
 * memory. The source holds ramps, so each returned sample tells which frame it came from. The
 * tests compare the cache's hit and reload counters with the reads the source recorded.
 */
#include "StoredAudioRegionContext.h"

#include "dsp/region/ReadaheadCache.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using DSPTest::StoredAudioRegionContext;

// Two channels whose samples are their frame numbers (negated in channel 1).
StoredAudioRegionContext rampContext(std::size_t frames) {
    std::vector<std::vector<float>> source(2, std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i) {
        // Whole numbers of this size are exact in a float, so the tests can compare for equality.
        source[0][i] = float(i);
        source[1][i] = -float(i);
    }
    return StoredAudioRegionContext(std::move(source));
}

struct Block {
    // The fill value 0.5 never occurs in a ramp and so marks samples that no read has written. The
    // pointers refer to this object's own vectors; data is declared first because they are taken
    // from it.
    explicit Block(unsigned frames)
        : data(2, std::vector<float>(frames, 0.5f))
        , pointers{data[0].data(), data[1].data()} {}
    std::vector<std::vector<float>> data;
    float* pointers[2];
};

TEST(ReadaheadCache, ReadsTheSourceInWindowsAndAnswersFromThem) {
    auto context = rampContext(100000);
    DSP::ReadaheadCache cache(context, 2);
    Block block(256);

    ASSERT_TRUE(cache.Read(0, 256, block.pointers));
    ASSERT_TRUE(cache.Read(256, 256, block.pointers));
    EXPECT_EQ(block.data[0][0], 256.0f);
    // Frame 256 + 255 = 511, negated in channel 1.
    EXPECT_EQ(block.data[1][255], -511.0f);
    EXPECT_EQ(cache.reloads(), 1u);
    EXPECT_EQ(cache.hits(), 1u);
    ASSERT_EQ(context.reads.size(), 1u);
    EXPECT_EQ(context.reads[0].frames, 65536u);

    // Reaching past the window reloads from the requested position, cut to the source.
    ASSERT_TRUE(cache.Read(65500, 100, block.pointers));
    EXPECT_EQ(block.data[0][99], 65599.0f);
    ASSERT_EQ(context.reads.size(), 2u);
    EXPECT_EQ(context.reads[1].position, 65500u);
    // Frames 65500 to 65599 cross the window's end at 65536. The new window starts at 65500 and
    // gets 100000 - 65500 = 34500 frames instead of a full 65536.
    EXPECT_EQ(context.reads[1].frames, 34500u);
    EXPECT_EQ(cache.reloads(), 2u);
    EXPECT_EQ(context.outOfBounds, 0u);
}

TEST(ReadaheadCache, RefusesWhatTheSourceOrTheWindowCannotHold) {
    auto context = rampContext(1000);
    DSP::ReadaheadCache cache(context, 2);
    Block block(1001);
    EXPECT_FALSE(cache.Read(1000, 1, block.pointers)); // past the source
    EXPECT_FALSE(cache.Read(990, 20, block.pointers)); // runs past the source
    EXPECT_FALSE(cache.Read(0, 1001, block.pointers)); // larger than the window
    EXPECT_TRUE(cache.Read(0, 1000, block.pointers));
    EXPECT_EQ(block.data[0][999], 999.0f);
    EXPECT_EQ(context.outOfBounds, 0u);
}

TEST(ReadaheadCache, AFailedSourceReadFailsAndIsTriedAgainNextTime) {
    auto context = rampContext(5000);
    // Zero makes the very first source read fail; -1 below turns the failures off.
    context.failReadAfter = 0;
    DSP::ReadaheadCache cache(context, 2);
    Block block(100);
    EXPECT_FALSE(cache.Read(0, 100, block.pointers));
    // A failed read leaves the caller's buffer as it was.
    EXPECT_EQ(block.data[0][10], 0.5f);
    context.failReadAfter = -1;
    EXPECT_TRUE(cache.Read(0, 100, block.pointers));
    EXPECT_EQ(block.data[0][10], 10.0f);
    // The failed attempt counts as a reload too, and it must not leave a window behind that the
    // second read would take for valid.
    EXPECT_EQ(cache.reloads(), 2u);
}

} // namespace
