/*
 * Delays one channel through a ring buffer in which the delay is the distance from the read index
 * to the write index. With no change pending or fading, Process hands out stored frames first,
 * fills the rest of the output from the start of the input, then stores the input. Both indices
 * move by the same amount, so the distance survives each call.
 */
#include "dsp/element/BypassDelayLine.h"

#include <algorithm>

namespace DSP {

// The old read index starts at the ring size, a value no real slot has; IsFresh tests for exactly
// that marker.
BypassDelayLine::BypassDelayLine(unsigned maxDelay)
    : m_ring(std::size_t(maxDelay) + 1, 0.0f)
    , m_oldReadIndex(std::uint32_t(m_ring.size())) {}

// The % operator keeps the sign of a negative index, hence the correction: in a ring of 5, write
// index 1 minus read index 3 is -2, which becomes slot 3.
unsigned BypassDelayLine::Wrap(std::int64_t index) const noexcept {
    const std::int64_t size = std::int64_t(m_ring.size());
    const std::int64_t wrapped = index % size;
    return unsigned(wrapped < 0 ? wrapped + size : wrapped);
}

unsigned BypassDelayLine::GetDelay() const noexcept {
    if (m_pending) {
        return m_pendingDelay;
    }
    return Wrap(std::int64_t(m_writeIndex) - std::int64_t(m_readIndex));
}

void BypassDelayLine::SetDelay(unsigned delay) noexcept {
    // A delay equal to the ring size would put both indices on the same slot and read as 0, so
    // size - 1 is the largest accepted.
    if (delay == GetDelay() || delay >= m_ring.size()) {
        return;
    }
    if (IsFresh()) {
        m_readIndex = Wrap(std::int64_t(m_writeIndex) - delay);
    } else {
        m_pendingDelay = delay;
        m_pending = true;
    }
}

void BypassDelayLine::Process(const float* input, float* output, unsigned frames) noexcept {
    const unsigned size = unsigned(m_ring.size());
    if (!m_pending && !m_fading) {
        const unsigned delay = GetDelay();
        // The stored frames come out first; they are read before the input
        // overwrites them, because a call longer than the free part of the
        // ring writes over where it reads.
        const unsigned fromRing = std::min(frames, delay);
        for (unsigned i = 0; i < fromRing; ++i) {
            output[i] = m_ring[(m_readIndex + i) % size];
        }
        // With delay 3 and 4 frames, outputs 0 to 2 come from the ring and output 3 is input 0.
        if (frames > delay) {
            std::copy(input, input + (frames - delay), output + delay);
        }
        if (frames < size) {
            for (unsigned i = 0; i < frames; ++i) {
                m_ring[(m_writeIndex + i) % size] = input[i];
            }
            m_writeIndex = (m_writeIndex + frames) % size;
            m_readIndex = (m_readIndex + frames) % size;
        } else {
            // Only the last size frames can survive, and they fill the ring exactly once, so both
            // indices may stay put: the oldest frame is again at the write index.
            const float* last = input + (frames - size);
            for (unsigned i = 0; i < size; ++i) {
                m_ring[(m_writeIndex + i) % size] = last[i];
            }
        }
        return;
    }

    std::copy(input, input + frames, output);
    for (unsigned i = 0; i < frames; ++i) {
        if (m_pending && !m_fading) {
            m_oldReadIndex = m_readIndex;
            m_readIndex = Wrap(std::int64_t(m_writeIndex) - m_pendingDelay);
            m_fadeGain = m_fadeStep;
            m_fading = true;
            m_pending = false;
        }
        m_ring[m_writeIndex] = output[i];
        if (m_fading) {
            output[i] = (1.0f - m_fadeGain) * m_ring[m_oldReadIndex] + m_fadeGain * m_ring[m_readIndex];
        } else {
            output[i] = m_ring[m_readIndex];
        }
        m_writeIndex = (m_writeIndex + 1) % size;
        m_readIndex = (m_readIndex + 1) % size;
        m_oldReadIndex = (m_oldReadIndex + 1) % size;
        if (m_fading) {
            m_fadeGain += m_fadeStep;
            if (m_fadeGain >= 1.0f) {
                m_fading = false;
            }
        }
    }
}

void BypassDelayLine::Reset() noexcept {
    // Read before the pending flag is cleared, so that a requested delay survives the reset.
    const unsigned delay = GetDelay();
    std::fill(m_ring.begin(), m_ring.end(), 0.0f);
    m_fadeGain = 0.0f;
    m_pending = false;
    m_fading = false;
    m_writeIndex = 0;
    const unsigned size = unsigned(m_ring.size());
    // The outer % turns size into 0 when the delay is 0; a ring of 5 with delay 3 gives read index
    // 2.
    m_readIndex = (size - delay % size) % size;
    m_oldReadIndex = size;
}

} // namespace DSP
