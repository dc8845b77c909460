/*
 * Cuts audio into overlapping windowed frames, turns each into a spectrum, and builds audio again
 * from such spectra. Design settles the sizes, the FFT and the window pair, and Init the channel
 * count; they may come in either order, since each sizes the per-channel tails once the other's
 * values are there. Analyze and Synthesize share the FFT and one scratch frame, so they must not
 * run at the same time. Between calls Analyze keeps the last M - R input samples and Synthesize
 * the M - R output samples still being summed.
 */
#include "dsp/filters/OversampledFilterbank.h"

#include "dsp/filters/KaiserWindow.h"
#include "dsp/primitives/IntegerSizes.h"
#include "dsp/primitives/VectorPrimitives.h"
#include "platform/RealFFT.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace DSP {

namespace {

constexpr int kLargestSize = 1 << Platform::RealFFT::kMaxOrder;

// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 12 & 11 is 8.
bool isTransformSize(int n) noexcept {
    return n >= 2 && n <= kLargestSize && (n & (n - 1)) == 0;
}

// Kaiser-Bessel-derived window of even length m, computed in double.
void fillKaiserBesselDerived(float* window, int m, double alpha) {
    // Each weight is the root of a running sum of Kaiser values over their total. The values are
    // symmetric, so the squares of samples i and i + half add up to 1, and the same window can
    // serve analysis and synthesis. For m = 8, t takes -1, -0.5, 0, 0.5 and 1.
    const int half = m / 2;
    const double pi = std::numbers::pi;
    const auto value = [&](int i) {
        const double t = 4.0 * i / m - 1.0;
        return besselI0(pi * alpha * std::sqrt(std::max(0.0, 1.0 - t * t)));
    };
    std::vector<double> sums(static_cast<std::size_t>(half));
    double running = 0.0;
    for (int i = 0; i < half; ++i) {
        running += value(i);
        sums[static_cast<std::size_t>(i)] = running;
    }
    // The value at half enters the total but no running sum; without it the squares of the two
    // halves would not add up to 1.
    const double total = running + value(half);
    for (int i = 0; i < half; ++i) {
        const auto w = static_cast<float>(std::sqrt(sums[static_cast<std::size_t>(i)] / total));
        window[i] = w;
        window[m - 1 - i] = w;
    }
}

} // namespace

OversampledFilterbank::OversampledFilterbank() = default;

OversampledFilterbank::~OversampledFilterbank() = default;

void OversampledFilterbank::Init(int channels, int sampleRate, int) {
    m_channels = std::max(channels, 0);
    m_sampleRate = sampleRate;
    // With no design yet, or with M equal to R, nothing carries over between blocks and the tails
    // are not used.
    if (m_overlap != 0)
        ConfigureTails();
    Reset();
}

void OversampledFilterbank::ConfigureTails() {
    m_inputHistory.Configure(m_channels, m_overlap, 0, true);
    m_outputOverlap.Configure(m_channels, m_overlap, 0, true);
}

void OversampledFilterbank::Reset() {
    if (m_overlap <= 0)
        return;
    for (int c = 0; c < m_channels; ++c) {
        zeroFloats(count32(m_overlap), m_inputHistory.channelPointers()[c]);
        zeroFloats(count32(m_overlap), m_outputOverlap.channelPointers()[c]);
    }
}

int OversampledFilterbank::Design(int N, int R, float x, int M) {
    if (M == -1)
        M = N;
    // The transform is planned for exactly N: any other size would write past
    // the frame buffers, so such a design is refused.
    if (!isTransformSize(N) || M < 1 || M > N || R < 1 || R > M)
        return -1;
    // A plan of the right size is kept. A new one is made in a local first, so a failed create
    // leaves the old plan, sizes and windows in force.
    if (!m_fft || static_cast<int>(m_fft->size()) != N) {
        std::unique_ptr<Platform::RealFFT> made = Platform::RealFFT::create(orderOf(N));
        if (!made)
            return -1;
        m_fftWork = Platform::makeAlignedBytes(made->workBufferBytes());
        m_fft = std::move(made);
    }

    m_fftSize = N;
    m_hop = R;
    m_windowLength = M;
    m_overlap = M - R;
    m_work.resize(static_cast<std::size_t>(N));
    m_analysisWindow.resize(static_cast<std::size_t>(M));
    m_synthesisWindow.resize(static_cast<std::size_t>(M));
    if (m_channels != 0)
        ConfigureTails();

    float* analysis = m_analysisWindow.data();
    float* synthesis = m_synthesisWindow.data();
    const float pi = std::numbers::pi_v<float>;
    const float length = static_cast<float>(M);
    const float hopScale = static_cast<float>(R) / (length * 0.5f);
    zeroFloats(count32(M), analysis);
    if (x >= 0.0f) {
        fillKaiserBesselDerived(analysis, M, x);
        copyFloats(count32(M), analysis, synthesis);
    } else if (x == -1.0f) {
        for (int i = 0; i < M; ++i) {
            // Sampling at i + 0.5 makes the window symmetric and keeps its ends above zero: M = 4
            // gives about 0.146, 0.854, 0.854, 0.146.
            const float t = static_cast<float>(i) + 0.5f;
            analysis[i] = 0.5f - 0.5f * std::cos(2.0f * pi * t / length);
        }
        copyFloats(count32(M), analysis, synthesis);
    } else if (x == -2.0f) {
        for (int i = 0; i < M; ++i) {
            const float t = static_cast<float>(i) + 0.5f;
            analysis[i] =
                0.42f - 0.5f * std::cos(2.0f * pi * t / length) + 0.08f * std::cos(4.0f * pi * t / length);
        }
        copyFloats(count32(M), analysis, synthesis);
    } else {
        for (int i = 0; i < M; ++i) {
            const float t = static_cast<float>(i) + 0.5f;
            const float g = (t - (length - 1.0f) * 0.5f) * 4.0f * pi / length;
            // A sample can land exactly on g = 0, for example i = 3 at M = 8, where the quotient
            // would be 0 / 0.
            const float sinc = g == 0.0f ? 1.0f : std::sin(g) / g;
            analysis[i] = (0.5f - 0.5f * std::cos(2.0f * pi * t / length)) * sinc;
        }
        fillFloats(count32(M), synthesis, 1.0f);
        applyKaiserWindow(synthesis, M, 14.0, Mean);
        // This factor is part of the sum taken below, so the analysis scale divides it out of the
        // pair's product; it only shifts level between the two windows.
        for (int i = 0; i < M; ++i)
            synthesis[i] *= hopScale;
    }

    float sum = 0.0f;
    for (int i = 0; i < M; ++i)
        sum += analysis[i] * synthesis[i];
    // After both scalings the products of the pair sum to (M / 2) * hopScale = R, an average
    // weight of 1 per output sample once frames R apart are added. For M = 8 and R = 2 the sum
    // becomes 4 here and 2 after hopScale.
    const float analysisScale = (length * 0.5f) / sum;
    for (int i = 0; i < M; ++i) {
        analysis[i] *= analysisScale;
        synthesis[i] *= hopScale;
    }

    m_latency = M - R;
    return m_latency;
}

