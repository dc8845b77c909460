/*
 * Stores the block processors' settings and grows the maximum block size when a longer block
 * arrives.
 */
#include "dsp/primitives/AudioProcessor.h"

namespace DSP {

AudioProcessor::~AudioProcessor() = default;

void AudioProcessor::Init(int channels, int sampleRate, int maxBlockSize) {
    m_channels = channels;
    m_sampleRate = sampleRate;
    m_maxBlockSize = maxBlockSize;
}

void AudioProcessor::Process(float* const* in, int count, float* const* out) {
    if (count > m_maxBlockSize)
        SetMaxBlockSize(count);
}

void AudioProcessor::Reset() {}

// Goes through the virtual Init, so an override runs again in full.
void AudioProcessor::SetMaxBlockSize(int size) {
    Init(m_channels, m_sampleRate, size);
}

} // namespace DSP
