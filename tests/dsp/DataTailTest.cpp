/*
 * Checks a multi-channel sample buffer made of a history part and room for capacity new samples.
 * Fill counts the valid samples from the front: Append writes behind them and stops at history +
 * capacity, while Advance and Discard drop samples from the front and move the rest down. Source
 * supplies numbered samples, so the expected vectors show which samples were kept and from which
 * channel.
 */
#include "dsp/primitives/DataTail.h"
#include "dsp/primitives/DataTailCirc.h"
#include "platform/AlignedMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Two channels of known samples: channel c, sample i holds 100 * c + first + i.
struct Source {
    Source(int count, float first) {
        for (int c = 0; c < 2; ++c) {
            samples[c].resize(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i)
                samples[c][static_cast<std::size_t>(i)] =
                    100.0f * static_cast<float>(c) + first + static_cast<float>(i);
            // Taken after the resize, which may move the storage. The pointers refer to this
            // object's own vectors, so a copied Source would still point into the original.
            pointers[c] = samples[c].data();
        }
    }
    std::vector<float> samples[2];
    const float* pointers[2];
};

// Reads from the front of the buffer without regard to fill, so count may go up to history +
// capacity.
std::vector<float> channel(const DSP::DataTail& tail, int c, int count) {
    const float* start = tail.channelPointers()[c];
    return std::vector<float>(start, start + count);
}

TEST(DataTail, ConfigureSizesAlignedBuffersAndClearsHistoryIncluded) {
    DSP::DataTail tail;
    tail.Configure(3, 8, 4, true);
    EXPECT_EQ(tail.channels(), 3);
    EXPECT_EQ(tail.capacity(), 8);
    EXPECT_EQ(tail.history(), 4);
    // The cleared history counts as filled, so new samples start at position 4.
    EXPECT_EQ(tail.fill(), 4);
    for (int c = 0; c < 3; ++c) {
        const float* start = tail.channelPointers()[c];
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start) % Platform::kMemoryAlignment, 0u);
        for (float value : channel(tail, c, 12))
            EXPECT_EQ(value, 0.0f);
    }

    DSP::DataTail empty;
    empty.Configure(2, 0, 0, true);
    // Without capacity or history there is nothing to allocate, and the pointer is null.
    EXPECT_EQ(empty.channelPointers()[0], nullptr);
    EXPECT_EQ(empty.fill(), 0);
}

TEST(DataTail, AppendThenAdvanceKeepsTheLastHistorySamplesAtTheFront) {
    DSP::DataTail tail;
    tail.Configure(2, 8, 4, true);
    Source source(8, 1.0f);
    tail.Append(source.pointers, 8, 0);
    EXPECT_EQ(tail.fill(), 12);
    EXPECT_EQ(channel(tail, 1, 12), (std::vector<float>{0, 0, 0, 0, 101, 102, 103, 104, 105, 106, 107, 108}));

    // Twelve samples less eight leave four, just the history kept in front of the next block.
    tail.Advance(8);
    EXPECT_EQ(tail.fill(), 4);
    EXPECT_EQ(channel(tail, 0, 4), (std::vector<float>{5, 6, 7, 8}));
    EXPECT_EQ(channel(tail, 1, 4), (std::vector<float>{105, 106, 107, 108}));
}

TEST(DataTail, AppendReadsFromTheSourceOffset) {
    DSP::DataTail tail(2, 4);
    Source source(6, 1.0f);
    tail.Append(source.pointers, 3, 2);
    EXPECT_EQ(channel(tail, 0, 3), (std::vector<float>{3, 4, 5}));
}

// For a count above 0, expectedFill is fill - count held between 0 and the history of 4: 12 - 2 =
// 10 becomes 4, 3 - 5 becomes 0. The samples kept are those right behind the dropped ones, not the
// last in the buffer.
struct AdvanceCase {
    int fill;
    int count;
    int expectedFill;
    std::vector<float> expectedFront;
};

// History 4, capacity 8; the buffer holds 1, 2, 3, ... from position 0.
class DataTailAdvance : public testing::TestWithParam<AdvanceCase> {};

