/*
 * Splits deterministic noise, sines and impulses into bands and checks that the bands add up to
 * the delayed input, that tones land in the right band and that filter state is kept or dropped as
 * expected. CrossoverRun calls Init before Design, then feeds a signal piece by piece and joins
 * the results into one vector per channel and band. Its crossover carries filter history from one
 * call to the next, so the tests comparing block sizes or in-place output build a fresh run for
 * each variant.
 */
#include "dsp/filters/Crossover.h"

#include "ConvolutionReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using ConvolutionReference::noise;

constexpr float kRate = 48000.0f;
// Filter length in samples. The latency with several bands follows from it: 1024 / 2 - 1 = 511.
constexpr int kLength = 1024;

std::vector<float> sine(int length, float frequency) {
    std::vector<float> values(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        values[static_cast<std::size_t>(i)] =
            std::sin(2.0f * std::numbers::pi_v<float> * frequency * static_cast<float>(i) / kRate);
    return values;
}

// A crossover and the bands it makes of a whole signal, per channel and band.
class CrossoverRun {
public:
    // frequencies holds the edges between bands in Hz, one fewer than bands. block is the size the
    // crossover is set up for; process and processBands may be given larger pieces. The last
    // argument of Design asks for a rebuild.
    CrossoverRun(int channels, int block, int bands, std::vector<float> frequencies)
        : m_bands(bands) {
        crossover.Init(channels, static_cast<int>(kRate), block);
        crossover.Design(bands, kLength, frequencies.data(), kRate, 1.0f, 15.0f, true);
    }

    // Process with separate outputs (or in place), pieces of the given size.
    std::vector<std::vector<std::vector<float>>> process(const std::vector<std::vector<float>>& inputs,
                                                         int piece, bool inPlace) {
        // The first channel sets the length for all, so inputs needs at least one channel and no
        // later one may be shorter.
        const int length = static_cast<int>(inputs[0].size());
        const int channels = static_cast<int>(inputs.size());
        std::vector<std::vector<std::vector<float>>> bands(
            static_cast<std::size_t>(channels),
            std::vector<std::vector<float>>(static_cast<std::size_t>(m_bands)));
        std::vector<std::vector<float>> buffers(static_cast<std::size_t>(channels));
        for (int position = 0; position < length; position += piece) {
            // The last piece may be short: 5000 samples in pieces of 256 end with one of 136.
            const int n = std::min(piece, length - position);
            std::vector<float*> in(static_cast<std::size_t>(channels));
            std::vector<std::vector<float>> separate(static_cast<std::size_t>(channels));
            std::vector<float*> out(static_cast<std::size_t>(channels));
            for (int c = 0; c < channels; ++c) {
                auto& buffer = buffers[static_cast<std::size_t>(c)];
                // The buffer has room for all bands, not just the n input samples, because
                // in-place processing writes the bands back into it. The input takes the first n
                // samples and the rest start as zeros.
                buffer.assign(static_cast<std::size_t>(m_bands * n), 0.0f);
                std::copy_n(inputs[static_cast<std::size_t>(c)].begin() + position, n, buffer.begin());
                in[static_cast<std::size_t>(c)] = buffer.data();
                separate[static_cast<std::size_t>(c)].assign(static_cast<std::size_t>(m_bands * n), 0.0f);
                out[static_cast<std::size_t>(c)] = separate[static_cast<std::size_t>(c)].data();
            }
            // A null output array asks for in-place processing: the bands then replace the input
            // in the buffers behind in.
            crossover.Process(in.data(), n, inPlace ? nullptr : out.data());
            for (int c = 0; c < channels; ++c) {
                const float* result =
                    inPlace ? in[static_cast<std::size_t>(c)] : out[static_cast<std::size_t>(c)];
                for (int b = 0; b < m_bands; ++b) {
                    auto& band = bands[static_cast<std::size_t>(c)][static_cast<std::size_t>(b)];
                    // Bands lie one after another with a stride of n, the size of this piece and
                    // not of the configured block. With n = 136, band 2 starts at sample 272.
                    band.insert(band.end(), result + b * n, result + (b + 1) * n);
                }
            }
        }
        return bands;
    }

    // ProcessBands into one tail per band, pieces of the given size.
    std::vector<std::vector<std::vector<float>>> processBands(const std::vector<std::vector<float>>& inputs,
                                                              int piece) {
        const int length = static_cast<int>(inputs[0].size());
        const int channels = static_cast<int>(inputs.size());
        std::vector<DSP::DataTail> tails(static_cast<std::size_t>(m_bands));
        // Three samples more than a piece, since the bands are written at offset 3 below. The
        // tails are not advanced, so each piece lands in the same place.
        for (auto& tail : tails)
            tail.Configure(channels, piece + 3, 0, true);
        std::vector<std::vector<std::vector<float>>> bands(
            static_cast<std::size_t>(channels),
            std::vector<std::vector<float>>(static_cast<std::size_t>(m_bands)));
        for (int position = 0; position < length; position += piece) {
            const int n = std::min(piece, length - position);
            std::vector<const float*> in(static_cast<std::size_t>(channels));
            for (int c = 0; c < channels; ++c)
                in[static_cast<std::size_t>(c)] = inputs[static_cast<std::size_t>(c)].data() + position;
            crossover.ProcessBands(in.data(), n, tails.data(), 3);
            for (int c = 0; c < channels; ++c)
                for (int b = 0; b < m_bands; ++b) {
                    // Reads from the offset passed to ProcessBands. Output written at the start of
                    // the tail instead would show up as bands shifted by three samples.
                    const float* start = tails[static_cast<std::size_t>(b)].channelPointers()[c] + 3;
                    auto& band = bands[static_cast<std::size_t>(c)][static_cast<std::size_t>(b)];
                    band.insert(band.end(), start, start + n);
                }
        }
        return bands;
    }

    DSP::Crossover crossover;

private:
    // Sizes the buffers and results in both process methods and stays as constructed, so a test
    // that redesigns the crossover must keep the same number of bands.
    int m_bands;
};

// Seeds start at 80 and differ per channel, so swapped channels do not pass for the right ones.
// The same arguments give the same signals again.
std::vector<std::vector<float>> noiseChannels(int channels, int length) {
    std::vector<std::vector<float>> inputs;
    for (int c = 0; c < channels; ++c)
        inputs.push_back(noise(static_cast<std::size_t>(length), static_cast<std::uint32_t>(80 + c)));
    return inputs;
}

// Every channel's bands add up to its input delayed by latency samples.
void expectBandsSumToDelayedInput(const std::vector<std::vector<std::vector<float>>>& bands,
                                  const std::vector<std::vector<float>>& inputs, int latency) {
    for (std::size_t c = 0; c < inputs.size(); ++c) {
        for (std::size_t k = 0; k < inputs[c].size(); ++k) {
            double sum = 0.0;
            for (const auto& band : bands[c])
                sum += band[k];
            // The first latency samples must be silent, since the filters start without history.
            // With a latency of 511, sample 511 is the first to be compared with input sample 0.
            const double expected = k >= static_cast<std::size_t>(latency)
                                        ? inputs[c][k - static_cast<std::size_t>(latency)]
                                        : 0.0;
            // ASSERT returns from this helper at the first bad sample; the calling test goes on
            // after it.
            ASSERT_NEAR(sum, expected, 2e-5) << "channel " << c << " sample " << k;
        }
    }
}

TEST(Crossover, BandsSumToTheInputDelayedByTheLatency) {
    CrossoverRun run(2, 512, 3, {200.0f, 2000.0f});
    EXPECT_EQ(run.crossover.latency(), kLength / 2 - 1);
    const auto inputs = noiseChannels(2, 8 * 512);
    expectBandsSumToDelayedInput(run.process(inputs, 512, false), inputs, run.crossover.latency());
}

TEST(Crossover, ProcessBandsSumsTheSameWay) {
    CrossoverRun run(2, 256, 4, {150.0f, 1200.0f, 6000.0f});
    const auto inputs = noiseChannels(2, 12 * 256);
    expectBandsSumToDelayedInput(run.processBands(inputs, 256), inputs, run.crossover.latency());
}

double energy(const std::vector<float>& values, std::size_t from) {
    double sum = 0.0;
    for (std::size_t i = from; i < values.size(); ++i)
        sum += double(values[i]) * values[i];
    return sum;
}

TEST(Crossover, EachToneLandsInItsBand) {
    struct Tone {
        float frequency;
        int band;
    };
    for (const Tone tone : {Tone{60.0f, 0}, Tone{700.0f, 1}, Tone{9000.0f, 2}}) {
        CrossoverRun run(1, 512, 3, {200.0f, 2000.0f});
        const std::vector<std::vector<float>> inputs = {sine(16 * 512, tone.frequency)};
        const auto bands = run.process(inputs, 512, false);
        // Measured against the energy of all three bands, so the tone's amplitude does not matter.
        // The first 4096 of the 8192 samples are left out to skip the onset.
        double total = 0.0;
        for (const auto& band : bands[0])
            total += energy(band, 4096);
        EXPECT_GT(energy(bands[0][static_cast<std::size_t>(tone.band)], 4096), 0.98 * total)
            << tone.frequency << " Hz";
    }
}

TEST(Crossover, InPlaceGivesTheSameBands) {
    const auto inputs = noiseChannels(2, 6 * 300);
    CrossoverRun separate(2, 300, 3, {300.0f, 3000.0f});
    CrossoverRun inPlace(2, 300, 3, {300.0f, 3000.0f});
    // Exact equality: where the output goes must not change any value. Two runs are needed, as a
    // second signal through one crossover would meet the history of the first.
    EXPECT_EQ(separate.process(inputs, 300, false), inPlace.process(inputs, 300, true));
}

TEST(Crossover, BlocksLongerThanDesignedAreSplitIntoDesignedPieces) {
    const auto inputs = noiseChannels(2, 5000);
    CrossoverRun small(2, 256, 3, {300.0f, 3000.0f});
    CrossoverRun large(2, 256, 3, {300.0f, 3000.0f});
    CrossoverRun largeInPlace(2, 256, 3, {300.0f, 3000.0f});
    CrossoverRun bandsLarge(2, 256, 3, {300.0f, 3000.0f});
    const auto expected = small.process(inputs, 256, false);
    // 1000 is not a multiple of 256: three full pieces leave 232. Rounding may then differ from
    // the reference run, hence the tolerance below.
    const auto lengthy = large.process(inputs, 1000, false);
    const auto lengthyInPlace = largeInPlace.process(inputs, 1000, true);
    const auto lengthyBands = bandsLarge.processBands(inputs, 1700);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t b = 0; b < 3; ++b)
            for (std::size_t k = 0; k < inputs[0].size(); ++k) {
                ASSERT_NEAR(lengthy[c][b][k], expected[c][b][k], 1e-5) << c << " " << b << " " << k;
                ASSERT_NEAR(lengthyInPlace[c][b][k], expected[c][b][k], 1e-5);
                ASSERT_NEAR(lengthyBands[c][b][k], expected[c][b][k], 1e-5);
            }
    // Also held against the input itself, so runs that agree on a wrong result still fail.
    expectBandsSumToDelayedInput(lengthy, inputs, large.crossover.latency());
}

