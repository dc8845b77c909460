/*
 * Checks that OversampledFilterbank gives back its input, delayed by the window length minus the
 * hop, when its spectra go unchanged from Analyze to Synthesize. passThrough drives that round
 * trip in blocks of varying size, and expectDelayedCopy compares the result with the shifted
 * input. Other tests look at the window pairs, the choice and refusal of sizes, and how Design,
 * Init and Reset affect one another.
 */
#include "dsp/filters/OversampledFilterbank.h"

#include "ConvolutionReference.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ConvolutionReference::noise;

// Runs channels of input through Analyze and straight into Synthesize, in
// blocks cycling through the given multiples of the hop.
std::vector<std::vector<float>> passThrough(DSP::OversampledFilterbank& bank,
                                            const std::vector<std::vector<float>>& inputs,
                                            const std::vector<int>& hopsPerBlock) {
    const int channels = static_cast<int>(inputs.size());
    const int length = static_cast<int>(inputs[0].size());
    const int hop = bank.hop();
    // A frame holds the fftSize / 2 + 1 complex bins of a half spectrum as pairs of floats: 258
    // floats for a transform of 256.
    const int frameFloats = bank.fftSize() + 2;
    std::vector<std::vector<float>> outputs(inputs.size(), std::vector<float>(inputs[0].size()));
    int position = 0;
    for (std::size_t i = 0; position < length; ++i) {
        // The last block is cut to what remains. Input lengths must be multiples of the hop, or
        // the division below would drop part of a block: 5120 samples at hop 256 make 20 hops,
        // taken as 1, 3, 8, 2, 1, 3 and a final 2.
        const int count = std::min(hopsPerBlock[i % hopsPerBlock.size()] * hop, length - position);
        const int frames = count / hop;
        // Frames start two floats into the buffers: they are not aligned.
        std::vector<std::vector<float>> spectra(
            inputs.size(), std::vector<float>(static_cast<std::size_t>(frames * frameFloats + 2)));
        std::vector<const float*> in(inputs.size());
        std::vector<float*> out(inputs.size());
        std::vector<float*> spectrumPointers(inputs.size());
        for (int c = 0; c < channels; ++c) {
            in[static_cast<std::size_t>(c)] = inputs[static_cast<std::size_t>(c)].data();
            out[static_cast<std::size_t>(c)] = outputs[static_cast<std::size_t>(c)].data();
            spectrumPointers[static_cast<std::size_t>(c)] = spectra[static_cast<std::size_t>(c)].data();
        }
        // The sample pointers stay at the start of the channels and position moves through them,
        // so the offset arguments are tested along with the transform. The 2 skips the floats left
        // free at the front of each spectrum.
        bank.Analyze(in.data(), count, spectrumPointers.data(), position, 2);
        std::vector<const float*> constSpectra(spectrumPointers.begin(), spectrumPointers.end());
        bank.Synthesize(out.data(), count, constSpectra.data(), position, 2);
        position += count;
    }
    return outputs;
}

// The first delay samples must be silent, and from there on output k matches input k - delay: with
// a delay of 224, output 224 is input 0. ASSERT leaves this helper at the first mismatch rather
// than reporting thousands.
void expectDelayedCopy(const std::vector<std::vector<float>>& outputs,
                       const std::vector<std::vector<float>>& inputs, int delay, double tolerance) {
    for (std::size_t c = 0; c < inputs.size(); ++c)
        for (std::size_t k = 0; k < inputs[c].size(); ++k) {
            const float expected =
                k >= static_cast<std::size_t>(delay) ? inputs[c][k - static_cast<std::size_t>(delay)] : 0.0f;
            ASSERT_NEAR(outputs[c][k], expected, tolerance) << "channel " << c << " sample " << k;
        }
}

struct FilterbankCase {
    const char* name;
    float parameter;
    int size;
    int windowLength;
};

class FilterbankReconstruction : public testing::TestWithParam<FilterbankCase> {};

TEST_P(FilterbankReconstruction, GivesTheInputBackDelayedByWindowMinusHop) {
    const FilterbankCase& c = GetParam();
    DSP::OversampledFilterbank bank;
    bank.Init(2, 48000, 0);
    const int hop = c.windowLength / 8;
    // Passing -1 covers the default, a window as long as the transform. Only the zero-padded case
    // names its length: 512 in a transform of 1024, with hop 64 and a delay of 448.
    EXPECT_EQ(bank.Design(c.size, hop, c.parameter, c.windowLength == c.size ? -1 : c.windowLength),
              c.windowLength - hop);
    const std::vector<std::vector<float>> inputs = {noise(20 * 256, 1), noise(20 * 256, 2)};
    const auto outputs = passThrough(bank, inputs, {1, 3, 8, 2});
    expectDelayedCopy(outputs, inputs, bank.latency(), 2e-5);
}

INSTANTIATE_TEST_SUITE_P(Windows, FilterbankReconstruction,
                         testing::Values(FilterbankCase{"Hann", -1.0f, 512, 512},
                                         FilterbankCase{"Blackman", -2.0f, 512, 512},
                                         FilterbankCase{"KaiserBesselDerived", 4.0f, 512, 512},
                                         FilterbankCase{"KaiserBesselDerivedSoft", 0.5f, 256, 256},
                                         FilterbankCase{"HannZeroPadded", -1.0f, 1024, 512},
                                         FilterbankCase{"BlackmanLarge", -2.0f, 2048, 2048}),
                         [](const testing::TestParamInfo<FilterbankCase>& info) { return info.param.name; });

