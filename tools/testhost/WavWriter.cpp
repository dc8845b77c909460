/*
 * Builds a float WAV file in one forward pass and then patches its start. The constructor writes a
 * header for zero frames, append() interleaves blocks behind it and counts them in m_frames, and
 * finish() rewrites the header from that count before committing. Each failure goes through
 * fail(), which throws with the path and reason.
 */
#include "WavWriter.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace TestHost {

namespace {

static_assert(std::endian::native == std::endian::little, "WAV samples are written as they lie in memory");

// RIFF header (12) + fmt chunk (8 + 18) + fact chunk (8 + 4) + data header (8).
constexpr std::uint32_t kHeaderBytes = 12 + 26 + 12 + 8;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint32_t kBytesPerSample = 4;

void put16(std::vector<char>& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void put32(std::vector<char>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void putTag(std::vector<char>& out, const char* tag) {
    // Copies exactly four characters and no terminator, so the tag must have at least four.
    out.insert(out.end(), tag, tag + 4);
}

std::vector<char> header(std::uint32_t channels, std::uint32_t sampleRate, std::uint64_t frames) {
    // Multiplied in 64 bits; the narrowing loses nothing because append() keeps the frame count
    // within maximumFrames().
    const auto dataBytes = static_cast<std::uint32_t>(frames * channels * kBytesPerSample);
    std::vector<char> out;
    out.reserve(kHeaderBytes);
    putTag(out, "RIFF");
    // A RIFF size leaves out its own tag and size field, so an empty file states 50, not 58.
    put32(out, kHeaderBytes - 8 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 18);
    put16(out, kFormatFloat);
    put16(out, static_cast<std::uint16_t>(channels));
    put32(out, sampleRate);
    put32(out, sampleRate * channels * kBytesPerSample);
    put16(out, static_cast<std::uint16_t>(channels * kBytesPerSample));
    put16(out, 8 * kBytesPerSample);
    put16(out, 0); // no extension
    putTag(out, "fact");
    put32(out, 4);
    put32(out, static_cast<std::uint32_t>(frames));
    putTag(out, "data");
    put32(out, dataBytes);
    return out;
}

} // namespace

std::uint64_t WavWriter::maximumFrames(std::uint32_t channels) noexcept {
    if (channels == 0)
        return 0;
    // Leaves room for the header as well as the samples: for stereo, (4294967295 - 58) / 8 gives
    // 536870904 frames.
    return (std::numeric_limits<std::uint32_t>::max() - kHeaderBytes) /
           (std::uint64_t{channels} * kBytesPerSample);
}

WavWriter::WavWriter(std::string path, std::uint32_t channels, std::uint32_t sampleRate)
    : m_path(std::move(path))
    , m_channels(channels)
    , m_sampleRate(sampleRate) {
    // The block size field has 16 bits: 16383 channels make 65532 bytes per frame, while 16384
    // would wrap to 0.
    if (channels == 0 || channels > 0xFFFF / kBytesPerSample)
        fail("a WAV file holds 1 to " + std::to_string(0xFFFF / kBytesPerSample) + " channels, not " +
             std::to_string(channels));
    if (sampleRate == 0)
        fail("the sample rate is 0");
    m_file = std::make_unique<Platform::FileReplacement>(m_path, Platform::FileMode::AsChosen);
    if (!m_file->isOpen())
        fail(std::strerror(errno));
    // The header's length doesn't depend on the frame count, so finish() can overwrite it without
    // touching the samples.
    const auto bytes = header(m_channels, m_sampleRate, 0);
    if (!m_file->write(std::string_view(bytes.data(), bytes.size())))
        fail(std::strerror(errno));
}

WavWriter::~WavWriter() = default;

void WavWriter::append(const float* const* channels, std::uint32_t frames) {
    if (m_finished)
        fail("the file is already finished");
    // Compares against the room left rather than a sum; m_frames never exceeds the maximum, so the
    // subtraction can't wrap.
    if (frames > maximumFrames(m_channels) - m_frames)
        fail("more than " + std::to_string(maximumFrames(m_channels)) + " frames do not fit in a WAV file");
    std::vector<float> interleaved(std::size_t{frames} * m_channels);
    for (std::uint32_t frame = 0; frame < frames; ++frame)
        for (std::uint32_t channel = 0; channel < m_channels; ++channel)
            interleaved[std::size_t{frame} * m_channels + channel] = channels[channel][frame];
    if (!m_file->write(std::string_view(reinterpret_cast<const char*>(interleaved.data()),
                                        interleaved.size() * sizeof(float))))
        fail(std::strerror(errno));
    // Counted only once the write has succeeded.
    m_frames += frames;
}

void WavWriter::finish() {
    if (m_finished)
        return;
    // Set before writing, so after a failed finish() a second call returns quietly and append()
    // throws.
    m_finished = true;
    const auto bytes = header(m_channels, m_sampleRate, m_frames);
    // A failed header write skips the commit.
    if (!m_file->writeAt(0, std::string_view(bytes.data(), bytes.size())) || !m_file->commit())
        fail(std::strerror(errno));
}

void WavWriter::fail(const std::string& reason) const {
    throw std::runtime_error("cannot write WAV file '" + m_path + "': " + reason);
}

} // namespace TestHost
