/*
 * Runs a test element over regions of in-memory audio and compares the output with the source,
 * sample by sample or tone by tone. RegionRun ties the parts together: a fake host sets the
 * largest block, the element processes, and the context supplies the source and region and records
 * reads, writes, statuses and progress. A test fills in the region and element settings after
 * construction, calls Run once, then inspects the records. The shapes cover full band, a band
 * split off by a crossover, and a spectral mask. The last test asks the processor for its pieces
 * directly.
 */
#include "FakeElementHost.h"
#include "RegionTestElement.h"
#include "RegionTestShapes.h"
#include "StoredAudioRegionContext.h"

#include "dsp/region/Region.h"
#include "dsp/region/RegionProcessingHooks.h"
#include "dsp/region/RegionProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

using DSP::Region;
using DSPTest::FakeElementHost;
using DSPTest::RegionTestElement;
using DSPTest::rectangle;
using DSPTest::regionOf;
using DSPTest::StoredAudioRegionContext;
using Audio = std::vector<std::vector<float>>;

constexpr double kRegionRate = 48000.0;

// The same outline with one more vertex half way along its first edge: not a
// rectangle to the region, so it is rendered through the spectral mask.
Region::EdgeLoop sixPointRectangle(double t0, double t1, double f0, double f1) {
    // The extra vertex lies on the edge, so the covered area equals that of the plain rectangle
    // and the same expectations serve both. For 24000 to 72000 it sits at 48000.
    return {{t0, f0}, {(t0 + t1) * 0.5, f0}, {t1, f0}, {t1, f1}, {t0, f1}, {t0, f0}};
}

// A fixed seed makes the noise repeatable. Noise differs from sample to sample, so output shifted
// by even one frame shows up as a mismatch.
Audio stereoNoise(std::size_t frames, unsigned seed = 5) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    Audio audio(2, std::vector<float>(frames));
    for (auto& channel : audio) {
        for (float& sample : channel) {
            sample = value(random);
        }
    }
    return audio;
}

constexpr double kLow = 300.0;
constexpr double kMiddle = 2000.0;
constexpr double kHigh = 10000.0;
constexpr double kToneAmplitude = 0.25;

// Three tones, the second channel a quarter period later.
Audio tones(std::size_t frames) {
    Audio audio(2, std::vector<float>(frames));
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < frames; ++i) {
            double sum = 0.0;
            for (double f : {kLow, kMiddle, kHigh}) {
                // Channel 1 runs 0.5 radian ahead, so the two channels hold different samples. The
                // three amplitudes add up to at most 0.75, within full scale.
                sum += kToneAmplitude *
                       std::sin(2.0 * std::numbers::pi * f * double(i) / kRegionRate + double(c) * 0.5);
            }
            audio[c][i] = float(sum);
        }
    }
    return audio;
}

// The amplitude of the tone at f in frames [from, from + count), for counts
// holding whole periods of the tones used here.
double amplitude(const std::vector<float>& x, double f, std::size_t from, std::size_t count) {
    // Correlates the samples with a rotating phasor at f, like a single DFT bin. A sine of
    // amplitude A sums to a magnitude of A * count / 2, hence the factor 2 / count in the result.
    // Over 9600 frames the tones make 60, 400 and 2000 whole periods, so they cancel out of each
    // other's sums.
    std::complex<double> sum;
    for (std::size_t n = 0; n < count; ++n) {
        sum += double(x[from + n]) * std::polar(1.0, -2.0 * std::numbers::pi * f * double(n) / kRegionRate);
    }
    return 2.0 * std::abs(sum) / double(count);
}

// An element rendering a region from a context, on a host with the given
// largest block.
class RegionRun {
public:
    RegionRun(Audio source, unsigned blockSize, unsigned delay = 0)
        : context(std::move(source)) {
        // The block size is set before the element is created, so the host already has it when the
        // element first gets its address.
        host.SetMaxBlockSize(int(blockSize));
        element = std::make_unique<RegionTestElement>(&host, delay);
    }

    bool Run() { return element->ProcessRegion(context); }