TEST(Crossover, OneBandCopiesTheInputWithoutLatency) {
    CrossoverRun run(2, 128, 1, {});
    EXPECT_EQ(run.crossover.latency(), 0);
    const auto inputs = noiseChannels(2, 512);
    const auto bands = run.process(inputs, 128, false);
    EXPECT_EQ(bands[0][0], inputs[0]);
    EXPECT_EQ(bands[1][0], inputs[1]);
    // Pieces of 200 exceed the block of 128 here. The crossover has already processed a signal,
    // but with one band nothing of it may remain in the output.
    EXPECT_EQ(run.processBands(inputs, 200)[1][0], inputs[1]);
}

TEST(Crossover, FrequenciesAtTheEndsEmptyOrOpenTheirBands) {
    const auto inputs = noiseChannels(1, 10 * 512);
    // Crossover 0: the band below it is empty.
    CrossoverRun low(1, 512, 3, {0.0f, 2000.0f});
    const auto lowBands = low.process(inputs, 512, false);
    // Exactly zero and counted from the first sample, so not even rounding noise may reach the
    // empty band.
    EXPECT_EQ(energy(lowBands[0][0], 0), 0.0);

    // Crossover at Nyquist: the band below it passes everything above its
    // lower edge, and the top band keeps little.
    CrossoverRun high(1, 512, 3, {2000.0f, 24000.0f});
    const auto highBands = high.process(inputs, 512, false);
    EXPECT_LT(energy(highBands[0][2], 2048), 1e-3 * energy(highBands[0][1], 2048));
}

