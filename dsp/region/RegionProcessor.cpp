/*
 * Renders a time-frequency region offline: it splits the region into pieces, runs each piece's
 * source block by block through an element's real-time entry and writes a blend of dry and
 * processed audio. The piece's shape picks the blend: plain copy, three-band crossover or masked
 * spectrum. Element and blend both delay the audio, so the loop runs past the range's end on
 * silence and drops as many frames at the front. Blocks have to run in order, because the delay
 * lines and the mask smoothing carry state from one to the next.
 */
#include "dsp/region/RegionProcessor.h"

#include "dsp/filters/Crossover.h"
#include "dsp/filters/OversampledFilterbank.h"
#include "dsp/host/ElementHost.h"
#include "dsp/primitives/DataTail.h"
#include "dsp/primitives/MultichannelBufferView.h"
#include "dsp/primitives/RoundToInt.h"
#include "dsp/region/ReadaheadCache.h"
#include "dsp/region/RegionMaskBuilder.h"
#include "dsp/region/RegionProcessingContext.h"
#include "dsp/region/RegionProcessingHooks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace DSP {

namespace {

constexpr int kBands = 3;
// The crossover's transition factor (brick-wall targets on its logarithmic
// axis) and the Kaiser shape of its filters.
constexpr float kCrossoverTransition = 1.0f;
constexpr float kCrossoverBeta = 15.0f;
// The filter banks: an eighth of the FFT size per hop, Blackman windows.
constexpr int kHopDivisor = 8;
constexpr float kBlackmanWindow = -2.0f;
// The longest crossover filter that can be designed (a power of two of at
// most 1,000,000 taps).
constexpr int kLargestCrossoverSize = 1 << 19;

// Both ends belong to the range: (10, 19) holds 10 frames, and the empty range (1, 0) gives 0
// instead of wrapping.
std::uint64_t rangeLength(const Region::SampleRange& range) noexcept {
    return range.second < range.first ? 0 : range.second - range.first + 1;
}

// Channel buffers of one block, with the pointer list the processing calls take.
class BlockBuffers {
public:
    // The pointers lead into the inner vectors, which are never resized after this, so they stay
    // valid for the object's life. A copy of the object would still point at the original's
    // samples.
    BlockBuffers(unsigned channels, unsigned frames)
        : m_data(channels, std::vector<float>(frames, 0.0f))
        , m_pointers(channels) {
        for (unsigned c = 0; c < channels; ++c) {
            m_pointers[c] = m_data[c].data();
        }
    }
    float** pointers() noexcept { return m_pointers.data(); }
    float* operator[](unsigned channel) noexcept { return m_pointers[channel]; }
    // Pointers offset by frames, in a list owned here and overwritten each call.
    float* const* at(unsigned frames) {
        // The list is reused, so a result is good until the next call. ReadBlock uses it to fill a
        // block in parts, the render loop to skip frames that precede the range.
        m_offset.resize(m_pointers.size());
        for (std::size_t c = 0; c < m_pointers.size(); ++c) {
            m_offset[c] = m_pointers[c] + frames;
        }
        return m_offset.data();
    }

private:
    std::vector<std::vector<float>> m_data;
    std::vector<float*> m_pointers;
    std::vector<float*> m_offset;
};

// How the processed block is blended with the dry one into the output block.
class FrequencyPath {
public:
    virtual ~FrequencyPath() = default;
    // In frames. ProcessRegionPiece adds this to the element's latency to find how many leading
    // output frames to drop and how many extra blocks to run.
    virtual int latency() const = 0;
    // dry: the block as read; processed: the element's output for it; out:
    // the blended block, latency() frames late.
    virtual void Run(std::uint64_t block, float* const* dry, float* const* processed, float* const* out) = 0;
};

// For pieces that cover the full band, and for elements that write no output. There is nothing to
// mix in by frequency, so the dry block is ignored and no delay is added; time fades come later
// from EdgeFades.
class FullBandPath : public FrequencyPath {
public:
    FullBandPath(unsigned channels, unsigned blockSize)
        : m_channels(channels)
        , m_blockSize(blockSize) {}
    int latency() const override { return 0; }
    void Run(std::uint64_t, float* const*, float* const* processed, float* const* out) override {
        for (unsigned c = 0; c < m_channels; ++c) {
            std::copy_n(processed[c], m_blockSize, out[c]);
        }
    }

private:
    unsigned m_channels;
    unsigned m_blockSize;
};

// The dry audio is split into three bands around the region's frequency
// range and the processed audio likewise; the output is the dry outer bands
// (held back by the element's latency) around the processed middle band. The
// element sees the whole signal; only the band it may change is taken from it.
class BandPath : public FrequencyPath {
public:
    BandPath(unsigned channels, float sampleRate, unsigned blockSize, unsigned elementLatency,
             Region::FrequencyRange band, float resolution)
        : m_channels(channels)
        , m_blockSize(int(blockSize))
        , m_elementLatency(int(elementLatency)) {
        // The filter size is the smallest power of two, from 8 up, that reaches 0.7 times the
        // resolution in frames. A resolution of 0.1 s at 48000 Hz gives a target of 3360 and a
        // size of 4096. The cap stops the doubling for long resolutions at high rates.
        const float target = 0.7f * resolution * sampleRate;
        int size = 8;
        while (float(size) < target && size < kLargestCrossoverSize) {
            size *= 2;
        }
        const float edges[2] = {band.first, band.second};
        // Both crossovers get the same design, so their bands have equal delay and matching edges.
        // Otherwise the dry outer bands and the processed middle band would not add up to a whole
        // signal.
        for (Crossover* crossover : {&m_dryCrossover, &m_processedCrossover}) {
            crossover->Init(int(channels), roundToInt(sampleRate), m_blockSize);
            crossover->Design(kBands, size, edges, sampleRate, kCrossoverTransition, kCrossoverBeta, true);
        }
        for (int b = 0; b < kBands; ++b) {
            // The dry bands need room for the element's latency on top of a block; the processed
            // bands arrive already delayed by the element and need no history.
            m_dryBands[b].Configure(int(channels), m_blockSize, m_elementLatency, true);
            m_processedBands[b].Configure(int(channels), m_blockSize, 0, true);
        }
    }
    int latency() const override { return m_dryCrossover.latency(); }
    void Run(std::uint64_t, float* const* dry, float* const* processed, float* const* out) override {
        const int n = m_blockSize;
        // New dry bands are placed m_elementLatency frames into their buffers while the mix below
        // reads from the front, which delays them to match the element. With a latency of 100 and
        // blocks of 512, the fill is 612 frames: 512 are mixed now and 100 wait for the next
        // block.
        m_dryCrossover.ProcessBands(dry, n, m_dryBands.data(), m_elementLatency);
        m_processedCrossover.ProcessBands(processed, n, m_processedBands.data(), 0);
        for (int b = 0; b < kBands; ++b) {
            m_dryBands[b].SetFill(m_elementLatency + n);
        }
        for (unsigned c = 0; c < m_channels; ++c) {
            const float* low = m_dryBands[0].channelPointers()[c];
            const float* middle = m_processedBands[1].channelPointers()[c];
            const float* high = m_dryBands[2].channelPointers()[c];
            for (int i = 0; i < n; ++i) {
                out[c][i] = low[i] + middle[i] + high[i];
            }
        }
        // Drops the block just mixed and moves the waiting frames to the front for the next Run.
        // The processed bands hold no waiting frames, so they are simply written again from the
        // start.
        for (int b = 0; b < kBands; ++b) {
            m_dryBands[b].Advance(n);
        }
    }

private:
    unsigned m_channels;
    int m_blockSize;
    int m_elementLatency;
    Crossover m_dryCrossover;
    Crossover m_processedCrossover;
    std::array<DataTail, kBands> m_dryBands;
    std::array<DataTail, kBands> m_processedBands;
};

// Both the dry audio (held back by the element's latency) and the processed
// audio are analysed into spectrum frames; each bin of the dry frame moves
// towards the processed one as far as the smoothed region mask says, and the
// result is synthesised.
class SpectralPath : public FrequencyPath {
public:
    // Designs the filter banks and nothing else, because the hop they settle on becomes the block
    // size of the piece. The caller checks designed(), takes hop() and calls Prepare before the
    // first Run.
    SpectralPath(unsigned channels, float sampleRate, unsigned hostBlockSize, float resolution)
        : m_channels(channels) {
        m_designed = true;
        for (OversampledFilterbank* bank : {&m_dryBank, &m_processedBank}) {
            bank->Init(int(channels), roundToInt(sampleRate), int(hostBlockSize));
            // Both banks share one design, so that a bin and a frame mean the same in the dry and
            // the processed spectrum. A negative result from either one marks the path as
            // unusable.
            if (bank->DesignForResolution(resolution, kHopDivisor, kBlackmanWindow, -1) < 0) {
                m_designed = false;
            }
        }
    }

