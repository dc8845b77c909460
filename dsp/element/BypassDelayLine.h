#pragma once

#include "kvbase/util/noncopyable.h"

#include <cstdint>
#include <vector>

namespace DSP {

// Delays one channel of dry input by the element's latency so that it lines
// up with the processed output during soft bypass. A delay change on a fresh
// line (just made or reset) moves the read position at once; on a running
// line it crossfades from the old to the new read position at 1/128 per
// frame.
//
// Threads: made on the control thread; SetDelay, Process and Reset run
// inside the processing lock and never allocate.
class BypassDelayLine : noncopyable {
public:
    static constexpr float kFadeStep = 1.0f / 128.0f;

    // A ring of maxDelay + 1 frames, so delays up to maxDelay fit.
    explicit BypassDelayLine(unsigned maxDelay);

    // Delays not below the ring size are ignored.
    void SetDelay(unsigned delay) noexcept;
    // The delay now in force (or about to be, when a change is pending).
    unsigned GetDelay() const noexcept;
    // input and output must not overlap.
    void Process(const float* input, float* output, unsigned frames) noexcept;
    void Reset() noexcept;

    unsigned GetRingSize() const noexcept { return unsigned(m_ring.size()); }
    bool IsFresh() const noexcept { return m_oldReadIndex == m_ring.size(); }
    bool IsFading() const noexcept { return m_fading; }
    bool IsPending() const noexcept { return m_pending; }

private:
    unsigned Wrap(std::int64_t index) const noexcept;

    std::vector<float> m_ring;
    float m_fadeGain = 0.0f;
    float m_fadeStep = kFadeStep;
    std::uint32_t m_pendingDelay = 0;
    bool m_pending = false;
    bool m_fading = false;
    std::uint32_t m_writeIndex = 0;
    std::uint32_t m_readIndex = 0;
    std::uint32_t m_oldReadIndex;
};

} // namespace DSP
