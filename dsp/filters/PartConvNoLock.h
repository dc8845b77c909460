#pragma once

#include "dsp/primitives/AlignedFloatArray.h"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace Platform {
class RealFFT;
}
namespace Util {
class FFTPool;
}

namespace DSP {

class ProcessingFFTPool;
class ProcessingMemoryPool;

// Zero-latency FIR convolution of C channels with R impulse responses over
// non-uniform partitions: a first partition of 2^minOrder samples convolved
// with every chunk of input as it arrives, then partitions of 2^minOrder,
// 2^(minOrder+1), ... up to 2^maxOrder, each computed once a block of its own
// size has come in, and the partitions of 2^maxOrder run as a frequency-domain
// delay line. Every output sample is complete when it is written, whatever the
// caller's block length. A new engine holds a unit impulse, so it passes its
// input through unchanged.
//
// FFTs come from the host's FFT pool when one is given (and asked for), else
// from a pool of the engine's own; scratch comes from the host's memory pool
// when one is given, else from buffers of its own. Every transform is prepared
// by the constructor, so processing only reads the pools.
//
// Threads: one thread at a time; the owner serialises Process and Reset with
// SetImpulseResponses. Process and Reset neither allocate nor lock (they may
// run on the audio thread); the constructor and SetImpulseResponses allocate.
class PartConvNoLock {
public:
    // minOrder and maxOrder are limited to 0 .. 26 with maxOrder >= minOrder.
    // lengthHint sizes the storage for responses of that length up front.
    PartConvNoLock(int lengthHint, int channels, int responses, int minOrder, int maxOrder,
                   ProcessingMemoryPool* memory = nullptr, ProcessingFFTPool* fft = nullptr,
                   bool useHostFFT = false);
    ~PartConvNoLock();
    PartConvNoLock(const PartConvNoLock&) = delete;
    PartConvNoLock& operator=(const PartConvNoLock&) = delete;

    // Loads R responses of length samples each. A new length rebuilds the
    // partitions and clears the running state; the same length clears it unless
    // keepState is set, so a response can change while audio runs through. A
    // length below 1 is ignored.
    void SetImpulseResponses(int length, const float* const* responses, bool keepState,
                             bool useHostPools = false);

    // n samples of every channel; outputs[response][channel]. With accumulate
    // the result is added to the outputs, otherwise it replaces them. An
    // output may be the input buffer of its channel when R is 1.
    void Process(int n, const float* const* inputs, float* const* const* outputs,
                 bool accumulate = false) noexcept;

    void Reset() noexcept;

    int channels() const noexcept { return m_channels; }
    int responses() const noexcept { return m_responses; }
    int minOrder() const noexcept { return m_minOrder; }
    int maxOrder() const noexcept { return m_maxOrder; }
    int length() const noexcept { return m_length; }
    // The partition sizes in use, first partition first.
    const std::vector<int>& partitionSizes() const noexcept { return m_partitionSizes; }
    // How many partitions run in the frequency-domain delay line.
    int delayLinePartitions() const noexcept { return m_delayLineSlots; }

private:
    static constexpr std::size_t kOrderSlots = 28;
    using Transforms = std::array<const Platform::RealFFT*, kOrderSlots>;

    void BuildPartitions(int length);
    void SizeStorage();
    bool FetchTransforms(Transforms& transforms, void*& work, bool useHost) noexcept;
    float* Accumulator(int channel, int response) noexcept;
    float* ResponseSpectrum(int response, std::size_t partition) noexcept;
    float* DelayLineSlot(int channel, int slot) noexcept;
    float* DelayLineAccumulator(int channel, int response) noexcept;
    void RunLevels(float* a, float* s, const Transforms& transforms, void* work) noexcept;

    ProcessingMemoryPool* m_memory;
    ProcessingFFTPool* m_fft;
    bool m_useHostFFT;
    std::shared_ptr<Util::FFTPool> m_localPool;
    std::vector<int> m_fftSizes;

    int m_length = 0;
    int m_channels;
    int m_responses;
    int m_minOrder;
    int m_maxOrder;
    std::vector<int> m_partitionSizes;
    int m_firstSize;
    int m_maxSize;

    AlignedFloatArray m_scratchA;
    AlignedFloatArray m_scratchS;
    AlignedFloatArray m_rings;
    int m_ringSize = 0;
    AlignedFloatArray m_accumulators;
    std::vector<int> m_levelSizes;
    std::vector<int> m_levelReadPositions;
    int m_writePosition = 0;

    AlignedFloatArray m_responseSpectra;
    std::vector<std::size_t> m_spectrumOffsets;
    std::size_t m_spectrumFloatsPerResponse = 0;

    AlignedFloatArray m_delayLineSpectra;
    AlignedFloatArray m_delayLineAccumulators;
    int m_delayLineSlots = 0;
    int m_readPosition = 0;
    int m_slotIndex = 0;
    int m_progress = 0;
};

} // namespace DSP
