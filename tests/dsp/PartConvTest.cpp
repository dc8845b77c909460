/*
 * Checks a convolver built from a head and nested stages of growing block size against direct
 * convolution. Tests call Init with channels, sample rate and block size, then
 * SetImpulseResponses, then Process, mostly in place through runInPlace. The size grid covers
 * accuracy; other tests look at which stages get built, which calls keep or clear the input
 * history, and how one convolver can read the input spectra of another. References for the grid
 * are computed once per length and shared between its cases.
 */
#include "dsp/filters/PartConv.h"

#include "ConvolutionReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

using ConvolutionReference::convolve;
using ConvolutionReference::decayingResponse;
using ConvolutionReference::firstMismatch;
using ConvolutionReference::noise;
using ConvolutionReference::relativeError;

// Bound on the relative error. Tests that compare single samples of a response use absolute bounds
// instead.
constexpr double kTolerance = 2e-6;

// A signal long enough to reach the end of the response and run the deepest
// nested stage (blocks of 8192 at most) through a few full cycles.
struct Case {
    std::vector<float> response;
    std::vector<float> input;
    std::vector<double> expected;
};

// Direct convolution costs the product of both lengths, and length 65536 alone appears with five
// block sizes, so each reference is kept after its first use. The returned reference stays valid
// because inserting into a std::map doesn't move existing entries.
const Case& caseFor(int length) {
    static std::map<int, Case> cases;
    auto found = cases.find(length);
    if (found == cases.end()) {
        Case c;
        c.response = decayingResponse(static_cast<std::size_t>(length), 11);
        // Three blocks of 8192 plus 1000 samples follow the response length: 65536 taps give 65536
        // + 24576 + 1000 = 91112 samples.
        c.input = noise(static_cast<std::size_t>(length) + 3 * 8192 + 1000, 5);
        c.expected = convolve(c.input, c.response);
        // emplace returns an iterator together with a flag; the iterator is kept so that both
        // paths can return through found.
        found = cases.emplace(length, std::move(c)).first;
    }
    return found->second;
}

// Runs one channel through in place, block by block, and returns the output
// of the whole blocks.
std::vector<float> runInPlace(DSP::PartConv& convolver, const std::vector<float>& input, int block) {
    std::vector<float> output;
    std::vector<float> buffer(static_cast<std::size_t>(block));
    // A tail shorter than a block is not processed. With 91112 samples and blocks of 1000, 91
    // blocks run and 112 samples are left out, so callers must cut their reference to the size of
    // the output.
    for (std::size_t position = 0; position + static_cast<std::size_t>(block) <= input.size();
         position += static_cast<std::size_t>(block)) {
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(position), block, buffer.begin());
        float* channel = buffer.data();
        // A null output array means in-place work: the result replaces the input in buffer, which
        // is why each round copies fresh input first.
        convolver.Process(&channel, block, nullptr);
        output.insert(output.end(), buffer.begin(), buffer.end());
    }
    return output;
}

struct SizeCase {
    int length;
    int block;
};

class PartConvSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(PartConvSizes, EqualsDirectConvolutionWithNoLatency) {
    const auto [length, block] = GetParam();
    const Case& c = caseFor(length);
    DSP::PartConv convolver;
    // Init comes before the response, because the stages are laid out from both the block size and
    // the response length.
    convolver.Init(1, 48000, block);
    const float* response = c.response.data();
    convolver.SetImpulseResponses(&response, length, 1);

    const std::vector<float> output = runInPlace(convolver, c.input, block);
    // The cached reference covers the whole input, so it is cut to the whole blocks that were run.
    const std::vector<double> expected(c.expected.begin(),
                                       c.expected.begin() + static_cast<std::ptrdiff_t>(output.size()));
    EXPECT_EQ(firstMismatch(output, expected, kTolerance), expected.size())
        << "relative error " << relativeError(output, expected);
}

