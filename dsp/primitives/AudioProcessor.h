#pragma once

#include <cstdint>

namespace DSP {

// The engine's multi-channel block processors: initialised with a channel
// count, a sample rate and the largest block they will be given, they process
// blocks of float samples from one set of channel buffers into another (or in
// place), can be reset and report the delay they add.
//
// Threads: Init, SetMaxBlockSize and the implementations' configuration calls
// belong to the thread that sets processing up; Process and Reset run on the
// processing thread. The owner serialises them; nothing here locks. A block
// longer than the maximum reconfigures the processor inside Process, which
// allocates: owners keep blocks within the size they initialised with.
class AudioProcessor {
public:
    AudioProcessor() = default;
    virtual ~AudioProcessor();
    AudioProcessor(const AudioProcessor&) = delete;
    AudioProcessor& operator=(const AudioProcessor&) = delete;

    virtual void Init(int channels, int sampleRate, int maxBlockSize);
    // out null: the result replaces the input. The base only grows the
    // maximum block size; implementations call it first and then process.
    virtual void Process(float* const* in, int count, float* const* out);
    virtual void Reset();
    virtual void SetMaxBlockSize(int size);

    int maxBlockSize() const noexcept { return m_maxBlockSize; }
    int channels() const noexcept { return m_channels; }
    int sampleRate() const noexcept { return m_sampleRate; }
    // Samples of delay the processor adds.
    int latency() const noexcept { return m_latency; }

protected:
    std::int32_t m_maxBlockSize = 0;
    std::int32_t m_channels = 0;
    std::int32_t m_sampleRate = 0;
    std::int32_t m_latency = 0;
};

} // namespace DSP
