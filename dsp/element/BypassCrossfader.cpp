/*
 * Mixes dry input into the processed output buffer with raised-cosine gains, driven by a
 * four-state machine. SetBypass records the wanted side and steps the machine once. Process
 * renders its frames in segments, one per state, and steps the machine after each, so a fade can
 * end in the middle of a call. One ramp position serves all channels, which keeps their gains
 * equal frame by frame.
 */
#include "dsp/element/BypassCrossfader.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace DSP {

BypassCrossfader::BypassCrossfader(unsigned channels, unsigned rampFrames)
    : m_channels(channels) {
    SetLength(rampFrames);
}

void BypassCrossfader::SetLength(unsigned rampFrames) {
    m_rampLength = rampFrames < 2 ? 1 : rampFrames;
    m_ramp.resize(m_rampLength);
    for (unsigned i = 0; i < m_rampLength; ++i) {
        // Length 4 gives about 0, 0.146, 0.5 and 0.854: the table stops short of 1, and full gain
        // comes from the end state that follows the ramp.
        m_ramp[i] = float(0.5 - 0.5 * std::cos(double(i) * std::numbers::pi / double(m_rampLength)));
    }
    // After shortening in mid-fade the position may sit on the end; the next pass in Process then
    // renders no fade frames and its Transition call ends the fade.
    m_rampPos = std::min(m_rampPos, m_rampLength);
}

void BypassCrossfader::SetBypass(bool bypass) noexcept {
    if (bypass == m_bypass) {
        return;
    }
    m_bypass = bypass;
    Transition();
}

void BypassCrossfader::Jump() noexcept {
    m_jump = true;
    m_ramping = false;
    m_state = m_bypass ? Dry : Processed;
}

// A reversal mid-ramp continues from the mirrored position, so the gain does
// not jump.
void BypassCrossfader::Transition() noexcept {
    auto mirror = [this] {
        if (m_ramping) {
            // With length 4, position 1 becomes 2; a position already at the end becomes 0, since
            // the unsigned subtraction would wrap.
            m_rampPos = m_rampPos < m_rampLength ? m_rampLength - m_rampPos - 1 : 0;
        }
    };
    switch (m_state) {
    case Processed:
        if (m_bypass) {
            m_state = m_jump ? Dry : FadingToDry;
        }
        break;
    case FadingToDry:
        if (m_bypass) {
            if (m_ramping && m_rampPos >= m_rampLength) {
                m_ramping = false;
                m_state = Dry;
            }
        } else {
            m_state = FadingToProcessed;
            mirror();
        }
        break;
    case Dry:
        if (!m_bypass) {
            m_state = m_jump ? Processed : FadingToProcessed;
        }
        break;
    case FadingToProcessed:
        if (m_bypass) {
            m_state = FadingToDry;
            mirror();
        } else if (m_ramping && m_rampPos >= m_rampLength) {
            m_ramping = false;
            m_state = Processed;
        }
        break;
    default:
        break;
    }
    // A reversal arrives with m_ramping still set and keeps its mirrored position; a fade entered
    // from an end state starts at 0.
    if ((m_state == FadingToDry || m_state == FadingToProcessed) && !m_ramping) {
        m_ramping = true;
        m_rampPos = 0;
    }
}

void BypassCrossfader::Process(unsigned frames, float* const* dry, float* const* output) noexcept {
    m_jump = false;
    unsigned position = 0;
    while (position < frames) {
        switch (m_state) {
        case Dry:
            for (unsigned c = 0; c < m_channels; ++c) {
                if (dry[c] && output[c]) {
                    std::copy(dry[c] + position, dry[c] + frames, output[c] + position);
                }
            }
            position = frames;
            break;
        case FadingToDry:
        case FadingToProcessed: {
            // Ten frames at the start of a 4-frame ramp to dry give a count of 4; the next pass
            // copies the other 6 as Dry.
            const unsigned count =
                std::min(frames - position, m_rampLength - std::min(m_rampPos, m_rampLength));
            const bool toDry = m_state == FadingToDry;
            for (unsigned i = 0; i < count; ++i) {
                const float w = m_ramp[m_rampPos];
                const float dryGain = toDry ? w : 1.0f - w;
                for (unsigned c = 0; c < m_channels; ++c) {
                    if (dry[c] && output[c]) {
                        float& out = output[c][position + i];
                        out = dryGain * dry[c][position + i] + (1.0f - dryGain) * out;
                    }
                }
                ++m_rampPos;
            }
            position += count;
            break;
        }
        // Processed: output already holds the wanted signal, so nothing is written.
        default:
            position = frames;
            break;
        }
        Transition();
    }
}

} // namespace DSP
