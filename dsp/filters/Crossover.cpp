/*
 * Splits audio into bands with one FIR convolver for each band but the last, which is formed by
 * subtraction. Init sets the channel count and block limit, and Design then computes the taps,
 * loads the convolvers and sizes the delay line to match them. Process and ProcessBands cut a
 * block into pieces, append each to the delay line, point the shared pointer tables at the
 * outputs, call ProcessPiece and then advance the delay line. While the design doesn't fit the
 * current channel count, the input goes undelayed into the first band, so Design has to follow a
 * channel change.
 */
#include "dsp/filters/Crossover.h"

#include "dsp/filters/Fir.h"
#include "dsp/filters/PartConvNoLock.h"
#include "dsp/primitives/IntegerSizes.h"
#include "dsp/primitives/VectorPrimitives.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace DSP {

namespace {

constexpr int kLongestFilter = 1000000;
// Crossovers are raised to this floor so their logarithm stays finite; Design treats one at the
// floor as lying below every bin.
constexpr float kLowestFrequency = 0.001f;

bool isPowerOfTwo(int n) noexcept {
    // Clearing the lowest set bit leaves 0 only for a power of two: 1024 & 1023 is 0, but 1000 &
    // 999 is 992. 1 is refused because a transform needs at least 2 points.
    return n >= 2 && (n & (n - 1)) == 0;
}

// The target magnitude at m (natural log of the frequency) of a band that
// rises from A to B and falls from K to H.
float bandMagnitude(float m, float a, float b, float k, float h) noexcept {
    const float pi = std::numbers::pi_v<float>;
    // The plateau and the zero region are tested before the slopes, so an edge of no width (a == b
    // or k == h) is settled here and the divisions below don't see a zero.
    if (b <= m && m <= k)
        return 1.0f;
    if (m <= a || m >= h)
        return 0.0f;
    // Halfway up the edge, for instance m = 3 between a = 2 and b = 4, the cosine is 0 and the
    // result 0.5. A falling edge over the same range gives the complement, so two neighbouring
    // bands add up to 1.
    if (a <= m && m < b)
        return 0.5f - 0.5f * std::cos(pi * (m - a) / (b - a));
    return 0.5f + 0.5f * std::cos(pi * (m - k) / (h - k));
}

} // namespace

Crossover::Crossover()
    : m_bandFilters(1)
    , m_firDesigner(std::make_shared<Fir>(std::vector<unsigned>{1024})) {}

Crossover::~Crossover() = default;

void Crossover::Init(int channels, int sampleRate, int maxBlockSize) {
    channels = std::max(channels, 0);
    maxBlockSize = std::max(maxBlockSize, 0);
    AudioProcessor::Init(channels, sampleRate, maxBlockSize);
    m_inputCopy.Configure(channels, maxBlockSize, 0, true);
    // The tables depend on both channels and bands, so Init and Design each resize them and
    // processing only fills them in.
    m_outputPointers.resize(sizeOf(m_bandCount) * sizeOf(channels));
    m_bandPointerLists.resize(sizeOf(m_bandCount));
    m_sourcePointers.resize(sizeOf(channels));
}