// Responses from one tap to 65536 and blocks from one sample to 4096: single
// partitions, delay lines, one head block (k = 1) and deep nested chains.
INSTANTIATE_TEST_SUITE_P(Grid, PartConvSizes,
                         testing::Values(SizeCase{1, 1}, SizeCase{1, 4096}, SizeCase{5, 3}, SizeCase{64, 64},
                                         SizeCase{300, 1}, SizeCase{300, 256}, SizeCase{2560, 256},
                                         SizeCase{2560, 3}, SizeCase{9000, 1000}, SizeCase{9000, 64},
                                         SizeCase{20000, 4096}, SizeCase{65536, 1}, SizeCase{65536, 3},
                                         SizeCase{65536, 256}, SizeCase{65536, 1000}, SizeCase{65536, 4096}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                             // Produces names such as L2560B256. GoogleTest needs each name to be
                             // unique and made of plain letters, digits and underscores, so length
                             // and block are joined by letters only.
                             return "L" + std::to_string(info.param.length) + "B" +
                                    std::to_string(info.param.block);
                         });

TEST(PartConv, ChannelsBeyondTheResponsesUseTheLastResponse) {
    const int length = 3000;
    const int block = 128;
    const std::vector<float> first = decayingResponse(length, 1);
    const std::vector<float> second = decayingResponse(length, 2);
    const float* responses[] = {first.data(), second.data()};
    std::vector<float> inputs[3] = {noise(9000, 21), noise(9000, 22), noise(9000, 23)};

    DSP::PartConv convolver;
    convolver.Init(3, 44100, block);
    convolver.SetImpulseResponses(responses, length, 2);
    std::vector<float> outputs[3];
    // Integer division rounds down to whole blocks: 9000 / 128 = 70 blocks, or 8960 samples.
    for (auto& output : outputs)
        output.resize(9000 / block * block);
    for (int position = 0; position + block <= 9000; position += block) {
        float* in[3];
        float* out[3];
        for (int c = 0; c < 3; ++c) {
            in[c] = inputs[c].data() + position;
            out[c] = outputs[c].data() + position;
        }
        // Here the output array is separate, so the inputs stay intact for the reference
        // convolution below.
        convolver.Process(in, block, out);
    }
    // Channel 2 has no response of its own and falls back to the second one.
    const std::vector<float>* used[3] = {&first, &second, &second};
    for (int c = 0; c < 3; ++c) {
        std::vector<double> expected = convolve(inputs[c], *used[c]);
        expected.resize(outputs[c].size());
        EXPECT_LT(relativeError(outputs[c], expected), kTolerance) << "channel " << c;
    }
}

TEST(PartConv, StagesFollowTheResponseLengthAndBlockSize) {
    const std::vector<float> response = decayingResponse(2560, 3);
    const float* pointer = response.data();
    DSP::PartConv convolver;
    convolver.Init(1, 48000, 256);
    // With 2560 taps and blocks of 256, the head takes one block and two nested stages follow,
    // working in blocks of 512 and 1024. Each nested stage is a PartConv itself, so the chain is
    // walked through nested() until it returns null.
    convolver.SetImpulseResponses(&pointer, 2560, 1);
    EXPECT_EQ(convolver.headBlocks(), 1);
    EXPECT_EQ(convolver.headLength(), 256);
    const DSP::PartConv* second = convolver.nested();
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->maxBlockSize(), 512);
    const DSP::PartConv* third = second->nested();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->maxBlockSize(), 1024);
    EXPECT_EQ(third->nested(), nullptr);

    DSP::PartConv shortResponse;
    shortResponse.Init(1, 48000, 256);
    // Four blocks' worth of taps is handled by a plain delay line with no nested stage. Only the
    // first 1024 taps of the longer response are used.
    shortResponse.SetImpulseResponses(&pointer, 1024, 1);
    EXPECT_EQ(shortResponse.nested(), nullptr);
    EXPECT_TRUE(shortResponse.delayLineMode());

    DSP::PartConv single;
    single.Init(1, 48000, 256);
    single.SetImpulseResponses(&pointer, 256, 1);
    // A response that fits into one block needs a single partition and so no delay line of earlier
    // blocks.
    EXPECT_FALSE(single.delayLineMode());
    EXPECT_EQ(single.partitions(), 1);
}