// An impulse, a redesign at new frequencies, then silence: band 0 afterwards.
std::vector<float> firstBandAfterRedesign(bool rebuild, int newBlock) {
    // The 256 samples processed are fewer than the latency of 511, so the middle of the impulse's
    // response is still inside the crossover when it is redesigned. With silence as the next
    // input, whatever comes out can come only from that history.
    CrossoverRun run(1, 256, 3, {500.0f, 4000.0f});
    std::vector<std::vector<float>> impulse = {std::vector<float>(256, 0.0f)};
    impulse[0][0] = 1.0f;
    run.process(impulse, 256, false);
    if (newBlock != 256)
        run.crossover.Init(1, static_cast<int>(kRate), newBlock);
    const std::vector<float> frequencies = {600.0f, 5000.0f};
    run.crossover.Design(3, kLength, frequencies.data(), kRate, 1.0f, 15.0f, rebuild);
    const std::vector<std::vector<float>> silence = {std::vector<float>(256, 0.0f)};
    return run.process(silence, newBlock, false)[0][0];
}

TEST(Crossover, RedesignKeepsMatchingConvolversRunningUnlessRebuilt) {
    EXPECT_GT(energy(firstBandAfterRedesign(false, 256), 0), 0.0);
    EXPECT_EQ(energy(firstBandAfterRedesign(true, 256), 0), 0.0);
    // Another block size needs other partitions: new convolvers.
    EXPECT_EQ(energy(firstBandAfterRedesign(false, 128), 0), 0.0);
}

