/*
 * Checks a partitioned convolver that accepts chunks of changing length against direct convolution
 * of the same input. The run helper drives one channel through one response, and the parameterised
 * grid varies response length, partition orders and chunk pattern. The remaining tests cover the
 * partition layout, several channels and responses, what survives a response change, the use of
 * host pools, and lengths that are refused. Input and responses come from seeded generators, so a
 * test can rebuild the same response from its seed.
 */
#include "dsp/filters/PartConvNoLock.h"

#include "ConvolutionReference.h"
#include "FakeProcessingPools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using ConvolutionReference::convolve;
using ConvolutionReference::decayingResponse;
using ConvolutionReference::firstMismatch;
using ConvolutionReference::noise;
using ConvolutionReference::relativeError;

// Upper bound on the error relative to the reference, used both for whole signals and for the
// sample search in the grid test.
constexpr double kNoLockTolerance = 2e-6;

// Feeds one channel through in chunks that cycle through the given lengths.
std::vector<float> run(DSP::PartConvNoLock& convolver, const std::vector<float>& input,
                       const std::vector<int>& chunks) {
    std::vector<float> output(input.size());
    std::size_t position = 0;
    // The index counts chunks while position counts samples. The chunk list must not be empty and
    // must hold positive lengths, or the loop would divide by zero or stop advancing.
    for (std::size_t i = 0; position < input.size(); ++i) {
        // The last chunk is cut to what is left. With 2000 samples and chunks 64, 13 and 200,
        // seven rounds cover 1939 samples, and the next chunk shrinks from 64 to 61.
        const int n = static_cast<int>(std::min<std::size_t>(
            static_cast<std::size_t>(chunks[i % chunks.size()]), input.size() - position));
        const float* in = input.data() + position;
        float* out = output.data() + position;
        // Outputs have one more level than inputs: first the response, then the channel. With one
        // of each, both levels are the address of a single pointer. The final false makes Process
        // overwrite the output instead of adding to it.
        float* const* outputs = &out;
        convolver.Process(n, &in, &outputs, false);
        position += static_cast<std::size_t>(n);
    }
    return output;
}

// Orders are powers of two: minOrder 6 means a first partition of 64 samples, and maxOrder 10
// allows partitions of up to 1024. The chunks are used in turn and repeated until the input ends.
struct NoLockSizeCase {
    int length;
    int minOrder;
    int maxOrder;
    std::vector<int> chunks;
};

class PartConvNoLockSizes : public testing::TestWithParam<NoLockSizeCase> {};

TEST_P(PartConvNoLockSizes, EqualsDirectConvolutionWithNoLatencyForAnyChunking) {
    const NoLockSizeCase& c = GetParam();
    const std::vector<float> response = decayingResponse(static_cast<std::size_t>(c.length), 31);
    // The input runs past the end of the response by three of the largest partitions and 777
    // samples more. For length 2560 and maxOrder 10 that is 2560 + 3072 + 777 = 6409 samples.
    const int longest = 1 << c.maxOrder;
    const std::vector<float> input =
        noise(static_cast<std::size_t>(c.length) + 3 * static_cast<std::size_t>(longest) + 777, 32);
    DSP::PartConvNoLock convolver(c.length, 1, 1, c.minOrder, c.maxOrder);
    const float* pointer = response.data();
    convolver.SetImpulseResponses(c.length, &pointer, false);

    const std::vector<float> output = run(convolver, input, c.chunks);
    const std::vector<double> expected = convolve(input, response);
    // The search yields the size of the expected signal when no sample is out of tolerance, so a
    // failure reports the index of the first bad sample.
    EXPECT_EQ(firstMismatch(output, expected, kNoLockTolerance), expected.size())
        << "relative error " << relativeError(output, expected);
}

// Chunks at, below and above the first partition, not multiples of it.
INSTANTIATE_TEST_SUITE_P(Grid, PartConvNoLockSizes,
                         testing::Values(NoLockSizeCase{1, 0, 0, {1}}, NoLockSizeCase{1, 9, 9, {512, 100, 1500}},
                                         NoLockSizeCase{5, 2, 5, {3}}, NoLockSizeCase{300, 0, 4, {1, 7}},
                                         NoLockSizeCase{1024, 10, 10, {1024}}, NoLockSizeCase{1024, 9, 9, {1000, 37}},
                                         NoLockSizeCase{2560, 6, 10, {64, 65, 3}}, NoLockSizeCase{9000, 3, 12, {4096, 1}},
                                         NoLockSizeCase{48000, 9, 9, {512}}, NoLockSizeCase{65536, 0, 12, {1, 2, 3}},
                                         NoLockSizeCase{65536, 8, 13, {256, 4096, 333}},
                                         NoLockSizeCase{65536, 12, 12, {4096}}));