    bool designed() const noexcept { return m_designed; }
    // The filter banks' hop: every region block is one spectrum frame.
    unsigned hop() const noexcept { return unsigned(m_dryBank.hop()); }

    // The rest of the set-up, once the block size is known.
    void Prepare(const PolyRegion& region, float sampleRate, unsigned elementLatency,
                 std::uint64_t rangeFirst, unsigned fadeFrames) {
        // The mask builder keeps a reference to the region, so the region passed in has to outlive
        // this path.
        const int hop = m_dryBank.hop();
        const int size = m_dryBank.fftSize();
        m_elementLatency = int(elementLatency);
        m_dryDelay.Configure(int(m_channels), hop, m_elementLatency, true);
        // Room for size / 2 + 1 bins, each a real and an imaginary part side by side: an FFT of
        // 1024 needs 1026 floats for 513 bins.
        const std::size_t frame = std::size_t(size) + 2;
        m_drySpectra.assign(m_channels, std::vector<float>(frame, 0.0f));
        m_processedSpectra.assign(m_channels, std::vector<float>(frame, 0.0f));
        m_drySpectrumPointers.resize(m_channels);
        m_processedSpectrumPointers.resize(m_channels);
        for (unsigned c = 0; c < m_channels; ++c) {
            m_drySpectrumPointers[c] = m_drySpectra[c].data();
            m_processedSpectrumPointers[c] = m_processedSpectra[c].data();
        }
        // The fade length in quarter hops, rounded, plus 2, so the mask is smoothed a little even
        // without a fade. A fade of 480 frames with a hop of 128 gives 15 + 2 = 17 steps.
        const auto smoothingSteps = unsigned(std::llround(4.0 * fadeFrames / hop) + 2);
        m_mask = std::make_unique<RegionMaskBuilder>(region, size, double(sampleRate), hop, smoothingSteps);
        m_maskValues.assign(std::size_t(m_mask->bins()), 0.0f);
        // Block b's analysis window ends b + 1 hops into the range, held back by
        // the element's latency; this is its centre relative to the range.
        m_firstCentre = double(rangeFirst) + double(hop) - double(elementLatency) -
                        (double(m_dryBank.windowLength()) + 1.0) * 0.5;
    }

