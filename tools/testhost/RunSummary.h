#pragma once

#include <cstdint>
#include <string>

namespace TestHost {

// What the test host counts while it plays the plug-in: blocks and frames
// processed, frames that carried audio (any channel not zero), silent frames
// after the first audio, and the changes of "Monitor State". A reconnect is a
// change back to Connecting (1) from a state past it (busy, streaming,
// requested audio, buffer exhausted); the first connect is not one.
//
// Threads: one user at a time.
class RunSummary {
public:
    static constexpr std::int32_t kConnecting = 1;

    // One processed block: frames samples in each of channelCount buffers.
    void addBlock(const float* const* channels, std::uint32_t channelCount, std::uint32_t frames) noexcept;

    // The state read after a block. Answers true when it differs from the one
    // before (the first state read is a change).
    bool addState(std::int32_t state) noexcept;

    std::uint64_t blocks() const noexcept { return m_blocks; }
    std::uint64_t frames() const noexcept { return m_frames; }
    std::uint64_t audioFrames() const noexcept { return m_audioFrames; }
    std::uint64_t silenceAfterFirstAudio() const noexcept { return m_silenceAfterFirstAudio; }
    std::uint64_t reconnects() const noexcept { return m_reconnects; }
    std::uint64_t stateChanges() const noexcept { return m_stateChanges; }

    // "Summary: 3 blocks, 1536 frames (0.032 s at 48000 Hz), 1024 frames of
    // audio, 12 frames of silence after the first audio, 0 reconnects"
    std::string text(double sampleRate) const;

private:
    std::uint64_t m_blocks = 0;
    std::uint64_t m_frames = 0;
    std::uint64_t m_audioFrames = 0;
    std::uint64_t m_silenceAfterFirstAudio = 0;
    std::uint64_t m_reconnects = 0;
    std::uint64_t m_stateChanges = 0;
    bool m_hasState = false;
    std::int32_t m_state = 0;
};

} // namespace TestHost
