/*
 * Keeps running totals while the plug-in plays and turns them into one line of text. Blocks and
 * states arrive separately, and the text can be asked for at any point, since it only reads the
 * totals.
 */
#include "RunSummary.h"

#include <cstdio>

namespace TestHost {

void RunSummary::addBlock(const float* const* channels, std::uint32_t channelCount,
                          std::uint32_t frames) noexcept {
    ++m_blocks;
    m_frames += frames;
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        bool sounding = false;
        for (std::uint32_t channel = 0; channel < channelCount && !sounding; ++channel)
            sounding = channels[channel][frame] != 0.0f;
        // Silence before the first sounding frame is left out: silent, silent, sounding, silent,
        // sounding gives two frames of audio and one of silence.
        if (sounding)
            ++m_audioFrames;
        else if (m_audioFrames > 0)
            ++m_silenceAfterFirstAudio;
    }
}

bool RunSummary::addState(std::int32_t state) noexcept {
    if (m_hasState && state == m_state)
        return false;
    // Tested before m_state is overwritten. The states 1, 3, 1 count one reconnect; 0, 1 counts
    // none, as 0 is not past Connecting.
    if (m_hasState && state == kConnecting && m_state > kConnecting)
        ++m_reconnects;
    m_hasState = true;
    m_state = state;
    ++m_stateChanges;
    return true;
}

std::string RunSummary::text(double sampleRate) const {
    char seconds[64];
    // A sample rate of zero or less prints 0 seconds instead of dividing by it.
    std::snprintf(seconds, sizeof seconds, "%.3f s at %g Hz",
                  sampleRate > 0.0 ? static_cast<double>(m_frames) / sampleRate : 0.0, sampleRate);
    const auto plural = [](std::uint64_t count, const char* one, const char* many) {
        return std::to_string(count) + " " + (count == 1 ? one : many);
    };
    return "Summary: " + plural(m_blocks, "block", "blocks") + ", " + plural(m_frames, "frame", "frames") +
           " (" + seconds + "), " + plural(m_audioFrames, "frame", "frames") + " of audio, " +
           plural(m_silenceAfterFirstAudio, "frame", "frames") + " of silence after the first audio, " +
           plural(m_reconnects, "reconnect", "reconnects");
}

} // namespace TestHost