    int latency() const override { return m_dryBank.latency(); }

    void Run(std::uint64_t block, float* const* dry, float* const* processed, float* const* out) override {
        const int hop = m_dryBank.hop();
        // The dry block passes through the delay first so that both spectra describe the same
        // source frames. Mixing frames that are out of step would comb-filter the result.
        m_dryDelay.Append(dry, hop, 0);
        m_dryBank.Analyze(m_dryDelay.channelPointers(), hop, m_drySpectrumPointers.data(), 0, 0);
        m_processedBank.Analyze(processed, hop, m_processedSpectrumPointers.data(), 0, 0);
        // The centre moves on by one hop per block. For a range starting at 10000, a hop of 128,
        // an element latency of 64 and a window of 1023 frames, block 0 is centred at 9552 and
        // block 1 at 9680.
        m_mask->Build(m_firstCentre + double(block) * hop, m_maskValues.data());
        const int bins = m_mask->bins();
        for (unsigned c = 0; c < m_channels; ++c) {
            float* d = m_drySpectra[c].data();
            const float* p = m_processedSpectra[c].data();
            for (int k = 0; k < bins; ++k) {
                const float weight = m_maskValues[std::size_t(k)];
                // A weight of 0 keeps the dry bin and 1 replaces it with the processed one. Real
                // and imaginary parts share the weight, and the blend overwrites the dry spectrum,
                // which is then synthesised.
                d[2 * k] += (p[2 * k] - d[2 * k]) * weight;
                d[2 * k + 1] += (p[2 * k + 1] - d[2 * k + 1]) * weight;
            }
        }
        m_dryBank.Synthesize(out, hop, m_drySpectrumPointers.data(), 0, 0);
        m_dryDelay.Advance(hop);
    }

private:
    unsigned m_channels;
    bool m_designed = false;
    int m_elementLatency = 0;
    OversampledFilterbank m_dryBank;
    OversampledFilterbank m_processedBank;
    DataTail m_dryDelay;
    std::vector<std::vector<float>> m_drySpectra;
    std::vector<std::vector<float>> m_processedSpectra;
    std::vector<float*> m_drySpectrumPointers;
    std::vector<float*> m_processedSpectrumPointers;
    // Null until Prepare has run; Run uses it without a check.
    std::unique_ptr<RegionMaskBuilder> m_mask;
    std::vector<float> m_maskValues;
    double m_firstCentre = 0.0;
};

// Raised-cosine blends from the dry source into the processed audio over the
// first frames of the range and back over the last ones.
class EdgeFades {
public:
    // Allocates the two dry edge buffers. The caller fills start() with the first frames of the
    // range and end() with the last ones before calling Apply, since the blend reads from them.
    EdgeFades(unsigned channels, unsigned frames)
        : m_frames(frames)
        , m_start(channels, frames)
        , m_end(channels, frames) {}