TEST_P(DataTailAdvance, KeepsAtMostTheHistoryAndNeverGoesNegative) {
    const AdvanceCase& c = GetParam();
    DSP::DataTail tail;
    tail.Configure(2, 8, 4, true);
    // Drops the four zeros of the history, so that sample 1 lies at position 0.
    tail.SetFill(0);
    Source source(c.fill, 1.0f);
    tail.Append(source.pointers, c.fill, 0);
    tail.Advance(c.count);
    EXPECT_EQ(tail.fill(), c.expectedFill);
    EXPECT_EQ(channel(tail, 0, static_cast<int>(c.expectedFront.size())), c.expectedFront);
    // Whatever is left, the next Append lands inside the buffer.
    Source more(12, 50.0f);
    // Twelve is the whole length, so behind any leftover the append has to be cut short.
    tail.Append(more.pointers, 12, 0);
    EXPECT_LE(tail.fill(), 12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataTailAdvance,
    testing::Values(AdvanceCase{6, 4, 2, {5, 6}},           // fewer than history follow: all of them
                    AdvanceCase{12, 8, 4, {9, 10, 11, 12}}, // the usual block step
                    AdvanceCase{12, 2, 4, {3, 4, 5, 6}},    // more than history follow: history kept
                    AdvanceCase{12, 11, 1, {12}},           // limited by what follows
                    AdvanceCase{5, 0, 5, {1, 2, 3, 4, 5}},  // nothing to drop
                    AdvanceCase{3, 5, 0, {}},               // more than fill: empty, not negative
                    AdvanceCase{12, 40, 0, {}}));           // more than the whole buffer

TEST(DataTail, AppendNeverWritesPastTheCapacity) {
    DSP::DataTail tail;
    tail.Configure(2, 4, 2, true);
    // Guard samples right behind each channel's buffer would be overwritten by
    // an unchecked append; the tail must stop at history + capacity instead.
    Source source(10, 1.0f);
    // Two of six places hold history, so only four of the ten samples fit.
    tail.Append(source.pointers, 10, 0);
    EXPECT_EQ(tail.fill(), 6);
    EXPECT_EQ(channel(tail, 0, 6), (std::vector<float>{0, 0, 1, 2, 3, 4}));
    // A full tail takes nothing more, and the negative count below must not move fill back.
    tail.Append(source.pointers, 3, 0);
    EXPECT_EQ(tail.fill(), 6);
    tail.Append(source.pointers, -5, 0);
    EXPECT_EQ(tail.fill(), 6);
}

TEST(DataTail, DiscardKeepsTheRestAndALargerCountEmpties) {
    DSP::DataTail tail(2, 8);
    Source source(6, 1.0f);
    tail.Append(source.pointers, 6, 0);
    // All that follows the dropped samples moves to the front: 6 - 2 = 4, starting with 103 in
    // channel 1.
    tail.Discard(2);
    EXPECT_EQ(tail.fill(), 4);
    EXPECT_EQ(channel(tail, 1, 4), (std::vector<float>{103, 104, 105, 106}));
    tail.Discard(0);
    EXPECT_EQ(tail.fill(), 4);
    tail.Discard(100);
    EXPECT_EQ(tail.fill(), 0);
    tail.Discard(3);
    EXPECT_EQ(tail.fill(), 0);
}

TEST(DataTail, ResetFillsEverySampleAndRestoresTheHistoryFill) {
    DSP::DataTail tail;
    tail.Configure(2, 3, 2, true);
    tail.Reset(0.5f);
    // Fill goes back to the history of 2, though all five samples were set.
    EXPECT_EQ(tail.fill(), 2);
    for (int c = 0; c < 2; ++c)
        for (float value : channel(tail, c, 5))
            EXPECT_EQ(value, 0.5f);
}

TEST(DataTail, ResizeKeepsTheHistorySamplesAndZeroesTheRest) {
    DSP::DataTail tail;
    tail.Configure(2, 4, 3, true);
    tail.SetFill(0);
    Source source(7, 1.0f);
    tail.Append(source.pointers, 7, 0);
    // Of seven filled samples the first three stay as history. Fill falls to 3, and the other 6 of
    // the new length of 9 read as zero.
    tail.Resize(6);
    EXPECT_EQ(tail.capacity(), 6);
    EXPECT_EQ(tail.history(), 3);
    EXPECT_EQ(tail.fill(), 3);
    EXPECT_EQ(channel(tail, 0, 9), (std::vector<float>{1, 2, 3, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(channel(tail, 1, 3), (std::vector<float>{101, 102, 103}));
}

TEST(DataTail, ResizeToNothingWithoutHistoryGivesCapacityOne) {
    DSP::DataTail tail(2, 5);
    tail.Resize(0);
    // A capacity of 0 is raised to 1, so the buffers still exist.
    EXPECT_EQ(tail.capacity(), 1);
    EXPECT_EQ(tail.fill(), 0);
    ASSERT_NE(tail.channelPointers()[1], nullptr);
}

TEST(DataTail, FewerChannelsKeepTheOtherBuffersAllocated) {
    DSP::DataTailCirc tail(4, 16);
    const float* fourth = tail.channelPointers()[3];
    tail.Configure(2, 16, 0, true);
    EXPECT_EQ(tail.channels(), 2);
    tail.Configure(4, 16, 0, true);
    // Going down to two channels must not free the fourth buffer, so its address is the same after
    // growing back.
    EXPECT_EQ(tail.channelPointers()[3], fourth);
}

TEST(DataTail, ConfigureWithoutClearKeepsContentsAndFill) {
    DSP::DataTail tail(1, 4);
    Source source(3, 7.0f);
    tail.Append(source.pointers, 3, 0);
    // Clear is false and the buffer grows, so the samples have to survive the new size.
    tail.Configure(1, 8, 0, false);
    EXPECT_EQ(tail.fill(), 3);
    EXPECT_EQ(channel(tail, 0, 3), (std::vector<float>{7, 8, 9}));
    // Shrinking below fill cuts fill to the new length.
    tail.Configure(1, 2, 0, false);
    EXPECT_EQ(tail.fill(), 2);
}

TEST(DataTail, PointersAtOffsetsEveryChannel) {
    DSP::DataTail tail(3, 10);
    float* const* shifted = tail.PointersAt(4);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(shifted[c], tail.channelPointers()[c] + 4);
}

} // namespace