    // Frames whose output differs from the source.
    std::vector<std::size_t> ChangedFrames() const {
        // The comparison is exact, so a frame written back with its source value does not count as
        // changed. A test that expects changes needs a gain other than 1.
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < context.Length(); ++i) {
            if (context.output[0][i] != context.source[0][i] ||
                context.output[1][i] != context.source[1][i]) {
                changed.push_back(i);
            }
        }
        return changed;
    }

    // Declared before the element so that it is destroyed after it: the element was given this
    // host's address.
    FakeElementHost host;
    StoredAudioRegionContext context;
    std::unique_ptr<RegionTestElement> element;
};

// ---------------------------------------------------------------------------
// Full band

TEST(RegionProcessor, FullBandRectangleReplacesItsFramesInLineWithTheSource) {
    struct Case {
        unsigned blockSize;
        unsigned delay;
    };
    // No delay, a delay shorter than a block, one longer than a block (300 against 100), and a
    // block larger than the whole rectangle of 8000 frames.
    for (const Case c : {Case{256, 0}, Case{256, 37}, Case{100, 300}, Case{8192, 1}}) {
        SCOPED_TRACE(testing::Message() << "block " << c.blockSize << ", delay " << c.delay);
        RegionRun run(stereoNoise(20000), c.blockSize, c.delay);
        run.context.region = regionOf({rectangle(1000.5, 9000.2, 0, 24000)}, 0.0f);
        run.element->gain = 0.5f;
        ASSERT_TRUE(run.Run());
        for (std::size_t i = 0; i < run.context.Length(); ++i) {
            // A frame belongs to the rectangle when its index lies within the bounds: 1000.5 goes
            // up to 1001 and 9000.2 down to 9000, both included.
            const bool inside = i >= 1001 && i <= 9000;
            for (int ch = 0; ch < 2; ++ch) {
                const float expected = inside ? 0.5f * run.context.source[ch][i] : run.context.source[ch][i];
                // Exact equality can be asked for because scaling by 0.5 is exact in float here
                // and a full-band region needs no crossover. With a delay it also shows that the
                // element's latency is taken out of the output.
                ASSERT_EQ(run.context.output[ch][i], expected) << "frame " << i;
            }
        }
        EXPECT_EQ(run.context.outOfBounds, 0u);
        EXPECT_EQ(run.context.statuses, (std::vector<String>{"Running Region Test"}));
        ASSERT_FALSE(run.context.progress.empty());
        EXPECT_EQ(run.context.progress.front(), 0.0);
        EXPECT_EQ(run.context.progress.back(), 1.0);
        EXPECT_TRUE(std::is_sorted(run.context.progress.begin(), run.context.progress.end()));
        EXPECT_EQ(run.context.blockInfoSize, 32u);
        EXPECT_TRUE(run.context.blockInfoFlag);
    }
}

TEST(RegionProcessor, EdgeFadesBlendFromTheSourceAndBack) {
    // 10 ms at 48 kHz: 480 frames of fade, and the range reaches 240 frames
    // beyond the rectangle on either side.
    RegionRun run(stereoNoise(20000), 256, 37);
    run.context.region = regionOf({rectangle(1000, 9000, 0, 24000)}, 10.0f);
    run.element->gain = 0.0f;
    ASSERT_TRUE(run.Run());
    const std::vector<float>& src = run.context.source[1];
    const std::vector<float>& out = run.context.output[1];
    const std::size_t first = 760;
    const std::size_t last = 9240;
    const double m = 480.0;
    for (std::size_t i = 0; i < src.size(); ++i) {
        double expected = 0.0;
        if (i < first || i > last) {
            expected = src[i];
        } else if (i < first + 480) {
            // The element is silent, so what remains is the source's share of a raised-cosine
            // fade: about 1 at frame 760, one half around frame 1000, where the rectangle starts,
            // and about 0 at frame 1239.
            expected = src[i] * (0.5 + 0.5 * std::cos((double(i - first) + 0.5) * std::numbers::pi / m));
        } else if (i > last - 480) {
            // The fade back fills the last 480 frames: j is 0 at frame 8761 and 479 at frame 9240,
            // while the source's share rises from about 0 to about 1.
            const double j = double(i - (last + 1 - 480));
            expected = src[i] * (0.5 - 0.5 * std::cos((j + 0.5) * std::numbers::pi / m));
        }
        ASSERT_NEAR(out[i], expected, 1e-6) << "frame " << i;
    }
    EXPECT_EQ(out[first - 1], src[first - 1]);
    EXPECT_EQ(out[last + 1], src[last + 1]);
}

