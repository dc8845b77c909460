#pragma once

#include "platform/ReplaceFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace TestHost {

// Writes what the plug-in played as a WAV file of interleaved 32-bit float
// samples (format tag 3, with the fact chunk that non-PCM WAV files carry),
// so that every sample reads back exactly as the plug-in wrote it. The header
// is written first with zero sizes and filled in by finish(). The file is
// replaced whole (Platform::FileReplacement): it takes the name only when
// finished, so a run that never finishes leaves what was there, and a link
// at the name is replaced, never followed.
//
// Threads: one user at a time.
class WavWriter {
public:
    // The largest number of frames a file of this many channels can hold: the
    // RIFF sizes are 32-bit.
    static std::uint64_t maximumFrames(std::uint32_t channels) noexcept;

    // Creates (or replaces) the file. Throws std::runtime_error
    // "cannot write WAV file '<path>': <reason>".
    WavWriter(std::string path, std::uint32_t channels, std::uint32_t sampleRate);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Appends frames from one buffer per channel. Throws as the constructor
    // does, also when the file would grow past maximumFrames.
    void append(const float* const* channels, std::uint32_t frames);

    // Fills in the sizes and closes the file. Throws as the constructor does.
    void finish();

    std::uint64_t frames() const noexcept { return m_frames; }
    std::uint32_t channels() const noexcept { return m_channels; }
    const std::string& path() const noexcept { return m_path; }

private:
    [[noreturn]] void fail(const std::string& reason) const;

    std::string m_path;
    std::uint32_t m_channels;
    std::uint32_t m_sampleRate;
    std::uint64_t m_frames = 0;
    std::unique_ptr<Platform::FileReplacement> m_file;
    bool m_finished = false;
};

} // namespace TestHost