void Crossover::Design(int bandCount, int firLength, const float* frequencies, float rate, float transition,
                       float beta, bool rebuild) {
    // Only power-of-two lengths can be designed; the centre tap is then
    // L/2 - 1 and the delay line matches it.
    if (firLength > kLongestFilter || !isPowerOfTwo(firLength) || (bandCount > 1 && !frequencies))
        return;
    const int bands = std::max(bandCount, 1);
    if (bands != m_bandCount) {
        m_bandCount = bands;
        m_bandFilters.resize(sizeOf(bands));
        m_outputPointers.resize(sizeOf(bands) * sizeOf(m_channels));
        m_bandPointerLists.resize(sizeOf(bands));
    }
    // A single band is a plain copy of the input, so it needs no filters and has no latency.
    if (bands <= 1) {
        m_latency = 0;
        return;
    }

    const int length = firLength;
    std::vector<float> f(sizeOf(bands - 1));
    for (int i = 0; i < bands - 1; ++i)
        f[sizeOf(i)] = std::max(frequencies[i], kLowestFrequency);
    // Share of the available room each edge takes: transition 0.25 gives 0.75, and 1 or more gives
    // 0, a vertical edge.
    const float width = 1.0f - std::min(1.0f, transition);
    const float nyquist = rate * 0.5f;
    const auto ln = [](float x) {
        return std::log(x);
    };

    // Block size as a rounded power of two: 512 gives 9, and 480 (log2 about 8.9) gives 9 too.
    const int order =
        m_maxBlockSize > 0 ? static_cast<int>(std::lround(std::log2(double(m_maxBlockSize)))) : 0;
    m_designedBlockSize = std::max(m_maxBlockSize, 1);

    std::vector<float> magnitudes(sizeOf(length / 2 + 1));
    std::vector<float> taps(sizeOf(length));
    // The designer writes nothing for a size it hasn't prepared, which would leave the taps at
    // zero.
    m_firDesigner->PrepareSize(static_cast<unsigned>(length));
    for (int u = 0; u <= bands - 2; ++u) {
        const std::size_t uu = sizeOf(u);
        // Rising edge around the previous crossover (none for band 0).
        const float c0 = u == 0 ? -10.0f : ln(f[uu - 1]);
        // For band 0 the left limit equals c0, so o becomes 0 and a = b = -10. That is where the
        // bin loop places DC, which therefore passes in full.
        const float leftLow = u == 0   ? -10.0f
                              : u == 1 ? ln(f[0] * 0.5f)
                                       : (ln(f[uu - 2]) + ln(f[uu - 1])) * 0.5f;
        const float rightLow = u == 0 ? ln(f[0] * 0.5f) : (ln(f[uu]) + ln(f[uu - 1])) * 0.5f;
        // The nearer limit sets the half width on both sides, which keeps the edge symmetric on
        // the log axis and clear of the next one. With crossovers at 100 and 400 Hz and width 1,
        // band 1 has limits of 50 and 200 Hz and rises between them.
        const float o = width * std::min(c0 - leftLow, rightLow - c0);
        float a = c0 - o;
        float b = c0 + o;

        // Falling edge around this band's crossover.
        const float c1 = ln(f[uu]);
        const float leftHigh = u == 0 ? ln(f[0] * 0.5f) : (ln(f[uu - 1]) + ln(f[uu])) * 0.5f;
        // The last designed band has no crossover above it, so Nyquist stands in as its neighbour.
        // For the other bands these limits equal those of the next band's rising edge, and the two
        // slopes stay complementary.
        const float g = u < bands - 2 ? f[uu + 1] : nyquist;
        const float rightHigh = (ln(g) + ln(f[uu])) * 0.5f;
        const float j = width * std::min(c1 - leftHigh, rightHigh - c1);
        float k = c1 - j;
        float h = c1 + j;

        // -20 lies below every bin position and ln(rate) above them all. A crossover at the floor
        // thus silences the band beneath it and opens the next from DC; one at or above Nyquist
        // lets its band run to the top and silences those after it.
        if (f[uu] <= kLowestFrequency)
            k = h = -20.0f;
        if (u > 0 && f[uu - 1] <= kLowestFrequency)
            a = b = -20.0f;
        if (f[uu] >= nyquist)
            k = h = ln(rate);
        if (u > 0 && f[uu - 1] >= nyquist)
            a = b = ln(rate);

        for (int bin = 0; bin <= length / 2; ++bin) {
            // DC has no logarithm and gets a fixed position. Bin 10 of 1024 at 48000 Hz is 468.75
            // Hz.
            const float m =
                bin == 0 ? -10.0f : ln(static_cast<float>(bin) * rate / static_cast<float>(length));
            magnitudes[sizeOf(bin)] = bandMagnitude(m, a, b, k, h);
        }
        std::fill(taps.begin(), taps.end(), 0.0f);
        m_firDesigner->Design(magnitudes.data(), static_cast<unsigned>(length), beta, taps.data(), nullptr,
                              0);

        BandFilter& band = m_bandFilters[uu];
        if (rebuild && band.convolver)
            band.convolver->Reset();
        const bool matches = band.convolver && band.convolver->channels() == m_channels &&
                             band.sampleRate == m_sampleRate && band.convolver->minOrder() == order;
        // Without channels no response is loaded below, so an existing convolver can stay whatever
        // its configuration.
        const bool keep = !rebuild && band.convolver && (m_channels == 0 || matches);
        if (!keep) {
            band.convolver = std::make_shared<PartConvNoLock>(length, m_channels, 1, order, order);
            band.sampleRate = m_sampleRate;
        }
        if (m_channels > 0) {
            const float* response = taps.data();
            band.convolver->SetImpulseResponses(length, &response, !rebuild, false);
        }
    }

    // Must equal the centre tap, or the subtraction in ProcessPiece would combine samples from
    // different times: for 1024 taps, 1023 / 2 = 511 and 1024 / 2 - 1 = 511.
    const int history = (length - 1) / 2;
    // A changed channel count needs new buffers too, or processing would run
    // past the delay line's channel list.
    if (m_delayLine.capacity() != m_designedBlockSize || m_delayLine.history() != history ||
        m_delayLine.channels() != m_channels) {
        m_delayLine.Configure(m_channels, m_designedBlockSize, history, true);
        m_delayLine.Reset(0.0f);
    }
    m_designedChannels = m_channels;
    m_latency = length / 2 - 1;
}