TEST(RegionProcessor, NoFadesAtTheEndsOfTheSource) {
    RegionRun run(stereoNoise(6000), 256);
    // The rectangle runs past both ends of the 6000 frames. There is no audio beyond them to blend
    // with, so even the first and last frames must be the element's output alone, here exact
    // silence.
    run.context.region = regionOf({rectangle(-100, 7000, 0, 24000)}, 10.0f);
    run.element->gain = 0.0f;
    ASSERT_TRUE(run.Run());
    for (std::size_t i = 0; i < 6000; ++i) {
        ASSERT_EQ(run.context.output[0][i], 0.0f) << "frame " << i;
    }
}

// ---------------------------------------------------------------------------
// Band and spectral shapes

struct ShapeCase {
    const char* name;
    // Makes the outline from start, end, low and high. Two outlines of the same area lead to
    // different rendering paths, so one set of tests covers both.
    Region::EdgeLoop (*outline)(double, double, double, double);
    // The largest step between the first or last written frame and the
    // source, relative to a tone's amplitude. The spectral frames reach half
    // a window (four hops) beyond their centres, further than the written
    // range reaches beyond the smoothing, so a little of the processing shows
    // at the range's edges there.
    double edgeStep;
};

class RegionShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(RegionShapes, OnlyTheBandInsideTheRegionIsProcessed) {
    const ShapeCase& shape = GetParam();
    RegionRun run(tones(96000), 256, 37);
    // Of the three tones only the one at 2000 Hz lies between 1000 and 4000 Hz, so a gain of 0
    // should remove it and leave the other two.
    run.context.region = regionOf({shape.outline(24000, 72000, 1000, 4000)}, 20.0f);
    run.element->gain = 0.0f;
    ASSERT_TRUE(run.Run());
    ASSERT_FALSE(run.context.statuses.empty());
    EXPECT_EQ(run.context.statuses.front(), "Initializing crossover");
    EXPECT_EQ(run.context.outOfBounds, 0u);

    // The written frames join the untouched ones: at the edges of the range
    // the output is still (nearly) the source.
    ASSERT_FALSE(run.context.writes.empty());
    // Relies on the writes running in rising order, so that the first and last of them bound the
    // written range.
    const std::size_t first = run.context.writes.front().position;
    const std::size_t last = run.context.writes.back().position + run.context.writes.back().frames - 1;
    for (std::size_t at : {first, last}) {
        EXPECT_LT(std::abs(run.context.output[0][at] - run.context.source[0][at]),
                  shape.edgeStep * kToneAmplitude)
            << "frame " << at;
    }

    for (int ch = 0; ch < 2; ++ch) {
        const std::vector<float>& out = run.context.output[ch];
        // The middle tone is gone inside the region, the others stay.
        EXPECT_LT(amplitude(out, kMiddle, 40000, 9600), 1e-5 * kToneAmplitude);
        // The window from 40000 to 49599 sits well inside the region, clear of the fades around
        // 24000 and 72000.
        EXPECT_NEAR(amplitude(out, kLow, 40000, 9600), kToneAmplitude, 0.001 * kToneAmplitude);
        EXPECT_NEAR(amplitude(out, kHigh, 40000, 9600), kToneAmplitude, 0.001 * kToneAmplitude);
        // Outside the written range nothing changed.
        for (std::size_t i : {std::size_t(0), std::size_t(20000), std::size_t(80000), std::size_t(95999)}) {
            EXPECT_EQ(out[i], run.context.source[ch][i]);
        }
    }
}

TEST_P(RegionShapes, AnElementThatChangesNothingGivesTheSourceBack) {
    const ShapeCase& shape = GetParam();
    RegionRun run(stereoNoise(60000), 512, 37);
    run.context.region = regionOf({shape.outline(10000, 50000, 500, 6000)}, 5.0f);
    // The gain stays at 1, so splitting, delaying by 37 frames, compensating and recombining have
    // to add back up to the source within float rounding.
    ASSERT_TRUE(run.Run());
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch) {
        for (std::size_t i = 0; i < 60000; ++i) {
            worst = std::max(worst, double(std::abs(run.context.output[ch][i] - run.context.source[ch][i])));
        }
    }
    EXPECT_LT(worst, 1e-5);
    // Without this check a run that writes nothing would pass as a perfect copy.
    EXPECT_FALSE(run.context.writes.empty());
}