int OversampledFilterbank::DesignForResolution(float t, int hopDivisor, float x, int M) {
    if (hopDivisor < 1)
        return -1;
    // At 48000 Hz, t = 0.02 asks for 672 samples and gets 1024; a hopDivisor of 8 then makes the
    // hop 128. A divisor above the size makes the hop 0, which Design refuses.
    const float target = static_cast<float>(m_sampleRate) * (t * 0.7f);
    int size = 8;
    while (static_cast<float>(size) < target && size < kLargestSize)
        size *= 2;
    return Design(size, size / hopDivisor, x, M);
}

void OversampledFilterbank::Analyze(const float* const* in, int count, float* const* spectra, int inOffset,
                                    int specOffset) noexcept {
    if (count <= 0 || !m_fft)
        return;
    const int n = m_fftSize;
    const int m = m_windowLength;
    const int r = m_hop;
    const int overlap = m_overlap;
    const int frames = count / r;
    float* work = m_work.data();
    const float* window = m_analysisWindow.data();
    for (int c = 0; c < m_channels; ++c) {
        const float* input = in[c] + inOffset;
        float* history = overlap > 0 ? m_inputHistory.channelPointers()[c] : nullptr;
        for (int j = 0; j < frames; ++j) {
            // Frame j ends with input sample (j + 1) * r - 1, so early frames begin in the
            // history. With m = 8 and r = 2, frame 0 starts at -6 and takes six samples from the
            // history and two from the input; from frame 3 on the input alone serves.
            const int start = (j + 1) * r - m;
            const int fromHistory = std::max(-start, 0);
            if (fromHistory > 0)
                multiply(count32(fromHistory), history + overlap - fromHistory, window, work);
            if (fromHistory < m)
                multiply(count32(m - fromHistory), input + start + fromHistory, window + fromHistory,
                         work + fromHistory);
            // The scratch frame is shared by all channels and by Synthesize, so the padding has to
            // be cleared for each frame.
            zeroFloats(count32(n - m), work + m);
            m_fft->forward(work, spectra[c] + specOffset + static_cast<std::ptrdiff_t>(j) * (n + 2),
                           m_fftWork.get());
        }
        if (overlap > 0) {
            // With an overlap of 6 and a count of 2, four old samples move down and two new ones
            // follow; a count of 6 or more replaces the whole history.
            const int keep = std::max(overlap - count, 0);
            if (keep > 0)
                moveFloats(count32(keep), history + count, history);
            copyFloats(count32(overlap - keep), input + count - (overlap - keep), history + keep);
        }
    }
}

void OversampledFilterbank::Synthesize(float* const* out, int count, const float* const* spectra,
                                       int outOffset, int specOffset) noexcept {
    if (count <= 0 || !m_fft)
        return;
    const int n = m_fftSize;
    const int m = m_windowLength;
    const int r = m_hop;
    const int overlap = m_overlap;
    const int frames = count / r;
    float* work = m_work.data();
    const float* window = m_synthesisWindow.data();
    for (int c = 0; c < m_channels; ++c) {
        float* output = out[c] + outOffset;
        float* pending = overlap > 0 ? m_outputOverlap.channelPointers()[c] : nullptr;
        // What earlier frames left for this block goes out first, then the tail moves down and its
        // freed end is cleared, because the frames below add to both buffers.
        const int carried = std::min(overlap, count);
        copyFloats(count32(carried), pending, output);
        zeroFloats(count32(count - carried), output + carried);
        if (count < overlap)
            moveFloats(count32(overlap - count), pending + count, pending);
        zeroFloats(count32(carried), pending + overlap - carried);
        for (int j = 0; j < frames; ++j) {
            m_fft->inverse(spectra[c] + specOffset + static_cast<std::ptrdiff_t>(j) * (n + 2), work,
                           m_fftWork.get());
            // The part of a frame beyond the block goes to the start of the tail, where the next
            // call begins. With m = 8, r = 2 and count = 4, frame 1 adds two samples to the output
            // and six to the tail, which is all the tail holds.
            const int inBlock = std::min(m, count - j * r);
            addProduct(count32(inBlock), work, window, output + j * r);
            addProduct(count32(m - inBlock), work + inBlock, window + inBlock, pending);
        }
    }
}

} // namespace DSP
