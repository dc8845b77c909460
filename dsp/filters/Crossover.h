#pragma once

#include "dsp/primitives/AudioProcessor.h"
#include "dsp/primitives/DataTail.h"

#include <memory>
#include <vector>

namespace DSP {

class Fir;
class PartConvNoLock;

// Splits a multi-channel signal into N frequency bands that add up exactly to
// the input delayed by the filters' latency. Every band but the last comes
// from a linear-phase FIR band-pass, designed on a logarithmic frequency axis
// with raised-cosine transitions and run by a zero-latency partitioned
// convolver; the last band is the delayed input minus the sum of the others,
// so the bands always reconstruct the delayed input.
//
// Process writes the bands one after the other into each output channel
// buffer (band b at samples b * count ...), ProcessBands into one DataTail per
// band. Blocks longer than the size the bands were designed for are processed
// in pieces of that size.
//
// Threads: Init and Design allocate and belong to the thread that sets
// processing up, while no block is being processed; Process, ProcessBands and
// Reset run on the processing thread, without allocation or locks. The owner
// serialises them.
class Crossover : public AudioProcessor {
public:
    Crossover();
    ~Crossover() override;

    void Init(int channels, int sampleRate, int maxBlockSize) override;

    // bandCount bands split at bandCount - 1 frequencies (Hz, ascending),
    // filters of firLength taps (a power of two, at most 1,000,000; anything
    // else leaves the design unchanged) at the given rate, transition factor
    // (1 gives brick-wall targets on the logarithmic axis) and Kaiser shape
    // beta. With rebuild clear, band convolvers whose configuration still
    // matches are kept with their running state.
    void Design(int bandCount, int firLength, const float* frequencies, float rate, float transition,
                float beta, bool rebuild);

    // Each out[channel] holds bandCount * count samples; out null processes in
    // place (then each in[channel] holds bandCount * count samples).
    void Process(float* const* in, int count, float* const* out) override;

    // Band b goes to bandTails[b]'s channel buffers from start on; in must not
    // share buffers with the band tails. With fewer than two bands the input
    // goes unchanged into bandTails[0].
    void ProcessBands(const float* const* in, int count, DataTail* bandTails, int start);

    void Reset() override;

    int bandCount() const noexcept { return m_bandCount; }

private:
    struct BandFilter {
        std::shared_ptr<PartConvNoLock> convolver;
        // The sample rate the convolver was made for.
        int sampleRate = 0;
    };

    bool Designed() const noexcept;
    int PieceSize() const noexcept;
    void ProcessPiece(const float* const* source, float* const* const* bandOutputs, int count) noexcept;
    void CopyIntoFirstBand(const float* const* in, float* const* firstBand, int count) noexcept;

    std::vector<BandFilter> m_bandFilters;
    int m_bandCount = 1;
    DataTail m_inputCopy;
    DataTail m_delayLine;
    std::vector<float*> m_outputPointers;
    std::shared_ptr<Fir> m_firDesigner;
    // The block size and channel count of the last Design: the delay line and
    // the convolvers are built for them.
    int m_designedBlockSize = 0;
    int m_designedChannels = 0;
    std::vector<const float*> m_sourcePointers;
    std::vector<float* const*> m_bandPointerLists;
};

} // namespace DSP
