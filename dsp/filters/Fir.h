#pragma once

#include "platform/AlignedMemory.h"

#include <map>
#include <memory>
#include <vector>

namespace Platform {
class RealFFT;
}

namespace DSP {

class ProcessingFFTPool;
class ProcessingMemoryPool;

// Designs windowed FIR filters from a sampled frequency response by an inverse
// real FFT. It keeps the transforms it needs by FFT size, made ahead by
// PrepareSize, so repeated designs make none; with the host's pools given it
// takes its transforms and scratch from them instead and keeps nothing.
// Sizes are powers of two from 2 up; other sizes are never prepared, and a
// design of a size that was not prepared writes nothing.
//
// Threads: one thread at a time; no locks. PrepareSize allocates; Design
// allocates only its two scratch arrays, and nothing when the host's memory
// pool serves them.
class Fir {
public:
    explicit Fir(const std::vector<unsigned>& realSizes, ProcessingMemoryPool* memory = nullptr,
                 ProcessingFFTPool* fft = nullptr);
    ~Fir();
    Fir(const Fir&) = delete;
    Fir& operator=(const Fir&) = delete;

    // Prepares the transforms of size and of twice that size.
    void PrepareSize(unsigned size);

    // magnitudes (and phases, when given) hold N/2 + 1 values for the bins
    // 0 .. N/2. With length > 0, writes length taps: odd lengths a symmetric
    // linear-phase filter centred on tap length / 2, even lengths the
    // circularly centred response as it comes; a length above N writes
    // nothing. With length 0, writes N taps: the symmetric filter of N - 1 taps
    // centred on (N - 1) / 2 and a last tap of 0. The taps are then multiplied
    // by a Kaiser window of shape windowParameter, without normalisation.
    void Design(const float* magnitudes, unsigned N, float windowParameter, float* out, const float* phases,
                unsigned length);

private:
    bool HasHost() const noexcept { return m_memory && m_fft; }
    void PrepareRealSize(unsigned size);

    ProcessingMemoryPool* m_memory;
    ProcessingFFTPool* m_fft;
    Platform::AlignedBytes m_realWork;
    std::size_t m_realWorkBytes = 0;
    std::map<unsigned, std::shared_ptr<const Platform::RealFFT>> m_realSpecs;
    unsigned m_largestRealSize = 0;
};

} // namespace DSP
