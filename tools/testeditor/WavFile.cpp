/*
 * Turns a WAV file into two equally long float channels. load reads the whole file into memory and
 * hands the bytes to parse, which walks the chunks up to the first data chunk, checks the format
 * and only then converts sample by sample. Failures are thrown as bare reasons, to which load adds
 * the path.
 */
#include "WavFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace TestEditor {

namespace {

// Everything is held in memory; a test signal has no business being larger.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
// Only says that the real format code stands in the sub-format GUID; parse replaces it with that
// code.
constexpr std::uint16_t kFormatExtensible = 0xfffe;

// The tail of the extensible format's sub-format GUID, after its first two
// bytes (which carry the plain format code).
constexpr unsigned char kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

// Built from single bytes, so neither the host's byte order nor the alignment of p matters: 0x34
// 0x12 gives 0x1234.
std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

[[noreturn]] void fail(const std::string& reason) {
    throw std::runtime_error(reason);
}

// Converts one sample; integers are scaled so that the most negative value becomes -1.0. The
// caller must pass a format and width that parse has accepted, and four readable bytes even for 24
// bits.
float sampleAt(const unsigned char* p, std::uint16_t format, std::uint16_t bits) {
    if (format == kFormatFloat) {
        if (bits == 32) {
            const std::uint32_t raw = le32(p);
            float value;
            // Copies the bit pattern; a cast would convert the integer's value instead.
            std::memcpy(&value, &raw, sizeof value);
            return value;
        }
        const std::uint64_t raw = le32(p) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
        double value;
        std::memcpy(&value, &raw, sizeof value);
        return static_cast<float>(value);
    }
    switch (bits) {
    case 16:
        return static_cast<float>(static_cast<std::int16_t>(le16(p))) / 32768.0f;
    case 24: {
        // Moving the sample to the top of the word and back extends its sign and drops the fourth
        // byte: FF FF FF becomes 0xFFFFFF00, then -1.
        const std::int32_t value = static_cast<std::int32_t>(le32(p) << 8) >> 8; // from a 3-byte read below
        return static_cast<float>(value) / 8388608.0f;
    }
    default:
        // Only 32-bit PCM gets here, as parse admits no other width.
        return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(le32(p))) / 2147483648.0);
    }
}

} // namespace

WavFile WavFile::parse(const std::vector<unsigned char>& bytes) {
    const std::uint64_t size = bytes.size();
    // The RIFF size at bytes 4 to 7 is not consulted; the limits come from the bytes really
    // present.
    if (size < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        fail("not a RIFF WAVE file");

    bool haveFormat = false;
    std::uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
    std::uint32_t rate = 0;
    const unsigned char* data = nullptr;
    std::uint64_t dataBytes = 0;

    std::uint64_t position = 12;
    // The loop ends at the first data chunk, so the fmt chunk must come before it. Other chunks
    // are skipped by their size.
    while (position + 8 <= size && !data) {
        const unsigned char* header = bytes.data() + position;
        const std::uint64_t chunkBytes = le32(header + 4);
        const std::uint64_t bodyStart = position + 8;
        // Cannot wrap below zero, because the loop condition guarantees the 8 header bytes.
        const std::uint64_t available = size - bodyStart;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (chunkBytes < 16)
                fail("the fmt chunk is too short");
            if (chunkBytes > available)
                fail("the fmt chunk is cut short");
            const unsigned char* fmt = bytes.data() + bodyStart;
            format = le16(fmt);
            channels = le16(fmt + 2);
            rate = le32(fmt + 4);
            blockAlign = le16(fmt + 12);
            bits = le16(fmt + 14);
            if (format == kFormatExtensible) {
                // The GUID starts at offset 24: two bytes of format code, then the 14-byte tail
                // from 26, which ends at 40.
                if (chunkBytes < 40)
                    fail("the extensible fmt chunk is too short");
                if (std::memcmp(fmt + 26, kGuidTail, sizeof kGuidTail) != 0)
                    fail("the extensible sub-format is not PCM or float");
                format = le16(fmt + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            data = bytes.data() + bodyStart;
            // Clamped to the bytes present, so the frame loop below never reads past the buffer.
            dataBytes = chunkBytes < available ? chunkBytes : available;
        }
        // Chunks are padded to an even length: a body of 5 bytes takes up 6. The sum is 64-bit, so
        // a huge 32-bit chunk size cannot wrap it and merely ends the loop.
        position = bodyStart + chunkBytes + (chunkBytes & 1);
    }
    if (!haveFormat)
        fail("no fmt chunk before the audio");
    if (!data)
        fail("no data chunk");

    const bool pcm = format == kFormatPcm && (bits == 16 || bits == 24 || bits == 32);
    const bool isFloat = format == kFormatFloat && (bits == 32 || bits == 64);
    if (!pcm && !isFloat)
        fail("format " + std::to_string(format) + " with " + std::to_string(bits) +
             " bits is not 16/24/32-bit PCM or 32/64-bit float");
    if (channels != 1 && channels != 2)
        fail("it has " + std::to_string(channels) + " channels; only mono and stereo are played");
    if (rate == 0 || rate > 10'000'000)
        fail("its sample rate " + std::to_string(rate) + " Hz is out of range");
    const std::uint32_t sampleBytes = bits / 8u;
    // Stereo 24-bit must give 2 * 3 = 6. Passing this check also means blockAlign is not zero,
    // which the division below relies on.
    if (blockAlign != channels * sampleBytes)
        fail("its block alignment " + std::to_string(blockAlign) + " does not match " +
             std::to_string(channels) + " channels of " + std::to_string(bits) + " bits");

    // Counts whole frames only: 1003 bytes at 4 bytes a frame give 250, and the last 3 bytes are
    // ignored.
    const std::uint64_t frames = dataBytes / blockAlign;
    if (frames == 0)
        fail("it holds no audio");

    WavFile file;
    file.sampleRate = rate;
    file.left.resize(frames);
    file.right.resize(frames);
    for (std::uint64_t i = 0; i < frames; ++i) {
        const unsigned char* frame = data + i * blockAlign;
        unsigned char padded[8] = {};
        // A 24-bit sample is read through a 4-byte buffer: its frame may end the file.
        const auto read = [&](const unsigned char* p) {
            if (bits != 24)
                return sampleAt(p, format, bits);
            padded[0] = p[0];
            padded[1] = p[1];
            padded[2] = p[2];
            return sampleAt(padded, format, bits);
        };
        file.left[i] = read(frame);
        // In a stereo frame the right sample follows directly after the left one.
        file.right[i] = channels == 2 ? read(frame + sampleBytes) : file.left[i];
    }
    return file;
}

WavFile WavFile::load(const std::string& path) {
    // Never returns; the WavFile return type only lets load write its failures as return
    // statements.
    const auto failWith = [&path](const std::string& reason) -> WavFile {
        throw std::runtime_error("cannot read WAV file '" + path + "': " + reason);
    };
    // Opened at the end, so that tellg gives the file's size; seekg goes back before reading.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return failWith(std::strerror(errno));
    const std::streamoff length = in.tellg();
    if (length < 0)
        return failWith("its size cannot be read");
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<std::uint64_t>(length) > kMaxFileBytes)
        return failWith("it is larger than 1 GiB");
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length))
        return failWith("it cannot be read to the end");
    try {
        return parse(bytes);
    } catch (const std::runtime_error& e) {
        return failWith(e.what());
    }
}

} // namespace TestEditor