    BlockBuffers& start() noexcept { return m_start; }
    BlockBuffers& end() noexcept { return m_end; }

    // out holds frames at range positions position .. position + count - 1.
    void Apply(float* const* out, unsigned channels, std::uint64_t position, unsigned count,
               std::uint64_t rangeLength, bool fadeIn, bool fadeOut) {
        // No fade was asked for, or the path does its own; this also keeps the divisions by
        // m_frames below away from zero.
        if (m_frames == 0) {
            return;
        }
        const double pi = std::numbers::pi;
        // Cannot wrap, because the caller limits the fade to half the range length. The same limit
        // keeps the two fades from overlapping.
        const std::uint64_t fadeOutFrom = rangeLength - m_frames;
        for (unsigned i = 0; i < count; ++i) {
            const std::uint64_t p = position + i;
            if (fadeIn && p < m_frames) {
                // The half-frame offset makes the curve symmetric. With 4 fade frames the dry
                // weight starts at about 0.96 and falls to about 0.04, so neither end repeats a
                // pure dry or pure processed frame.
                const float dryWeight = float(0.5 + 0.5 * std::cos((double(p) + 0.5) * pi / m_frames));
                for (unsigned c = 0; c < channels; ++c) {
                    out[c][i] += (m_start[c][p] - out[c][i]) * dryWeight;
                }
            }
            if (fadeOut && p >= fadeOutFrom) {
                const std::uint64_t j = p - fadeOutFrom;
                // The mirror image of the fade-in: with 4 frames the dry weight climbs from about
                // 0.04 to about 0.96 at the last frame of the range.
                const float dryWeight = float(0.5 - 0.5 * std::cos((double(j) + 0.5) * pi / m_frames));
                for (unsigned c = 0; c < channels; ++c) {
                    out[c][i] += (m_end[c][j] - out[c][i]) * dryWeight;
                }
            }
        }
    }

private:
    unsigned m_frames;
    BlockBuffers m_start;
    BlockBuffers m_end;
};

// A block longer than the cache's window (a long filter-bank hop) is read in
// window-sized parts.
bool ReadBlock(ReadaheadCache& cache, std::uint64_t position, unsigned frames, BlockBuffers& block) {
    // With frames at 0, as in the blocks that flush the latency, the loop is skipped and the call
    // succeeds without touching the cache.
    for (unsigned done = 0; done < frames;) {
        const auto part = unsigned(std::min<std::uint64_t>(frames - done, ReadaheadCache::kWindowFrames));
        if (!cache.Read(position + done, part, block.at(done))) {
            return false;
        }
        done += part;
    }
    return true;
}

} // namespace

// The element is held by reference and has to outlive the processor.
RegionProcessor::RegionProcessor(RegionProcessingHooks& element)
    : m_element(element) {}

RegionProcessor::FrameRange RegionProcessor::GetRegionFrameRange(const Region& piece,
                                                                 std::uint64_t sourceLength) {
    return piece.fadedFrameRange(double(m_element.GetSampleRate()), sourceLength);
}