TEST(PartConvNoLock, NewEnginePassesItsInputThrough) {
    // No response is set here. Although built for 4096 taps, the engine starts out as a unit
    // impulse, so each sample must come back unchanged and undelayed.
    DSP::PartConvNoLock convolver(4096, 1, 1, 6, 9);
    const std::vector<float> input = noise(2000, 41);
    const std::vector<float> output = run(convolver, input, {64, 13, 200});
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR(output[i], input[i], 1e-6) << i;
}

TEST(PartConvNoLock, PartitionsDoubleFromTheFirstToTheLargestSize) {
    DSP::PartConvNoLock convolver(100, 1, 1, 2, 4);
    const std::vector<float> response = decayingResponse(100, 1);
    const float* pointer = response.data();
    convolver.SetImpulseResponses(100, &pointer, false);
    // The first size appears twice, then sizes double up to the largest, which repeats until the
    // response is covered. Here 4 + 4 + 8 = 16, and 84 more taps need six partitions of 16, as
    // five would end at 96.
    EXPECT_EQ(convolver.partitionSizes(), (std::vector<int>{4, 4, 8, 16, 16, 16, 16, 16, 16}));
    EXPECT_EQ(convolver.delayLinePartitions(), 6);

    DSP::PartConvNoLock equal(20, 1, 1, 3, 3);
    equal.SetImpulseResponses(20, &pointer, false);
    // With equal smallest and largest orders there is nothing to double: 20 taps need three
    // partitions of 8. The delay line counts two of them, because the first partition is not part
    // of it.
    EXPECT_EQ(equal.partitionSizes(), (std::vector<int>{8, 8, 8}));
    EXPECT_EQ(equal.delayLinePartitions(), 2);
}

// Two channels, two responses, outputs[response][channel].
TEST(PartConvNoLock, EveryChannelMeetsEveryResponseAndAccumulateAdds) {
    const int length = 3000;
    // Different seeds for each response and each input make a swapped channel or response show up
    // as a large error.
    const std::vector<float> responses[2] = {decayingResponse(length, 51), decayingResponse(length, 52)};
    const std::vector<float> inputs[2] = {noise(6000, 53), noise(6000, 54)};
    DSP::PartConvNoLock convolver(length, 2, 2, 7, 9);
    const float* responsePointers[] = {responses[0].data(), responses[1].data()};
    convolver.SetImpulseResponses(length, responsePointers, false);

    // Every output starts at 0.25 rather than zero, so a call that overwrites instead of
    // accumulating fails the comparison below.
    std::vector<float> outputs[2][2];
    for (auto& row : outputs)
        for (auto& output : row)
            output.assign(6000, 0.25f);
    // Twelve calls of 500 samples, a length that is no multiple of the first partition of 128, so
    // calls end inside partitions.
    for (int position = 0; position < 6000; position += 500) {
        const float* in[] = {inputs[0].data() + position, inputs[1].data() + position};
        float* first[] = {outputs[0][0].data() + position, outputs[0][1].data() + position};
        float* second[] = {outputs[1][0].data() + position, outputs[1][1].data() + position};
        // The outer index picks the response and the inner one the channel, matching outputs[r][c]
        // in the check below.
        float* const* all[] = {first, second};
        convolver.Process(500, in, all, true);
    }
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            std::vector<double> expected = convolve(inputs[c], responses[r]);
            // The prefilled 0.25 must survive exactly once, even though a sample's output may
            // gather shares from many partitions.
            for (double& value : expected)
                value += 0.25;
            EXPECT_LT(relativeError(outputs[r][c], expected), kNoLockTolerance)
                << "response " << r << " channel " << c;
        }
    }
}

// An impulse, then a response change, then silence: returns the silence's
// output (samples 64 to 191 after the impulse).
std::vector<float> afterResponseChange(int newLength, bool keepState) {
    const std::vector<float> before = decayingResponse(1000, 61);
    const std::vector<float> after = decayingResponse(static_cast<std::size_t>(newLength), 62);
    DSP::PartConvNoLock convolver(1000, 1, 1, 6, 8);
    const float* pointer = before.data();
    convolver.SetImpulseResponses(1000, &pointer, false);
    // The impulse block is exactly one smallest partition long (order 6), so the work due at a
    // partition boundary has been done before the response is replaced.
    std::vector<float> impulse(64, 0.0f);
    impulse[0] = 1.0f;
    // The output is dropped: it holds only the first 64 taps of the old response, and the call is
    // needed for the state it leaves behind.
    run(convolver, impulse, {64});
    pointer = after.data();
    // The last argument asks for the earlier input to be kept. It is honoured only when newLength
    // is still 1000.
    convolver.SetImpulseResponses(newLength, &pointer, keepState);
    return run(convolver, std::vector<float>(128, 0.0f), {64});
}