// Pushes one unit impulse through and returns the next blocks of output.
std::vector<float> impulseThenSilence(DSP::PartConv& convolver, int block, int blocks) {
    std::vector<float> input(static_cast<std::size_t>(block * blocks), 0.0f);
    // With the impulse on the very first sample, output sample i equals tap i of the response, so
    // results can be compared with the response directly.
    input[0] = 1.0f;
    return runInPlace(convolver, input, block);
}

TEST(PartConv, ReplacingResponsesOfTheSameLengthKeepsTheHistory) {
    const int length = 1000;
    const int block = 128;
    const std::vector<float> before = decayingResponse(length, 4);
    const std::vector<float> after = decayingResponse(length, 5);
    const float* pointer = before.data();
    DSP::PartConv convolver;
    convolver.Init(1, 48000, block);
    convolver.SetImpulseResponses(&pointer, length, 1);
    // Run only to put the impulse into the history; its output, the first 128 taps of the old
    // response, is ignored.
    impulseThenSilence(convolver, block, 1);

    pointer = after.data();
    // The length must stay at 1000 here, as this test relies on the history surviving the
    // exchange.
    convolver.SetImpulseResponses(&pointer, length, 1);
    const std::vector<float> silence(block, 0.0f);
    // The impulse now lies one block back, so silence brings out taps 128 to 255, and they must
    // come from the new response.
    const std::vector<float> next = runInPlace(convolver, silence, block);
    // The impulse from the block before now meets the new response.
    for (int i = 0; i < block; ++i)
        EXPECT_NEAR(next[static_cast<std::size_t>(i)], after[static_cast<std::size_t>(block + i)], 1e-5);
}

TEST(PartConv, ShorterBlockOnADelayLineReprepares) {
    const int length = 1000;
    const std::vector<float> response = decayingResponse(length, 6);
    const float* pointer = response.data();
    DSP::PartConv convolver;
    convolver.Init(1, 48000, 256);
    convolver.SetImpulseResponses(&pointer, length, 1);
    // The test only means something in this mode, so it stops here if 1000 taps at block 256 are
    // laid out in another way.
    ASSERT_TRUE(convolver.delayLineMode());
    impulseThenSilence(convolver, 256, 1);

    // A block of 100 instead of the prepared 256 makes Process set itself up again for the new
    // size, without a call to Init.
    const std::vector<float> output = impulseThenSilence(convolver, 100, 3);
    EXPECT_EQ(convolver.maxBlockSize(), 100);
    // The earlier impulse is gone; only the new one sounds, from its start.
    for (std::size_t i = 0; i < output.size(); ++i)
        EXPECT_NEAR(output[i], response[i], 1e-5) << i;
}

TEST(PartConv, InitWithUnchangedSettingsClearsTheHistory) {
    const std::vector<float> response = decayingResponse(700, 8);
    const float* pointer = response.data();
    DSP::PartConv convolver;
    convolver.Init(1, 48000, 64);
    convolver.SetImpulseResponses(&pointer, 700, 1);
    // After 128 samples most of the 700 taps have yet to sound, so the silence below would not be
    // silent if the history were kept.
    impulseThenSilence(convolver, 64, 2);
    // Equal arguments must not turn Init into a no-op: it still has to drop the earlier input.
    convolver.Init(1, 48000, 64);
    const std::vector<float> silence(256, 0.0f);
    for (float value : runInPlace(convolver, silence, 64))
        EXPECT_EQ(value, 0.0f);
}