// Gives one range per piece, in the order ProcessRegionImpl renders them. A piece with nothing
// left inside the source still has an entry, with its last frame below its first.
std::vector<RegionProcessor::FrameRange> RegionProcessor::GetRegionPieces(const Region& region,
                                                                          std::uint64_t sourceLength) {
    std::vector<FrameRange> ranges;
    for (const auto& piece : Region::splitByTime(region, double(m_element.GetRegionPadding()))) {
        ranges.push_back(GetRegionFrameRange(*piece, sourceLength));
    }
    return ranges;
}

// Picks the cheapest blend that can follow the shape. Several polygons joined into one piece fail
// the rectangle test and go to the spectral path, even if each of them is a rectangle.
RegionProcessor::FrequencyMode RegionProcessor::GetFrequencyMode(const Region& piece) {
    if (!piece.isRectangle()) {
        return FrequencyMode::Spectral;
    }
    if (!piece.isFullBandRectangle(double(m_element.GetSampleRate()))) {
        return FrequencyMode::Band;
    }
    return FrequencyMode::FullBand;
}

// An invalid selection counts as success with nothing done, while a null or empty region is a
// failure. Pieces are rendered in time order and the first one to fail ends the work; output
// already written for earlier pieces stays.
bool RegionProcessor::ProcessRegionImpl(RegionProcessingContext& context) {
    std::uint64_t selection = 0;
    bool selectionValid = false;
    context.GetSelection(&selection, &selectionValid);
    if (!selectionValid) {
        return true;
    }
    const std::shared_ptr<Region> region = context.GetRegion();
    if (!region || !region->hasPolygons()) {
        return false;
    }
    const std::vector<std::shared_ptr<Region>> pieces =
        Region::splitByTime(*region, double(m_element.GetRegionPadding()));
    const std::uint64_t sourceLength = context.GetSourceLength();
    const std::size_t count = pieces.size();
    // Running totals: cumulative[i] is the number of frames in the pieces before piece i, and the
    // last entry is the sum over all of them.
    std::vector<double> cumulative(count + 1, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        cumulative[i + 1] =
            cumulative[i] + double(rangeLength(GetRegionFrameRange(*pieces[i], sourceLength)));
    }
    // Each piece also has to flush the element's latency, so that is counted once per piece. For
    // pieces of 1000 and 3000 frames and a latency of 500 the total is 5000, and the shares are 0
    // to 0.3 and 0.3 to 1.
    const double latency = double(m_element.GetLatency());
    const double total = cumulative[count] + latency * double(count);

    for (std::size_t i = 0; i < count; ++i) {
        // Clears what the previous piece left in the element, so its tail does not sound in this
        // one. The element decides whether that takes a full reset or just empty buffers.
        if (i > 0) {
            if (m_element.ResetsBetweenRegions()) {
                m_element.Reset();
            } else {
                m_element.ClearBuffers();
            }
        }
        ProgressShare share;
        if (total > 0.0) {
            share = {(cumulative[i] + latency * double(i)) / total,
                     (cumulative[i + 1] + latency * double(i + 1)) / total};
        } else {
            // Nothing to render anywhere: the pieces share the bar evenly.
            share = {double(i) / double(count), double(i + 1) / double(count)};
        }
        const String label = count == 1 ? String("")
                                        : String(" (region %1/%2)")
                                              .arg(static_cast<unsigned long long>(i + 1))
                                              .arg(static_cast<unsigned long long>(count));
        if (!ProcessRegionPiece(context, *pieces[i], share, label)) {
            return false;
        }
    }
    return true;
}