TEST(Crossover, ChannelCountChangesAreSafeBeforeAndAfterTheRedesign) {
    CrossoverRun run(2, 256, 3, {300.0f, 3000.0f});
    run.process(noiseChannels(2, 512), 256, false);

    run.crossover.Init(3, static_cast<int>(kRate), 256);
    const auto inputs = noiseChannels(3, 1024);
    // Not designed for three channels yet: everything stays in band 0.
    const auto undesigned = run.process(inputs, 256, false);
    EXPECT_EQ(undesigned[2][0], inputs[2]);
    EXPECT_EQ(energy(undesigned[2][1], 0) + energy(undesigned[2][2], 0), 0.0);

    const std::vector<float> frequencies = {300.0f, 3000.0f};
    run.crossover.Design(3, kLength, frequencies.data(), kRate, 1.0f, 15.0f, false);
    // The same inputs went through just before, yet the first 511 samples must come out silent:
    // nothing of the undesigned run may reach the new filters.
    const auto designed = run.process(inputs, 256, false);
    expectBandsSumToDelayedInput(designed, inputs, run.crossover.latency());
}

TEST(Crossover, UnusableFilterLengthsLeaveTheDesignAlone) {
    CrossoverRun run(1, 256, 3, {300.0f, 3000.0f});
    const std::vector<float> frequencies = {300.0f, 3000.0f};
    // Design ignores each of these lengths altogether: the latency stays 511 even though a rebuild
    // is asked for.
    for (int length : {2000000, 1000, 0, -4}) {
        run.crossover.Design(3, length, frequencies.data(), kRate, 1.0f, 15.0f, true);
        EXPECT_EQ(run.crossover.latency(), kLength / 2 - 1) << length;
    }
    const auto inputs = noiseChannels(1, 1024);
    expectBandsSumToDelayedInput(run.process(inputs, 256, false), inputs, run.crossover.latency());
}

TEST(Crossover, ResetClearsTheDelayLineAndFilters) {
    CrossoverRun run(1, 256, 3, {300.0f, 3000.0f});
    run.process(noiseChannels(1, 1024), 256, false);
    run.crossover.Reset();
    // 512 samples of silence are enough to push out what a delay of 511 would still hold.
    const auto bands = run.process({std::vector<float>(512, 0.0f)}, 256, false);
    for (const auto& band : bands[0])
        EXPECT_EQ(energy(band, 0), 0.0);
}

} // namespace