TEST(PartConvNoLock, KeepStateLetsEarlierInputRingThroughTheNewResponse) {
    const std::vector<float> before = decayingResponse(1000, 61);
    const std::vector<float> after = decayingResponse(1000, 62);
    const std::vector<float> kept = afterResponseChange(1000, true);
    // What the second partition computed at the end of the impulse's block
    // stands; the third partition's share is computed after the change.
    for (int i = 0; i < 64; ++i) {
        // kept[0] lies 64 samples after the impulse, so the first half is compared with the old
        // response from tap 64 and the second half with the new response from tap 128.
        EXPECT_NEAR(kept[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(64 + i)], 1e-5);
        EXPECT_NEAR(kept[static_cast<std::size_t>(64 + i)], after[static_cast<std::size_t>(128 + i)], 1e-5);
    }

    // Cleared state and silent input must give exact zeros, so this check uses no tolerance.
    for (float value : afterResponseChange(1000, false))
        EXPECT_EQ(value, 0.0f);
    // A new length rebuilds the partitions, and clears whatever was asked.
    for (float value : afterResponseChange(1500, true))
        EXPECT_EQ(value, 0.0f);
}

TEST(PartConvNoLock, HostPoolsServeScratchAndTransforms) {
    // Both pools are declared before the convolver, which holds on to them by pointer, so they are
    // destroyed after it.
    FakeMemoryPool memory;
    FakeFFTPool fft;
    const int length = 5000;
    DSP::PartConvNoLock convolver(length, 1, 1, 6, 9, &memory, &fft, true);
    ASSERT_EQ(memory.reservations.size(), 1u);
    // The scratch size follows the largest partition, 2^9 = 512 samples: 16 * 512 + 8 = 8200 in a
    // single reservation made by the constructor.
    EXPECT_EQ(memory.reservations[0], 16u * 512u + 8u);
    // Transform orders are one above the partition orders 6 to 9, because a block is transformed
    // at twice its length to keep the circular convolution from wrapping into the result.
    EXPECT_EQ(fft.prepared, (std::set<unsigned>{7, 8, 9, 10}));

    const std::vector<float> response = decayingResponse(length, 71);
    const float* pointer = response.data();
    convolver.SetImpulseResponses(length, &pointer, false, true);
    const std::vector<float> input = noise(12000, 72);
    const std::vector<float> output = run(convolver, input, {300, 64});
    EXPECT_GT(memory.allocations, 0);
    EXPECT_GT(fft.lookups, 0);
    // Scratch must be released in the reverse order of its allocation, and nothing may stay
    // allocated between calls to Process.
    EXPECT_EQ(memory.misorderedFrees, 0);
    EXPECT_EQ(memory.GetMemoryInUse(), 0u);
    EXPECT_LT(relativeError(output, convolve(input, response)), kNoLockTolerance);
}

TEST(PartConvNoLock, ExhaustedMemoryPoolGivesSilenceNotACrash) {
    FakeMemoryPool memory;
    DSP::PartConvNoLock convolver(64, 1, 1, 4, 6, &memory);
    // Take everything the engine reserved for itself.
    void* hog = memory.AllocateMemory(memory.reservations.back());
    ASSERT_NE(hog, nullptr);
    const std::vector<float> output = run(convolver, noise(100, 3), {100});
    // A new engine would otherwise pass the noise through, so zeros show that the block was
    // dropped and not convolved.
    for (float value : output)
        EXPECT_EQ(value, 0.0f);
    // Given back with the same size it was taken with.
    memory.FreeMemory(hog, memory.reservations.back());
}

TEST(PartConvNoLock, LengthBelowOneIsIgnored) {
    DSP::PartConvNoLock convolver(16, 1, 1, 2, 3);
    // Had either call been accepted, the output would be five times the input, which the
    // pass-through check below would catch.
    const float unused = 5.0f;
    const float* pointer = &unused;
    convolver.SetImpulseResponses(0, &pointer, false);
    convolver.SetImpulseResponses(-3, &pointer, false);
    // The engine was built for 16 taps, but length() tells the length of the response it holds,
    // which is still the initial single tap.
    EXPECT_EQ(convolver.length(), 1);
    const std::vector<float> input = noise(40, 4);
    const std::vector<float> output = run(convolver, input, {5});
    for (std::size_t i = 0; i < input.size(); ++i)
        EXPECT_NEAR(output[i], input[i], 1e-6);
}

} // namespace