bool Crossover::Designed() const noexcept {
    if (m_bandCount < 2 || m_designedChannels != m_channels || m_delayLine.channels() != m_channels)
        return false;
    // The last band is skipped because it has no convolver.
    for (int b = 0; b < m_bandCount - 1; ++b) {
        const auto& convolver = m_bandFilters[sizeOf(b)].convolver;
        if (!convolver || convolver->channels() != m_channels)
            return false;
    }
    return true;
}

int Crossover::PieceSize() const noexcept {
    // The delay line holds one designed block; the input copy one maximum block.
    return std::max(1, std::min(m_designedBlockSize, std::max(m_maxBlockSize, 1)));
}

void Crossover::ProcessPiece(const float* const* source, float* const* const* bandOutputs,
                             int count) noexcept {
    const int bands = m_bandCount;
    // Expects the caller to have appended this piece to the delay line and not yet advanced it.
    // The source must not be band 0's output, as later bands still read it.
    for (int b = 0; b <= bands - 2; ++b)
        m_bandFilters[sizeOf(b)].convolver->Process(count, source, &bandOutputs[b], false);
    // The last band is whatever the others leave of the delayed input, summed
    // in band order from 0, so the bands add up to it to float rounding.
    for (int c = 0; c < m_channels; ++c) {
        float* last = bandOutputs[bands - 1][c];
        zeroFloats(count32(count), last);
        for (int b = 0; b <= bands - 2; ++b)
            addInPlace(count32(count), bandOutputs[b][c], last);
        const float* delayed = m_delayLine.channelPointers()[c];
        for (int k = 0; k < count; ++k)
            last[k] = delayed[k] - last[k];
    }
}

void Crossover::CopyIntoFirstBand(const float* const* in, float* const* firstBand, int count) noexcept {
    for (int c = 0; c < m_channels; ++c) {
        if (firstBand[c] != in[c])
            moveFloats(count32(count), in[c], firstBand[c]);
    }
}