// Renders one piece in a fixed order: choose the mode and range, build the path (which may change
// the block size), read the dry edges, then run the blocks. The buffers and the block count depend
// on the final block size, so they come after the path.
bool RegionProcessor::ProcessRegionPiece(RegionProcessingContext& context, const Region& piece,
                                         ProgressShare progress, const String& label) {
    const float sampleRate = m_element.GetSampleRate();
    const unsigned channels = m_element.GetChannelCount();
    const std::uint64_t sourceLength = context.GetSourceLength();
    const std::uint64_t pieceFrames = rangeLength(piece.sampleRange());

    const bool writes = m_element.WritesOutput();
    // An element that writes no output has nothing to blend, so it takes the plain path and skips
    // the crossover or filter-bank set-up.
    const FrequencyMode mode = writes ? GetFrequencyMode(piece) : FrequencyMode::FullBand;
    unsigned blockSize = m_element.GetHostBlockSize();
    if (blockSize == 0) {
        blockSize = unsigned(ElementHost::kDefaultMaxBlockSize);
    }
    std::uint64_t fadeFrames = 0;
    if (writes) {
        // A fade of 10 ms at 48000 Hz is 480 frames, cut to half the piece's own length. The 1e18
        // limit keeps the conversion to an integer in range for huge fade times.
        const double fade = std::round(double(piece.fadeMs()) * 0.001 * double(sampleRate));
        fadeFrames = fade > 0.0 ? std::min(pieceFrames / 2, std::uint64_t(std::min(fade, 1e18))) : 0;
    }
    const unsigned elementLatency = m_element.GetLatency();

    FrameRange range;
    if (writes) {
        range = GetRegionFrameRange(piece, sourceLength);
    } else {
        // Frames past the source cannot be read, so the range stops at its end.
        const FrameRange samples = piece.sampleRange();
        // An empty source is handled apart because sourceLength - 1 would wrap. A selection
        // starting past the end gets a last frame below its first and so counts as empty too.
        range = sourceLength == 0 ? FrameRange{1, 0}
                                  : FrameRange{samples.first, std::min(samples.second, sourceLength - 1)};
    }
    const std::uint64_t length = rangeLength(range);

    std::unique_ptr<FrequencyPath> path;
    SpectralPath* spectral = nullptr;
    // With an empty range no block will run, so the costly filter design is skipped and the plain
    // path stands in.
    if (mode != FrequencyMode::FullBand && length > 0) {
        context.SetStatus("Initializing crossover");
        const float resolution = piece.resolution(double(sampleRate));
        if (mode == FrequencyMode::Spectral) {
            auto made = std::make_unique<SpectralPath>(channels, sampleRate, blockSize, resolution);
            if (!made->designed()) {
                return false;
            }
            // Each Run of the spectral path handles exactly one hop, so the hop replaces the
            // host's block size from here on. The raw pointer stays valid after the move, since
            // path then owns the same object.
            blockSize = made->hop();
            spectral = made.get();
            path = std::move(made);
        } else {
            path = std::make_unique<BandPath>(channels, sampleRate, blockSize, elementLatency,
                                              piece.frequencyRange(), resolution);
        }
    }
    if (!path) {
        path = std::make_unique<FullBandPath>(channels, blockSize);
    }
    // The fades can be no longer than half of what is left of the range after
    // cutting it to the source.
    const auto edgeFrames = unsigned(std::min<std::uint64_t>(fadeFrames, length / 2));
    if (spectral) {
        const auto smoothingFade =
            unsigned(std::min<std::uint64_t>(fadeFrames, std::numeric_limits<unsigned>::max()));
        spectral->Prepare(piece.polyRegion(), sampleRate, elementLatency, range.first, smoothingFade);
    }

    // The spectral mask already fades over time along the outline, so fading its output again at
    // the range ends would apply the fade twice.
    const bool timeFades = writes && mode != FrequencyMode::Spectral && edgeFrames > 0;
    EdgeFades fades(channels, timeFades ? edgeFrames : 0);
    if (timeFades) {
        // For a range of 100 to 199 and 10 edge frames this reads 100 to 109 and 190 to 199. It
        // happens before any output of this piece is written.
        if (!context.ReadSource(range.first, edgeFrames, fades.start().pointers()) ||
            !context.ReadSource(range.second + 1 - edgeFrames, edgeFrames, fades.end().pointers())) {
            return false;
        }
    }
    // A range that begins at the source's first frame or ends at its last has no untouched audio
    // next to it on that side, so there is no join to smooth there.
    const bool fadeIn = timeFades && range.first > 0;
    const bool fadeOut = timeFades && range.second + 1 < sourceLength;

    // The total delay: the path's output at frame skip belongs to the first frame of the range.
    // The block count is rounded up to cover length + skip; 1000 frames with a skip of 300 and
    // blocks of 512 need 3 blocks.
    const std::uint64_t skip = std::uint64_t(path->latency()) + elementLatency;
    const std::uint64_t blocks = length == 0 ? 0 : (length + skip + blockSize - 1) / blockSize;

    context.SetStatus(String("Running ") + m_element.GetRunningName() + label);

    ReadaheadCache cache(context, channels);
    BlockBuffers dry(channels, blockSize);
    BlockBuffers processed(channels, blockSize);
    BlockBuffers out(channels, blockSize);
    bool cancelled = false;
    bool failed = false;
    for (std::uint64_t b = 0; b < blocks; ++b) {
        context.SetProgress(progress.first + double(b) / double(blocks) * (progress.second - progress.first));
        if (context.IsCancelled()) {
            cancelled = true;
            break;
        }
        const std::uint64_t done = b * blockSize;
        // The number of real source frames in this block. It is 0 once the range is used up, and
        // the remaining blocks push silence through to bring out the delayed audio.
        const unsigned frames =
            done < length ? unsigned(std::min<std::uint64_t>(blockSize, length - done)) : 0;
        if (!ReadBlock(cache, range.first + done, frames, dry)) {
            failed = true;
            break;
        }
        // The element works in place, so it gets a copy and the dry block stays intact for the
        // path.
        for (unsigned c = 0; c < channels; ++c) {
            std::fill(dry[c] + frames, dry[c] + blockSize, 0.0f);
            std::copy_n(dry[c], blockSize, processed[c]);
        }

        // True for a single block, the one holding the last source frame. With 1000 frames and
        // blocks of 512 that is block 1, and its end marker is 488.
        const bool reachesEnd = done < length && done + blockSize >= length;
        const checked_value<std::uint32_t> startMarker{0, b == 0};
        const checked_value<std::uint32_t> endMarker{frames, reachesEnd};
        unsigned toProcess = blockSize;
        if (!m_element.WantsFullBlocks(endMarker, 0)) {
            // Cannot wrap, as each block starts before length + skip. In the 1000-frame example
            // the last block starts at 1024 and needs 276 more frames, so the element is asked for
            // 276 instead of 512.
            const std::uint64_t stillToProduce = length + skip - done;
            toProcess = std::max(frames, unsigned(std::min<std::uint64_t>(blockSize, stillToProduce)));
        }
        // Markers and transport have to be set before Process, which reads them for this call.
        m_element.SetRegionMarkers(startMarker, endMarker);
        m_element.SetRegionTransport(range.first + done);

        if (context.WantsSourceViews()) {
            const MultichannelBufferView<float> block(channels, frames, dry.pointers());
            const MultichannelBufferView<float> view =
                context.GetSourceView(block, range.first + done, frames);
            m_element.OnSourceView(view);
        }

        m_element.Process(toProcess, processed.pointers());
        // Runs for each block, even when its output will be dropped, because the path's delay
        // lines and mask smoothing have to move on with the audio.
        path->Run(b, dry.pointers(), processed.pointers(), out.pointers());

        if (!writes) {
            continue;
        }
        // The block's output is the path's frames done .. done + blockSize - 1;
        // the first skip frames of the path precede the range.
        const std::uint64_t blockEnd = done + blockSize;
        // The whole block lies within the delay, so it holds no frame of the range yet.
        if (blockEnd <= skip) {
            continue;
        }
        // With 1000 frames, a skip of 300 and blocks of 512, block 0 writes positions 0 to 211
        // from offset 300, block 1 writes 212 to 723 and block 2 writes 724 to 999, which makes
        // 1000 frames in all.
        const std::uint64_t firstPosition = done > skip ? done - skip : 0;
        const std::uint64_t endPosition = std::min(blockEnd - skip, length);
        if (endPosition <= firstPosition) {
            continue;
        }
        const auto offset = unsigned(firstPosition + skip - done);
        const auto count = unsigned(endPosition - firstPosition);
        float* const* written = out.at(offset);
        // Fades work on positions within the range, while WriteOutput takes positions in the
        // source, hence range.first is added there.
        fades.Apply(written, channels, firstPosition, count, length, fadeIn, fadeOut);
        if (!context.WriteOutput(range.first + firstPosition, count, written)) {
            failed = true;
            break;
        }
    }
    // Clears the markers however the loop ended, so the last block's markers do not reach a later
    // Process call.
    m_element.SetRegionMarkers({}, {});
    if (failed) {
        return false;
    }
    context.SetProgress(progress.second);
    // A cancellation the loop saw counts even if the context no longer says so.
    return !cancelled && !context.IsCancelled();
}

} // namespace DSP