// For unit gain, the window products overlapping at each of the 32 positions within a hop have to
// add up to 1, so the whole window adds up to 32. Design is called without Init here, so the
// windows must not depend on it.
TEST(OversampledFilterbank, EveryWindowPairSumsToTheHop) {
    for (float parameter : {-1.0f, -2.0f, -3.0f, 0.0f, 3.0f}) {
        DSP::OversampledFilterbank bank;
        bank.Design(256, 32, parameter);
        double sum = 0.0;
        for (int i = 0; i < 256; ++i)
            sum += double(bank.analysisWindow()[i]) * bank.synthesisWindow()[i];
        EXPECT_NEAR(sum, 32.0, 1e-3) << "window " << parameter;
    }
}

TEST(OversampledFilterbank, KaiserBesselDerivedUsesOneShapeForBothWindows) {
    DSP::OversampledFilterbank bank;
    bank.Design(128, 16, 0.5f);
    // A constant ratio between the windows means that they differ only by a gain.
    const double ratio = double(bank.synthesisWindow()[0]) / bank.analysisWindow()[0];
    for (int i = 0; i < 128; ++i)
        EXPECT_NEAR(double(bank.synthesisWindow()[i]) / bank.analysisWindow()[i], ratio, 1e-5 * ratio);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(bank.analysisWindow()[i], bank.analysisWindow()[127 - i]);
}

TEST(OversampledFilterbank, DesignForResolutionPicksThePowerOfTwo) {
    DSP::OversampledFilterbank bank;
    bank.Init(1, 48000, 0);
    // 0.05 s at 48000 Hz is 2400 samples, for which 2048 is chosen; an overlap of 8 makes the hop
    // 256 and the latency 2048 - 256 = 1792. The tiny resolution below is under one sample and
    // ends at size 8 with hop 1, hence latency 7.
    EXPECT_EQ(bank.DesignForResolution(0.05f, 8, -2.0f), 1792);
    EXPECT_EQ(bank.fftSize(), 2048);
    EXPECT_EQ(bank.hop(), 256);
    EXPECT_EQ(bank.windowLength(), 2048);

    EXPECT_EQ(bank.DesignForResolution(0.00001f, 8, -2.0f), 7);
    EXPECT_EQ(bank.fftSize(), 8);
}

// A refused design returns -1 and has to leave the previous one, size 256 with latency 224, in
// force.
TEST(OversampledFilterbank, SizesItCannotTransformAreRefused) {
    DSP::OversampledFilterbank bank;
    bank.Init(1, 48000, 0);
    ASSERT_EQ(bank.Design(256, 32, -1.0f), 224);
    EXPECT_EQ(bank.Design(1000, 125, -1.0f), -1);    // not a power of two
    EXPECT_EQ(bank.Design(256, 32, -1.0f, 512), -1); // window longer than the transform
    EXPECT_EQ(bank.Design(256, 300, -1.0f), -1);     // hop longer than the window
    EXPECT_EQ(bank.Design(256, 0, -1.0f), -1);
    EXPECT_EQ(bank.Design(1, 1, -1.0f), -1);
    EXPECT_EQ(bank.DesignForResolution(0.05f, 0, -1.0f), -1);
    EXPECT_EQ(bank.fftSize(), 256);
    EXPECT_EQ(bank.latency(), 224);

    // The earlier design still works.
    const std::vector<std::vector<float>> inputs = {noise(32 * 40, 9)};
    expectDelayedCopy(passThrough(bank, inputs, {4}), inputs, 224, 2e-5);
}

TEST(OversampledFilterbank, ResetStartsTheOutputFromSilence) {
    DSP::OversampledFilterbank bank;
    bank.Init(1, 48000, 0);
    bank.Design(256, 32, -2.0f);
    // Leaves overlapping frames of other noise in the bank. Without the Reset their tail would run
    // into the first 224 outputs, which expectDelayedCopy requires to be silent.
    passThrough(bank, {noise(32 * 20, 3)}, {2});
    bank.Reset();
    const std::vector<std::vector<float>> inputs = {noise(32 * 30, 4)};
    expectDelayedCopy(passThrough(bank, inputs, {5}), inputs, bank.latency(), 2e-5);
}

TEST(OversampledFilterbank, InitAfterDesignTakesTheNewChannelCount) {
    DSP::OversampledFilterbank bank;
    bank.Design(256, 32, -1.0f);
    // Init keeps the design made before it and has to provide state for all three channels.
    bank.Init(3, 44100, 0);
    EXPECT_EQ(bank.channels(), 3);
    const std::vector<std::vector<float>> inputs = {noise(32 * 30, 5), noise(32 * 30, 6), noise(32 * 30, 7)};
    expectDelayedCopy(passThrough(bank, inputs, {3}), inputs, bank.latency(), 2e-5);
}

TEST(OversampledFilterbank, NothingHappensBeforeADesignOrForEmptyBlocks) {
    DSP::OversampledFilterbank bank;
    bank.Init(1, 48000, 0);
    float sample = 1.0f;
    const float* in = &sample;
    float* out = &sample;
    float spectrum[4] = {2.0f, 2.0f, 2.0f, 2.0f};
    float* spectra = spectrum;
    const float* constSpectra = spectrum;
    bank.Analyze(&in, 1, &spectra, 0, 0);
    bank.Synthesize(&out, 1, &constSpectra, 0, 0);
    EXPECT_EQ(sample, 1.0f);
    EXPECT_EQ(spectrum[0], 2.0f);
    // With this design one frame would take 10 floats while spectrum has only 4, so a count of
    // zero must not produce a frame.
    bank.Design(8, 1, -1.0f);
    bank.Analyze(&in, 0, &spectra, 0, 0);
    bank.Synthesize(&out, 0, &constSpectra, 0, 0);
    EXPECT_EQ(sample, 1.0f);
}

} // namespace