void Crossover::Process(float* const* in, int count, float* const* out) {
    if (count <= 0)
        return;
    float* const* dst = out ? out : in;
    if (m_bandCount <= 1) {
        CopyIntoFirstBand(in, dst, count);
        return;
    }
    if (!Designed()) {
        // Not designed for this channel count: everything in the first band,
        // so the bands still add up to the input.
        CopyIntoFirstBand(in, dst, count);
        // The other bands follow the first in the same buffer, so one fill covers them: with 3
        // bands of 256 samples, 512 zeros from sample 256.
        for (int c = 0; c < m_channels; ++c)
            zeroFloats(count32((m_bandCount - 1) * count), dst[c] + count);
        return;
    }

    // Separate pointer arrays can still name the same buffers, and a single shared channel is
    // enough to need the copy.
    bool inPlace = dst == in;
    for (int c = 0; c < m_channels && !inPlace; ++c)
        inPlace = dst[c] == in[c];

    const int bands = m_bandCount;
    const int channels = m_channels;
    const int piece = PieceSize();
    for (int offset = 0; offset < count; offset += piece) {
        const int n = std::min(piece, count - offset);
        AudioProcessor::Process(in, n, out);
        for (int c = 0; c < channels; ++c)
            m_sourcePointers[sizeOf(c)] = in[c] + offset;
        const float* const* filterSource = m_sourcePointers.data();
        if (inPlace) {
            // Band 0 overwrites this piece of the input before the other bands
            // have read it.
            m_inputCopy.Append(m_sourcePointers.data(), n, 0);
            filterSource = m_inputCopy.channelPointers();
        }
        // Has to come before ProcessPiece, since in place band 0 overwrites these samples.
        m_delayLine.Append(m_sourcePointers.data(), n, 0);
        for (int b = 0; b < bands; ++b) {
            for (int c = 0; c < channels; ++c)
                m_outputPointers[sizeOf(b) * sizeOf(channels) + sizeOf(c)] =
                    dst[c] + static_cast<std::ptrdiff_t>(b) * count + offset;
            m_bandPointerLists[sizeOf(b)] = m_outputPointers.data() + sizeOf(b) * sizeOf(channels);
        }
        ProcessPiece(filterSource, m_bandPointerLists.data(), n);
        if (inPlace)
            m_inputCopy.Advance(n);
        m_delayLine.Advance(n);
    }
}

void Crossover::ProcessBands(const float* const* in, int count, DataTail* bandTails, int start) {
    if (count <= 0)
        return;
    if (m_bandCount < 2 || !Designed()) {
        CopyIntoFirstBand(in, bandTails[0].PointersAt(start), count);
        for (int b = 1; b < m_bandCount; ++b)
            for (int c = 0; c < m_channels; ++c)
                zeroFloats(count32(count), bandTails[b].channelPointers()[c] + start);
        return;
    }

    const int bands = m_bandCount;
    const int channels = m_channels;
    const int piece = PieceSize();
    // Unlike Process this makes no input copy, which is why the input must be separate from the
    // tails. The tails are written but not advanced.
    for (int offset = 0; offset < count; offset += piece) {
        const int n = std::min(piece, count - offset);
        AudioProcessor::Process(nullptr, n, nullptr);
        for (int c = 0; c < channels; ++c)
            m_sourcePointers[sizeOf(c)] = in[c] + offset;
        m_delayLine.Append(m_sourcePointers.data(), n, 0);
        for (int b = 0; b < bands; ++b) {
            float* const* tail = bandTails[b].channelPointers();
            for (int c = 0; c < channels; ++c)
                m_outputPointers[sizeOf(b) * sizeOf(channels) + sizeOf(c)] = tail[c] + start + offset;
            m_bandPointerLists[sizeOf(b)] = m_outputPointers.data() + sizeOf(b) * sizeOf(channels);
        }
        ProcessPiece(m_sourcePointers.data(), m_bandPointerLists.data(), n);
        m_delayLine.Advance(n);
    }
}

void Crossover::Reset() {
    // Filters and delay line are cleared together; old samples left in just one of them would show
    // up in the last band.
    for (auto& band : m_bandFilters)
        if (band.convolver)
            band.convolver->Reset();
    m_delayLine.Reset(0.0f);
}

} // namespace DSP
