#include "support/AllocationCounter.h"

#include "dsp/element/BlockRebuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using DSP::BlockRebuffer;
using Marker = checked_value<std::uint32_t>;

namespace {

// Drives a rebuffer the way the real-time entry does and "processes" each
// block by adding 1000 to it, so processed frames are easy to tell apart.
struct FixedBlockRun {
    explicit FixedBlockRun(unsigned blockSize, unsigned maxCall = 4096)
        : rebuffer(1, 1) {
        rebuffer.SetCapacity(maxCall, 0);
        rebuffer.SetBlockSize(blockSize);
    }

    // Feeds frames counting on from the last call; returns the frames the
    // call handed back and counts the blocks.
    std::vector<float> Call(unsigned frames, bool separateOutputs = false) {
        std::vector<float> input(frames);
        std::iota(input.begin(), input.end(), float(next));
        next += frames;
        std::vector<float> output(frames, -1.0f);
        float* inputs[] = {input.data()};
        float* outputs[] = {output.data()};
        rebuffer.BeginCall(frames, inputs, separateOutputs ? outputs : nullptr, {}, {});
        unsigned n = 0;
        float* blockInputs[1];
        float* blockOutputs[1];
        Marker start, end;
        blocks = 0;
        while (rebuffer.NextBlock(n, blockInputs, blockOutputs, start, end)) {
            ++blocks;
            for (unsigned i = 0; i < n; ++i) {
                const float processed = blockInputs[0][i] + 1000.0f;
                (separateOutputs ? blockOutputs[0] : blockInputs[0])[i] = processed;
            }
        }
        rebuffer.EndCall(true);
        return separateOutputs ? output : input;
    }

    BlockRebuffer rebuffer;
    unsigned next = 0;
    int blocks = 0;
};

} // namespace

class FixedBlockLatency : public ::testing::TestWithParam<bool> {};

