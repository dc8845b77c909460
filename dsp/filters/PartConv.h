#pragma once

#include "dsp/primitives/AlignedFloatArray.h"
#include "dsp/primitives/AudioProcessor.h"
#include "dsp/primitives/DataTail.h"
#include "platform/AlignedMemory.h"

#include <memory>
#include <vector>

namespace Platform {
class RealFFT;
}

namespace DSP {

// Zero-latency multi-channel FIR convolution as an AudioProcessor. The first
// part of the impulse response (the head) is convolved at the caller's block
// size B, either as one partition or as a frequency-domain delay line of
// B-sample partitions; the rest goes to a nested PartConv with blocks of 2B,
// which nests again while the response is long enough, up to blocks of 8192
// on four blocks. Each nested stage's output waits in a delay line until it
// is due, so every output sample depends only on the input up to the same
// instant. The top stage spreads the heavy work of the last stage (its
// multiply-accumulate, input transform and output transform) over its own
// blocks, so the cost per block stays bounded.
//
// Channel c uses response min(c, R - 1). Init (the preparation with channels,
// rate and block size) keeps the history when nothing changes and otherwise
// rebuilds and clears it; SetImpulseResponses with the same length and count
// keeps it, so responses can change while audio runs through.
//
// Threads: one thread at a time. Init, SetImpulseResponses and
// SetSpectrumCache allocate and belong to the thread that sets processing up.
// Process and Reset run on the processing thread; Process allocates only when
// the block size changes (a block of another size than B re-prepares a stage
// that nests or runs a delay line, which also clears its history).
class PartConv : public AudioProcessor {
public:
    PartConv();
    ~PartConv() override;

    void Init(int channels, int sampleRate, int blockSize) override;
    // outputs null: the result replaces the input.
    void Process(float* const* inputs, int n, float* const* outputs) override;
    void Reset() override;

    // count responses of length samples; a length or count below 1 is ignored.
    void SetImpulseResponses(const float* const* responses, int length, int count);

    // With the cache enabled, a single-partition stage keeps the input spectra
    // of the current block, for other convolvers of the same input to read.
    void SetSpectrumCache(int enabled);
    // A convolver of the same input, processed before this one in every
    // block, whose cached input spectra this one reads instead of transforming
    // its own input; null to transform again. Used only while both run as a
    // single partition of the same length with the cache enabled on the source.
    void SetSpectrumSource(PartConv* source) noexcept { m_spectrumSource = source; }

    int length() const noexcept { return m_length; }
    int headLength() const noexcept { return m_headLength; }
    int headBlocks() const noexcept { return m_headBlocks; }
    int partitions() const noexcept { return m_partitions; }
    int fftSize() const noexcept { return m_fftSize; }
    bool delayLineMode() const noexcept { return m_delayLineMode; }
    // The nested stage, null when this stage convolves the whole response.
    const PartConv* nested() const noexcept { return m_hasNested ? m_nested.get() : nullptr; }

private:
    void ReleaseBuffers();
    void Configure();
    void ComputeResponseSpectra();
    void HandResponsesToNested();
    void WalkChain();
    void RunScheduler();
    void Step(float* const* input, int n, float* const* outputs, int target);
    void ProcessDelayLineHead(float* const* inputs, int n, float* const* outputs) noexcept;
    void ProcessSinglePartitionHead(float* const* inputs, int n, float* const* outputs);
    void OverlapAdd(float* overlap, const float* time, float* output, int n) noexcept;
    bool SourceSpectraUsable(int segments) const noexcept;

    float* Slot(int channel, int index) noexcept;
    float* ResponseSpectrum(int response, int partition) noexcept;
    float* Overlap(int channel) noexcept;
    int ResponseOf(int channel) const noexcept {
        return channel < m_responseCount ? channel : m_responseCount - 1;
    }
    int Bins() const noexcept { return m_fftSize / 2 + 1; }
    // Floats each stored spectrum takes: its N + 2 rounded up to whole cache
    // lines, so that every spectrum in a row of them starts aligned and the
    // transforms run their vector code on it.
    int SpectrumFloats() const noexcept { return (m_fftSize + 2 + 15) / 16 * 16; }

    std::vector<AlignedFloatArray> m_impulseResponses;
    std::vector<const float*> m_responsePointers;
    int m_headLength = 1;
    int m_responseCount = 1;
    int m_partitions = 0;
    int m_partitionLength = 0;
    int m_writeIndex = 0;
    int m_fftSize = 0;
    int m_overlapLength = 0;
    bool m_delayLineMode = true;
    bool m_hasNested = false;
    std::unique_ptr<PartConv> m_nested;
    int m_length = 1;
    int m_headBlocks = 2;
    int m_nestingLimit = 8192;
    bool m_configured = false;

    DataTail m_inputAccumulator;
    DataTail m_nestedOutput;

    std::unique_ptr<Platform::RealFFT> m_fft;
    Platform::AlignedBytes m_fftWork;
    AlignedFloatArray m_time;
    AlignedFloatArray m_spectrum;
    AlignedFloatArray m_delayLine;
    AlignedFloatArray m_responseSpectra;
    AlignedFloatArray m_overlap;

    int m_spectrumCacheEnabled = 0;
    DataTail m_spectrumCache;
    PartConv* m_spectrumSource = nullptr;

    bool m_scheduler = true;
    bool m_skipFirst = true;
    int m_lastPartitions = 0;
    int m_blockRatio = 0;
    int m_blockCounter = 0;
    PartConv* m_lastStage = nullptr;
    int m_lastParentHeadBlocks = 2;

    int m_stepProgress = 1;
    std::vector<float*> m_stepOutputs;
    AlignedFloatArray m_stepInputs;
    AlignedFloatArray m_stepAccumulators;
};

} // namespace DSP
