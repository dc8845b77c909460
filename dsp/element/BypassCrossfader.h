#pragma once

#include "kvbase/util/noncopyable.h"

#include <cstdint>
#include <vector>

namespace DSP {

// Crossfades every channel between the processed output and the delayed dry
// input when an element stops or starts being active (soft bypass). States:
// 0 processed, 1 fading to dry, 2 dry, 3 fading back to processed. A fresh
// crossfader, and one after Jump(), goes straight to its end state on the
// next change instead of fading, until its first Process.
//
// Threads: made and SetLength on the control thread while processing is held
// off; SetBypass, Jump and Process run inside the processing lock and never
// allocate.
class BypassCrossfader : noncopyable {
public:
    enum State : std::int32_t { Processed = 0, FadingToDry = 1, Dry = 2, FadingToProcessed = 3 };

    BypassCrossfader(unsigned channels, unsigned rampFrames);

    // A ramp of rampFrames frames (at least 1): 0.5 - 0.5 cos(i pi / n).
    void SetLength(unsigned rampFrames);
    void SetBypass(bool bypass) noexcept;
    void Jump() noexcept;
    // dry and output hold the channel pointers; output is changed in place.
    void Process(unsigned frames, float* const* dry, float* const* output) noexcept;

    unsigned GetChannelCount() const noexcept { return m_channels; }
    unsigned GetRampLength() const noexcept { return m_rampLength; }
    State GetState() const noexcept { return State(m_state); }
    bool GetBypass() const noexcept { return m_bypass; }
    unsigned GetRampPosition() const noexcept { return m_rampPos; }
    bool IsRamping() const noexcept { return m_ramping; }
    float GetRampValue(unsigned index) const noexcept { return m_ramp[index]; }

private:
    void Transition() noexcept;

    std::uint32_t m_channels;
    std::uint32_t m_rampLength = 1;
    std::int32_t m_state = Processed;
    bool m_bypass = false;
    bool m_jump = true;
    std::uint32_t m_rampPos = 0;
    bool m_ramping = false;
    std::vector<float> m_ramp;
};

} // namespace DSP
