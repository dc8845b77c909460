/*
 * Turns a sampled frequency response into windowed FIR taps. PrepareSize makes the transforms
 * ahead of time, and Design looks one up, fills a spectrum, inverts it, centres the result in the
 * output and applies the window. When both pools are given, the transform, its work buffer and the
 * scratch come from them. Design doesn't prepare sizes itself: if the transform or scratch is
 * unavailable it returns with the output untouched.
 */
#include "dsp/filters/Fir.h"

#include "dsp/filters/KaiserWindow.h"
#include "dsp/host/ProcessingFFTPool.h"
#include "dsp/host/ProcessingMemoryPool.h"
#include "dsp/primitives/IntegerSizes.h"
#include "dsp/primitives/VectorPrimitives.h"
#include "platform/RealFFT.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace DSP {

namespace {

// Only exact powers of two: the transform of a larger size would write past
// the N floats the design's scratch holds.
bool isTransformSize(unsigned size) noexcept {
    return size >= 2 && (size & (size - 1)) == 0 && size <= (1u << Platform::RealFFT::kMaxOrder);
}

// Scratch for one design: from the host's memory pool, returned in reverse
// order, or from the heap.
class DesignScratch {
public:
    DesignScratch(ProcessingMemoryPool* memory, unsigned n)
        : m_memory(memory)
        , m_timeBytes(n * static_cast<unsigned>(sizeof(float)))
        , m_spectrumBytes((n + 2) * static_cast<unsigned>(sizeof(float))) {
        // The spectrum needs two floats more than the time signal: 1024 points have 513 complex
        // bins, or 1026 floats. The heap variant puts both in one block, split at n.
        if (m_memory) {
            m_time = static_cast<float*>(m_memory->AllocateMemory(m_timeBytes));
            m_spectrum = m_time ? static_cast<float*>(m_memory->AllocateMemory(m_spectrumBytes)) : nullptr;
        } else {
            m_heap.resize(2 * static_cast<std::size_t>(n) + 2);
            m_time = m_heap.data();
            m_spectrum = m_heap.data() + n;
        }
    }
    ~DesignScratch() {
        if (!m_memory)
            return;
        if (m_spectrum)
            m_memory->FreeMemory(m_spectrum, m_spectrumBytes);
        if (m_time)
            m_memory->FreeMemory(m_time, m_timeBytes);
    }
    // A copy would return the same pool memory twice.
    DesignScratch(const DesignScratch&) = delete;
    DesignScratch& operator=(const DesignScratch&) = delete;

    bool valid() const noexcept { return m_time && m_spectrum; }
    float* time() const noexcept { return m_time; }
    float* spectrum() const noexcept { return m_spectrum; }

private:
    ProcessingMemoryPool* m_memory;
    unsigned m_timeBytes;
    unsigned m_spectrumBytes;
    std::vector<float> m_heap;
    float* m_time = nullptr;
    float* m_spectrum = nullptr;
};

} // namespace

Fir::Fir(const std::vector<unsigned>& realSizes, ProcessingMemoryPool* memory, ProcessingFFTPool* fft)
    : m_memory(memory)
    , m_fft(fft) {
    for (unsigned size : realSizes)
        PrepareSize(size);
}

Fir::~Fir() = default;

void Fir::PrepareSize(unsigned size) {
    PrepareRealSize(size);
    // Keeps the doubling from overflowing for huge sizes. At the largest order itself,
    // PrepareRealSize turns the doubled size away.
    if (size <= (1u << Platform::RealFFT::kMaxOrder))
        PrepareRealSize(2 * size);
}

void Fir::PrepareRealSize(unsigned size) {
    if (!isTransformSize(size))
        return;
    m_largestRealSize = std::max(m_largestRealSize, size);
    const unsigned order = orderOf(size);
    if (HasHost()) {
        m_fft->PrepareFFTOrder(order, size);
        // Based on the largest size so far, so preparing a smaller one later doesn't lower the
        // request.
        m_memory->ReserveMemory(32 * m_largestRealSize + 99);
        return;
    }
    if (m_realSpecs.count(size) != 0)
        return;
    std::shared_ptr<const Platform::RealFFT> spec = Platform::RealFFT::create(order);
    if (!spec)
        return;
    // All transforms share one work buffer, grown to the largest need, so two designs must not run
    // at once.
    if (spec->workBufferBytes() > m_realWorkBytes) {
        m_realWork = Platform::makeAlignedBytes(spec->workBufferBytes());
        m_realWorkBytes = spec->workBufferBytes();
    }
    m_realSpecs.emplace(size, std::move(spec));
}

void Fir::Design(const float* magnitudes, unsigned N, float windowParameter, float* out, const float* phases,
                 unsigned length) {
    if (!isTransformSize(N) || length > N)
        return;
    const Platform::RealFFT* spec = nullptr;
    void* work = nullptr;
    if (HasHost()) {
        spec = m_fft->GetFFTSpec(orderOf(N));
        work = m_fft->GetFFTBuffer();
    } else {
        const auto found = m_realSpecs.find(N);
        if (found != m_realSpecs.end()) {
            spec = found->second.get();
            work = m_realWork.get();
        }
    }
    if (!spec || !work)
        return;

    DesignScratch scratch(HasHost() ? m_memory : nullptr, N);
    if (!scratch.valid())
        return;
    float* time = scratch.time();
    float* spectrum = scratch.spectrum();
    for (unsigned i = 0; i <= N / 2; ++i) {
        if (phases) {
            spectrum[2 * i] = magnitudes[i] * std::cos(phases[i]);
            spectrum[2 * i + 1] = magnitudes[i] * std::sin(phases[i]);
        } else {
            // With zero phase the spectrum is real, which makes the time signal symmetric around
            // time[0].
            spectrum[2 * i] = magnitudes[i];
            spectrum[2 * i + 1] = 0.0f;
        }
    }
    spec->inverse(spectrum, time, work);

    // The symmetric fold of an odd number of taps around time[0].
    const auto fold = [&](unsigned taps) {
        const unsigned half = taps / 2;
        out[half] = time[0];
        for (unsigned j = 1; j <= half; ++j) {
            // Negative times sit at the end of the buffer, so tap -j is time[N - j]. Averaging the
            // pair forces symmetry even when phases were given. For 5 taps, out[2] is time[0], and
            // out[1] and out[3] share the mean of time[1] and time[N - 1].
            const float value = (time[j] + time[N - j]) / 2;
            out[half - j] = value;
            out[half + j] = value;
        }
    };

    if (length > 0) {
        const unsigned half = length / 2;
        if (length % 2 == 1) {
            fold(length);
        } else {
            // Swaps the halves without averaging: N = 8 and length 4 give time[6], time[7],
            // time[0], time[1].
            copyFloats(half, time + N - half, out);
            copyFloats(half, time, out + half);
        }
        applyKaiserWindow(out, static_cast<int>(length), windowParameter, None);
    } else {
        // An odd count gives a true centre tap: N = 1024 folds 1023 taps around index 511 and
        // leaves out time[512].
        fold(N - 1);
        out[N - 1] = 0.0f;
        // The window spans N - 1 taps so that its peak falls on the centre tap.
        applyKaiserWindow(out, static_cast<int>(N - 1), windowParameter, None);
    }
}

} // namespace DSP