INSTANTIATE_TEST_SUITE_P(Shapes, RegionShapes,
                         testing::Values(ShapeCase{"band", rectangle, 1e-5},
                                         ShapeCase{"spectral", sixPointRectangle, 0.02}),
                         [](const testing::TestParamInfo<ShapeCase>& info) {
                             // The name becomes part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores and needs it to be unique in
                             // the suite.
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Pieces, progress and labels

TEST(RegionProcessor, DistantPolygonsArePiecesWithTheirOwnLabelsAndShares) {
    for (bool resets : {true, false}) {
        SCOPED_TRACE(resets ? "resets" : "clears");
        RegionRun run(stereoNoise(120000), 1024, 10);
        run.element->SetDisplayName("Shown Name");
        run.element->resetsBetweenRegions = resets;
        run.element->gain = 0.5f;
        // More than two seconds plus the latency apart.
        run.context.region =
            regionOf({rectangle(110000, 115000, 0, 24000), rectangle(1000, 5000, 0, 24000)}, 0.0f);
        // The later rectangle is listed first, yet the pieces run in time order. The gap of 105000
        // frames is more than 2 * 48000 + 10, so the two are not joined.
        ASSERT_TRUE(run.Run());
        EXPECT_EQ(run.context.statuses, (std::vector<String>{"Running Shown Name (region 1/2)",
                                                             "Running Shown Name (region 2/2)"}));
        // Two pieces give one reset or one clear, not two, and the element's own setting decides
        // which of the two it is.
        EXPECT_EQ(run.element->resets.load(), resets ? 1 : 0);
        EXPECT_EQ(run.element->clears.load(), resets ? 0 : 1);
        const auto& progress = run.context.progress;
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.back(), 1.0);
        // The first piece's share: its 4001 frames and one latency of the total.
        const double share = (4001.0 + 10.0) / (4001.0 + 5001.0 + 20.0);
        // The share, 4011 / 9022 or about 0.445, is looked up by exact equality, so the reported
        // progress must come to the very same double.
        EXPECT_NE(std::find(progress.begin(), progress.end(), share), progress.end());

        const std::vector<std::size_t> changed = run.ChangedFrames();
        ASSERT_EQ(changed.size(), 4001u + 5001u);
        // Entries 0 to 4000 are frames 1000 to 5000 and entry 4001 is already frame 110000, so the
        // audio between the pieces was left alone.
        EXPECT_EQ(changed.front(), 1000u);
        EXPECT_EQ(changed[4000], 5000u);
        EXPECT_EQ(changed[4001], 110000u);
        EXPECT_EQ(changed.back(), 115000u);
        EXPECT_EQ(run.context.output[0][112000], 0.5f * run.context.source[0][112000]);
    }
}

TEST(RegionProcessor, NothingIsDoneWithoutASelectionOrARegion) {
    // A missing selection, or a region with no frames in the source, is a success with nothing to
    // do; a missing region or one without polygons is a failure. In none of these cases may audio
    // be read or the element be run.
    struct Case {
        const char* name;
        bool selectionValid;
        std::shared_ptr<Region> region;
        bool expected;
    };
    const Case cases[] = {
        {"no selection", false, regionOf({rectangle(0, 100, 0, 24000)}, 0.0f), true},
        {"no region", true, nullptr, false},
        {"region without polygons", true, std::make_shared<Region>(), false},
        {"region beyond the source", true, regionOf({rectangle(50000, 60000, 0, 24000)}, 0.0f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionRun run(stereoNoise(20000), 256);
        run.context.selectionValid = c.selectionValid;
        run.context.region = c.region;
        EXPECT_EQ(run.Run(), c.expected);
        EXPECT_TRUE(run.context.reads.empty());
        EXPECT_TRUE(run.context.writes.empty());
        EXPECT_TRUE(run.element->regionBlocks.empty());
    }
}

// ---------------------------------------------------------------------------
// Cancellation and failures

TEST(RegionProcessor, CancellationStopsTheWorkAndFails) {
    struct Case {
        const char* name;
        int cancelAfter;
        bool stays;
        std::size_t blocksProcessed;
    };
    // The rectangle needs 32 blocks of 256 frames.
    const Case cases[] = {
        {"at the start", 0, true, 0},
        {"part way", 3, true, 3},
        {"part way, flag cleared once seen", 3, false, 3},
        {"after the last block", 32, true, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionRun run(stereoNoise(20000), 256);
        // 1000 to 9191 is 8192 frames, exactly 32 blocks. Cancelling after the last one still
        // fails the run although all the audio is written, and a flag that drops again once seen
        // must not turn the result back into success.
        run.context.region = regionOf({rectangle(1000, 9191, 0, 24000)}, 0.0f);
        run.context.cancelAfter = c.cancelAfter;
        run.context.cancelStays = c.stays;
        EXPECT_FALSE(run.Run());
        EXPECT_EQ(run.element->regionBlocks.size(), c.blocksProcessed);
        // Writes match processed blocks: a cancelled run keeps the blocks it has finished and
        // starts no further one.
        EXPECT_EQ(run.context.writes.size(), c.blocksProcessed);
    }
}

TEST(RegionProcessor, ReadAndWriteFailuresEndTheRegion) {
    // A count of 0 fails the first call of that kind, 1 the second; -1 marks the kind of call the
    // case does not test.
    struct Case {
        const char* name;
        float fadeMs;
        int failReadAfter;
        int failWriteAfter;
        std::size_t blocksProcessed;
    };
    // 100000 frames in blocks of 4096: the second window of the read-ahead
    // cache is read for block 16.
    const Case cases[] = {
        {"first read", 0.0f, 0, -1, 0},  {"second cache window", 0.0f, 1, -1, 16},
        {"fade tail", 10.0f, 1, -1, 0},  {"first write", 0.0f, -1, 0, 1},
        {"third write", 0.0f, -1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionRun run(stereoNoise(100000), 4096);
        // Blocks 0 to 15 hold 65536 frames, so a failing second window leaves 16 blocks done. In
        // the fade tail case the second read fails with no block processed, so that read has to
        // come before the first block.
        run.context.region = regionOf({rectangle(0, 99999, 0, 24000)}, c.fadeMs);
        run.context.failReadAfter = c.failReadAfter;
        run.context.failWriteAfter = c.failWriteAfter;
        run.element->gain = 0.5f;
        EXPECT_FALSE(run.Run());
        // A block goes through the element before its write is tried, so a failed write leaves one
        // more processed block than completed writes. Failing after 2 gives 3 blocks and 3
        // attempts, with no retry.
        EXPECT_EQ(run.element->regionBlocks.size(), c.blocksProcessed);
        if (c.failWriteAfter >= 0) {
            EXPECT_EQ(run.context.writeAttempts, unsigned(c.failWriteAfter) + 1);
        }
        // An empty list counts as -1, since back() needs an element. A failed run must not end by
        // reporting completion.
        EXPECT_NE(run.context.progress.empty() ? -1.0 : run.context.progress.back(), 1.0);
    }
}

// ---------------------------------------------------------------------------
// What the element sees

TEST(RegionProcessor, BlocksCarryMarkersTransportAndSourceViews) {
    for (bool fullBlocks : {false, true}) {
        SCOPED_TRACE(fullBlocks ? "full blocks" : "short last block");
        RegionRun run(stereoNoise(5000), 256);
        run.context.region = regionOf({rectangle(1000, 2000, 0, 24000)}, 0.0f);
        run.context.sourceViews = true;
        run.element->wantsFullBlocks = fullBlocks;
        ASSERT_TRUE(run.Run());
        const auto& blocks = run.element->regionBlocks;
        // 1000 to 2000 is 1001 frames: three blocks of 256 and a remainder of 233.
        ASSERT_EQ(blocks.size(), 4u);
        for (std::size_t b = 0; b < 4; ++b) {
            SCOPED_TRACE(b);
            // An element that wants full blocks gets 256 frames at the end too. The end marker at
            // 233 and the source view of 233 frames then tell it where the region's audio stops.
            EXPECT_EQ(blocks[b].frames, b < 3 || fullBlocks ? 256u : 233u);
            EXPECT_EQ(blocks[b].startMarker, (checked_value<unsigned>{0, b == 0}));
            const checked_value<unsigned> end =
                b == 3 ? checked_value<unsigned>(233u, true) : checked_value<unsigned>();
            EXPECT_EQ(blocks[b].endMarker, end);
            EXPECT_TRUE(blocks[b].transportInUse);
            // The transport gives positions in the source, here 1000, 1256, 1512 and 1768, not a
            // count from the start of the region.
            EXPECT_EQ(blocks[b].transportPosition, (checked_value<std::uint64_t>{1000 + 256 * b, true}));
        }
        EXPECT_EQ(run.element->sourceViewFrames, (std::vector<unsigned>{256, 256, 256, 233}));
        ASSERT_EQ(run.context.viewRequests.size(), 4u);
        EXPECT_EQ(run.context.viewRequests[3].position, 1768u);
        EXPECT_EQ(run.ChangedFrames().size(), 0u); // gain 1, no delay: written as read
        EXPECT_EQ(run.context.writes.size(), 4u);
    }
}

TEST(RegionProcessor, AnElementThatWritesNothingIsOnlyRun) {
    RegionRun run(stereoNoise(20000), 256);
    run.context.region =
        regionOf({sixPointRectangle(1000, 2000, 100, 200), rectangle(2100, 2200, 0, 100)}, 50.0f);
    // With no output there is nothing to blend or mask, so the two polygons, the gap of 99 frames
    // between them and the 50 ms fades come down to frames 1000 to 2200, fetched with one read.
    run.element->writesOutput = false;
    run.element->gain = 0.0f;
    ASSERT_TRUE(run.Run());
    EXPECT_TRUE(run.context.writes.empty());
    EXPECT_EQ(run.context.writeAttempts, 0u);
    // The plain sample range, run in full band without fades or crossover.
    unsigned frames = 0;
    for (const auto& block : run.element->regionBlocks) {
        frames += block.frames;
    }
    EXPECT_EQ(frames, 1201u);
    EXPECT_EQ(run.context.statuses, (std::vector<String>{"Running Region Test"}));
    EXPECT_EQ(run.context.reads.size(), 1u);
    EXPECT_EQ(run.context.reads[0].position, 1000u);
}

TEST(RegionProcessor, PiecesAndFrameRangesFollowThePaddingAndTheFades) {
    // Supplies the figures the split into pieces depends on; the processing hooks are empty
    // because no audio is run. The padding of 96100 is two seconds at 48 kHz plus the latency of
    // 100.
    struct Hooks : DSP::RegionProcessingHooks {
        float GetSampleRate() override { return 48000.0f; }
        unsigned GetChannelCount() override { return 2; }
        unsigned GetLatency() override { return 100; }
        unsigned GetHostBlockSize() override { return 512; }
        unsigned GetRegionPadding() override { return 96100; }
        String GetRunningName() override { return "x"; }
        bool WritesOutput() override { return true; }
        bool ResetsBetweenRegions() override { return true; }
        void Reset() override {}
        void ClearBuffers() override {}
        bool WantsFullBlocks(const checked_value<unsigned>&, unsigned) override { return false; }
        void OnSourceView(DSP::MultichannelBufferView<float>) override {}
        void SetRegionMarkers(checked_value<std::uint32_t>, checked_value<std::uint32_t>) override {}
        void SetRegionTransport(std::uint64_t) override {}
        void Process(unsigned, float**) override {}
    } hooks;
    DSP::RegionProcessor processor(hooks);
    auto region = regionOf(
        {rectangle(0, 1000, 0, 100), rectangle(97100, 98000, 0, 100), rectangle(300000, 301000, 0, 100)},
        10.0f);
    // The second rectangle starts exactly the padding after the first one
    // ends, so they make one piece, which is no rectangle: its range reaches
    // as far as the spectral smoothing (hop 32, 62 quarter hops).
    EXPECT_EQ(processor.GetRegionPieces(*region, 1000000),
              (std::vector<DSP::RegionProcessor::FrameRange>{{0, 98496}, {299760, 301240}}));
    // A source of 300500 frames cuts the last piece at 300499, its final index, because the ranges
    // include their ends.
    EXPECT_EQ(processor.GetRegionPieces(*region, 300500),
              (std::vector<DSP::RegionProcessor::FrameRange>{{0, 98496}, {299760, 300499}}));
}

} // namespace