// Block size 64: the output lags the input by exactly 63 frames, in place
// and with separate outputs alike.
TEST_P(FixedBlockLatency, OutputLagsByOneFrameLessThanTheBlock) {
    const bool separate = GetParam();
    FixedBlockRun run(64);

    const std::vector<float> first = run.Call(100, separate);
    EXPECT_EQ(run.blocks, 1);
    for (unsigned i = 0; i < 63; ++i) {
        ASSERT_EQ(first[i], 0.0f) << i;
    }
    for (unsigned i = 63; i < 100; ++i) {
        ASSERT_EQ(first[i], float(i - 63) + 1000.0f) << i;
    }

    const std::vector<float> second = run.Call(100, separate);
    EXPECT_EQ(run.blocks, 2);
    for (unsigned i = 0; i < 100; ++i) {
        ASSERT_EQ(second[i], float(37 + i) + 1000.0f) << i;
    }

    // Odd call sizes keep the same lag.
    for (unsigned frames : {1u, 7u, 64u, 65u, 200u, 3u}) {
        const unsigned firstFrame = run.next;
        const std::vector<float> out = run.Call(frames, separate);
        for (unsigned i = 0; i < frames; ++i) {
            ASSERT_EQ(out[i], float(firstFrame + i - 63) + 1000.0f) << frames << " " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(InPlaceAndSeparate, FixedBlockLatency, ::testing::Values(false, true));

TEST(BlockRebuffer, ResetBringsTheSilenceBack) {
    FixedBlockRun run(8);
    run.Call(20);
    run.rebuffer.Reset();
    run.next = 0;
    const std::vector<float> out = run.Call(10);
    for (unsigned i = 0; i < 7; ++i) {
        EXPECT_EQ(out[i], 0.0f);
    }
    EXPECT_EQ(out[7], 1000.0f);
    EXPECT_EQ(run.rebuffer.GetPendingFrames(), 5u) << "pending and waiting add up to 7";
}

TEST(BlockRebuffer, PassThroughHandsOutTheCallOnce) {
    BlockRebuffer rebuffer(2, 2);
    rebuffer.SetCapacity(512, 0);
    float left[4] = {}, right[4] = {};
    float* inputs[] = {left, right};
    rebuffer.BeginCall(4, inputs, nullptr, Marker{5, true}, Marker{});
    unsigned n = 0;
    float* blockInputs[2];
    Marker start, end;
    ASSERT_TRUE(rebuffer.NextBlock(n, blockInputs, nullptr, start, end));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(blockInputs[0], left);
    EXPECT_EQ(blockInputs[1], right);
    EXPECT_EQ(start, (Marker{5, true}));
    EXPECT_FALSE(end.valid);

    EXPECT_FALSE(rebuffer.NextBlock(n, blockInputs, nullptr, start, end));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(blockInputs[0], nullptr);
    EXPECT_EQ(start, (Marker{0, true}));
    EXPECT_EQ(end, (Marker{0, true}));
    rebuffer.EndCall(true);
    EXPECT_FALSE(rebuffer.IsInCall());
}

TEST(BlockRebuffer, StereoWithANullSecondChannelRunsOnOne) {
    BlockRebuffer rebuffer(2, 2);
    float left[4] = {};
    float* inputs[] = {left, nullptr};
    rebuffer.BeginCall(4, inputs, nullptr, {}, {});
    EXPECT_EQ(rebuffer.GetCallInputChannels(), 1u);
    EXPECT_EQ(rebuffer.GetCallOutputChannels(), 1u);
    rebuffer.EndCall(true);
}

// The region markers are moved into the coordinates of each block.
TEST(BlockRebuffer, MarkersFollowTheBlocks) {
    BlockRebuffer rebuffer(1, 1);
    rebuffer.SetCapacity(256, 0);
    rebuffer.SetBlockSize(16);
    std::vector<float> input(40, 0.0f);
    float* inputs[] = {input.data()};
    rebuffer.BeginCall(40, inputs, nullptr, Marker{20, true}, Marker{5, true});
    unsigned n = 0;
    float* blockInputs[1];
    Marker start, end;
    std::vector<std::pair<Marker, Marker>> seen;
    while (rebuffer.NextBlock(n, blockInputs, nullptr, start, end)) {
        seen.emplace_back(start, end);
    }
    rebuffer.EndCall(false);
    // After the reset nothing waits, so the start stays at frame 20: in the
    // second block at 4. The end counts from the start (frame 25): at 9.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, (Marker{0, false}));
    EXPECT_EQ(seen[0].second, (Marker{0, false}));
    EXPECT_EQ(seen[1].first, (Marker{4, true}));
    EXPECT_EQ(seen[1].second, (Marker{9, true}));
}

// A stereo rebuffer handed a mono call and then a stereo one: the second
// channel's missing frames wait as silence, so it keeps the same lag as the
// first channel instead of reading past what it holds.
TEST(BlockRebuffer, ChannelMissingFromACallWaitsAsSilence) {
    BlockRebuffer rebuffer(2, 2);
    rebuffer.SetCapacity(256, 0);
    rebuffer.SetBlockSize(64);
    auto call = [&](std::vector<float>& left, std::vector<float>* right) {
        float* inputs[] = {left.data(), right ? right->data() : nullptr};
        rebuffer.BeginCall(unsigned(left.size()), inputs, nullptr, {}, {});
        unsigned n = 0;
        float* blockInputs[2];
        Marker start, end;
        while (rebuffer.NextBlock(n, blockInputs, nullptr, start, end)) {
        }
        rebuffer.EndCall(true);
    };
    std::vector<float> left(100);
    std::iota(left.begin(), left.end(), 1.0f);
    call(left, nullptr);

    std::iota(left.begin(), left.end(), 101.0f);
    std::vector<float> right(100);
    std::iota(right.begin(), right.end(), 1001.0f);
    call(left, &right);
    for (unsigned i = 0; i < 100; ++i) {
        ASSERT_EQ(left[i], float(38 + i)) << i;
        ASSERT_EQ(right[i], i < 63 ? 0.0f : float(1001 + i - 63)) << i;
    }
}

// Processing in place writes only to the call's own channel pointers, even
// when the rebuffer has more output than input channels.
TEST(BlockRebuffer, InPlaceOutputsAreBoundedByTheInputs) {
    BlockRebuffer rebuffer(2, 4);
    rebuffer.SetCapacity(64, 0);
    rebuffer.SetBlockSize(4);
    std::vector<float> left(8, 1.0f), right(8, 2.0f);
    float* inputs[] = {left.data(), right.data()};
    rebuffer.BeginCall(8, inputs, nullptr, {}, {});
    EXPECT_EQ(rebuffer.GetCallOutputChannels(), 2u);
    unsigned n = 0;
    float* blockInputs[2];
    Marker start, end;
    while (rebuffer.NextBlock(n, blockInputs, nullptr, start, end)) {
    }
    rebuffer.EndCall(true);
    EXPECT_EQ(left[3], 1.0f);
    EXPECT_EQ(right[3], 2.0f);
}

// Reserving for a smaller call than before keeps the larger reservation, so
// calls of the earlier size still do not allocate.
TEST(BlockRebuffer, SmallerCapacityKeepsTheEarlierReservation) {
    if (!AllocationCounter::available())
        GTEST_SKIP() << "the sanitizer's allocator is not counted";
    BlockRebuffer rebuffer(1, 1);
    rebuffer.SetCapacity(4096, 0);
    rebuffer.SetCapacity(100, 64);
    EXPECT_EQ(rebuffer.GetMaxCallFrames(), 4096u);
    EXPECT_EQ(rebuffer.GetReservedBlockSize(), 64u);
    rebuffer.SetBlockSize(64);

    std::vector<float> input(4096, 1.0f), output(4096, 0.0f);
    float* inputs[] = {input.data()};
    float* outputs[] = {output.data()};
    unsigned n = 0;
    float* blockInputs[1];
    float* blockOutputs[1];
    Marker start, end;
    AllocationCounter::start();
    for (bool separate : {false, true}) {
        rebuffer.BeginCall(4096, inputs, separate ? outputs : nullptr, {}, {});
        while (rebuffer.NextBlock(n, blockInputs, blockOutputs, start, end)) {
        }
        rebuffer.EndCall(true);
    }
    EXPECT_EQ(AllocationCounter::stop(), 0u);
}
