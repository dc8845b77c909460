/*
 * Builds small WAV images in memory, hands them to WavFile::parse and checks either the decoded
 * channels or the exact text of the refusal. A Layout says how an image departs from plain 16-bit
 * stereo at 48000 Hz; wav() turns it and the raw sample bytes into a RIFF file by way of putChunk,
 * put32 and put16. The last test goes through WavFile::load instead, with a path that does not
 * exist.
 */
#include "WavFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Appends the low 16 bits, low byte first on any machine; the casts drop whatever lies above them.
// 0xfffe becomes fe ff.
void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

// The declared size is written as given and may disagree with the body, which is how a cut-off
// data chunk is made. An odd body gets a pad byte that the size does not count: the three bytes of
// LIST take 8 + 3 + 1 = 12.
void putChunk(Bytes& b, const char* id, const Bytes& body, std::uint32_t declared) {
    b.insert(b.end(), id, id + 4);
    put32(b, declared);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2)
        b.push_back(0);
}

// The defaults give a valid file, so a case names only what it changes. Designated initializers
// must follow the order of declaration, so moving a field can break the cases.
struct Layout {
    std::uint16_t format = 1;
    std::uint16_t channels = 2;
    std::uint32_t rate = 48000;
    std::uint16_t bits = 16;
    int blockAlign = -1;          // -1: the right one
    int extensibleSubformat = -1; // >= 0: write the extensible format with this code
    bool guidIntact = true;
    std::uint32_t fmtSize = 0; // 0: the right one
    bool withFormat = true;
    bool withData = true;
    std::int64_t declaredData = -1; // -1: the real size
    bool listChunkFirst = false;
};

Bytes wav(const Layout& layout, const Bytes& samples) {
    Bytes fmt;
    const bool extensible = layout.extensibleSubformat >= 0;
    put16(fmt, extensible ? 0xfffe : layout.format);
    put16(fmt, layout.channels);
    put32(fmt, layout.rate);
    // By default 2 * 16 / 8 = 4 bytes a frame. A forced alignment also goes into the byte rate
    // below.
    const std::uint32_t align = layout.blockAlign >= 0 ? static_cast<std::uint32_t>(layout.blockAlign)
                                                       : layout.channels * layout.bits / 8u;
    put32(fmt, layout.rate * align);
    put16(fmt, align);
    put16(fmt, layout.bits);
    if (extensible) {
        // The extension's 22 bytes bring the chunk to 16 + 2 + 22 = 40: valid bits, channel mask,
        // then the sub-format GUID, whose first two bytes carry the format code.
        put16(fmt, 22);
        put16(fmt, layout.bits);
        put32(fmt, 3);
        put16(fmt, static_cast<std::uint32_t>(layout.extensibleSubformat));
        const unsigned char tail[14] = {
            0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
            0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, static_cast<unsigned char>(layout.guidIntact ? 0x71 : 0x72)};
        fmt.insert(fmt.end(), tail, tail + 14);
    }
    // Cut before the chunk is written, so that its declared size agrees with what is there. 14
    // drops the bits field; 30 ends an extensible chunk in the middle of the GUID.
    if (layout.fmtSize)
        fmt.resize(layout.fmtSize);

    Bytes body{'W', 'A', 'V', 'E'};
    if (layout.listChunkFirst)
        putChunk(body, "LIST", Bytes{'a', 'b', 'c'}, 3);
    if (layout.withFormat)
        putChunk(body, "fmt ", fmt, static_cast<std::uint32_t>(fmt.size()));
    if (layout.withData)
        putChunk(body, "data", samples,
                 layout.declaredData >= 0 ? static_cast<std::uint32_t>(layout.declaredData)
                                          : static_cast<std::uint32_t>(samples.size()));
    Bytes file{'R', 'I', 'F', 'F'};
    put32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

Bytes floats(std::initializer_list<float> values) {
    Bytes b;
    for (const float v : values) {
        // Copies the bit pattern; a conversion would turn 0.25f into the integer 0.
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        put32(b, bits);
    }
    return b;
}

Bytes doubles(std::initializer_list<double> values) {
    Bytes b;
    for (const double v : values) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        put32(b, static_cast<std::uint32_t>(bits));
        put32(b, static_cast<std::uint32_t>(bits >> 32));
    }
    return b;
}