TEST(PartConv, ResetClearsEveryStage) {
    const std::vector<float> response = decayingResponse(20000, 9);
    const float* pointer = response.data();
    DSP::PartConv convolver;
    convolver.Init(1, 48000, 32);
    convolver.SetImpulseResponses(&pointer, 20000, 1);
    const std::vector<float> loud = noise(4096, 3);
    // Fills the history of the head and of nested stages with noise; the output is not needed.
    runInPlace(convolver, loud, 32);
    convolver.Reset();
    // The input is longer than the response, so leftovers held back for the late taps would also
    // reach the output. 28192 samples make exactly 881 blocks of 32.
    const std::vector<float> input = noise(20000 + 8192, 17);
    const std::vector<float> output = runInPlace(convolver, input, 32);
    // The reference knows nothing of the loud signal, so any remainder of it counts as error.
    std::vector<double> expected = convolve(input, response);
    expected.resize(output.size());
    EXPECT_EQ(firstMismatch(output, expected, kTolerance), expected.size());
}

TEST(PartConv, SharesInputSpectraThroughTheCache) {
    const int block = 512;
    const int length = 200;
    const std::vector<float> first = decayingResponse(length, 12);
    const std::vector<float> second = decayingResponse(length, 13);
    const float* firstPointer = first.data();
    const float* secondPointer = second.data();
    DSP::PartConv source;
    DSP::PartConv reader;
    // Both convolvers get the same channel count, block size and cache setting, and both responses
    // have the same length, so the spectra of one fit the other.
    for (DSP::PartConv* convolver : {&source, &reader}) {
        convolver->Init(1, 48000, block);
        convolver->SetSpectrumCache(1);
    }
    source.SetImpulseResponses(&firstPointer, length, 1);
    reader.SetImpulseResponses(&secondPointer, length, 1);
    // Only the reader is linked. It keeps its own response and takes just the transformed input
    // from the source.
    reader.SetSpectrumSource(&source);

    // The reader is handed silence: what it outputs comes from the source's
    // input spectra.
    const std::vector<float> input = noise(4 * block, 14);
    std::vector<float> firstOutput(input.size());
    std::vector<float> secondOutput(input.size());
    std::vector<float> silence(block, 0.0f);
    for (int position = 0; position < static_cast<int>(input.size()); position += block) {
        // Process takes non-const channel pointers. The cast goes with a separate output array, so
        // the result isn't written over the input that the references below are computed from.
        float* in = const_cast<float*>(input.data()) + position;
        float* out = firstOutput.data() + position;
        source.Process(&in, block, &out);
        float* quiet = silence.data();
        out = secondOutput.data() + position;
        // Runs after the source in each round, so that the spectra of the current block are
        // already there.
        reader.Process(&quiet, block, &out);
    }
    EXPECT_LT(relativeError(firstOutput, convolve(input, first)), kTolerance);
    // Matching the second response shows that input spectra were shared, not finished output; the
    // silence passed in would have given zeros.
    EXPECT_LT(relativeError(secondOutput, convolve(input, second)), kTolerance);
}

TEST(PartConv, InvalidResponsesAreIgnored) {
    DSP::PartConv convolver;
    convolver.Init(1, 48000, 16);
    // The pointer covers a single sample. The refused calls that ask for 4 taps must therefore
    // return without reading the response.
    const float unit = 1.0f;
    const float* pointer = &unit;
    convolver.SetImpulseResponses(&pointer, 1, 1);
    convolver.SetImpulseResponses(&pointer, 0, 1);
    convolver.SetImpulseResponses(&pointer, 4, 0);
    convolver.SetImpulseResponses(nullptr, 4, 1);
    // The one accepted response, a single tap of 1, is still in place after a zero length, a zero
    // count and a null array.
    EXPECT_EQ(convolver.length(), 1);
    const std::vector<float> input = noise(64, 1);
    const std::vector<float> output = runInPlace(convolver, input, 16);
    for (std::size_t i = 0; i < output.size(); ++i)
        EXPECT_NEAR(output[i], input[i], 1e-6);
}

} // namespace