TEST(WavFile, ReadsEveryPlayableFormat) {
    // Integer samples are divided by half their range: 0x4000 gives 16384 / 32768 = 0.5, and
    // 0x400000 in 24 bits gives 4194304 / 8388608 = 0.5. Mono is expected on both sides. In the
    // over-long data case only one whole four-byte frame is there, and the bytes after it yield no
    // sample.
    const struct {
        const char* what;
        Layout layout;
        Bytes samples;
        std::vector<float> left;
        std::vector<float> right;
    } cases[] = {
        {"16-bit stereo",
         {},
         Bytes{0x00, 0x00, 0x00, 0x40, 0x00, 0x80, 0xff, 0x7f},
         {0.0f, -1.0f},
         {0.5f, 32767.0f / 32768.0f}},
        {"24-bit mono",
         {.channels = 1, .bits = 24},
         Bytes{0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0xff, 0xff, 0xff},
         {0.5f, -1.0f, -1.0f / 8388608.0f},
         {0.5f, -1.0f, -1.0f / 8388608.0f}},
        {"32-bit mono", {.channels = 1, .bits = 32}, Bytes{0x00, 0x00, 0x00, 0x40}, {0.5f}, {0.5f}},
        {"float 32 stereo", {.format = 3, .bits = 32}, floats({0.25f, -0.75f}), {0.25f}, {-0.75f}},
        {"float 64 mono", {.format = 3, .channels = 1, .bits = 64}, doubles({0.125}), {0.125f}, {0.125f}},
        {"extensible 24-bit stereo",
         {.bits = 24, .extensibleSubformat = 1},
         Bytes{0x00, 0x00, 0xc0, 0x00, 0x00, 0x40},
         {-0.5f},
         {0.5f}},
        {"extensible float",
         {.channels = 1, .bits = 32, .extensibleSubformat = 3},
         floats({-0.5f}),
         {-0.5f},
         {-0.5f}},
        {"a data chunk longer than the file",
         {.declaredData = 100},
         Bytes{0x00, 0x40, 0x00, 0xc0, 0x01},
         {0.5f},
         {-0.5f}},
        {"another chunk of odd size first",
         {.channels = 1, .listChunkFirst = true},
         Bytes{0x00, 0x20},
         {0.25f},
         {0.25f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TestEditor::WavFile file = TestEditor::WavFile::parse(wav(c.layout, c.samples));
        EXPECT_EQ(file.sampleRate, c.layout.rate);
        // Exact comparison works because a float holds each expected value without rounding.
        EXPECT_EQ(file.left, c.left);
        EXPECT_EQ(file.right, c.right);
    }
}

TEST(WavFile, RefusesWhatItCannotPlayWithTheReason) {
    const Bytes pcm16{0x00, 0x00, 0x00, 0x40};
    // The reason is compared whole, numbers included, so a message reworded in WavFile must change
    // here too.
    const struct {
        const char* what;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"no RIFF header", Bytes(20, 'x'), "not a RIFF WAVE file"},
        {"too short", Bytes{'R', 'I', 'F', 'F'}, "not a RIFF WAVE file"},
        {"no data", wav({.withData = false}, pcm16), "no data chunk"},
        {"no format", wav({.withFormat = false}, pcm16), "no fmt chunk before the audio"},
        {"8-bit", wav({.channels = 1, .bits = 8}, pcm16),
         "format 1 with 8 bits is not 16/24/32-bit PCM or 32/64-bit float"},
        {"A-law", wav({.format = 6, .bits = 8}, pcm16),
         "format 6 with 8 bits is not 16/24/32-bit PCM or 32/64-bit float"},
        {"three channels", wav({.channels = 3}, Bytes(6, 0)),
         "it has 3 channels; only mono and stereo are played"},
        {"wrong block alignment", wav({.blockAlign = 3}, pcm16),
         "its block alignment 3 does not match 2 channels of 16 bits"},
        {"empty data", wav({}, Bytes{}), "it holds no audio"},
        {"short fmt", wav({.fmtSize = 14}, pcm16), "the fmt chunk is too short"},
        {"extensible without its GUID", wav({.extensibleSubformat = 1, .fmtSize = 30}, pcm16),
         "the extensible fmt chunk is too short"},
        {"extensible of another kind", wav({.extensibleSubformat = 1, .guidIntact = false}, pcm16),
         "the extensible sub-format is not PCM or float"},
        {"rate 0", wav({.rate = 0}, pcm16), "its sample rate 0 Hz is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            TestEditor::WavFile::parse(c.file);
            // Reached only when parse() returned without throwing.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.reason);
        }
    }
}

TEST(WavFile, LoadNamesTheFileItCannotRead) {
    const std::string path = (std::filesystem::temp_directory_path() / "kv-no-such-file.wav").string();
    try {
        TestEditor::WavFile::load(path);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
        // The end of the message is the system's text for a missing file.
        EXPECT_EQ(std::string(e.what()), "cannot read WAV file '" + path + "': No such file or directory");
    }
}

} // namespace
