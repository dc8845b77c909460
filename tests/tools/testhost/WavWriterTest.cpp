/*
 * Checks the WAV writer by its results on disk: samples read back through the editor's reader,
 * header bytes decoded by hand, and the folder's contents after a writer was dropped early. A
 * writer is constructed with path, channel count and rate, takes blocks through append as one
 * pointer per channel, and needs finish before the file appears under its name. The fixture gives
 * the tests that touch the disk a temporary folder, while the size limits are tested without one.
 */
#include "WavWriter.h"
#include "WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Tests in one process reuse the same folder name one after another, which works because TearDown
// deletes the folder with everything in it. The process id separates test programs running at the
// same time.
class WavWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() / ("testhost-wav-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Only builds the name and creates nothing, so a name such as "missing/out.wav" points into a
    // folder that doesn't exist.
    std::string path(const char* name) const { return (m_folder / name).string(); }

    // Reads raw bytes without skipping whitespace. A file that can't be opened gives an empty
    // vector, not an error.
    static std::vector<unsigned char> bytesOf(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path m_folder;
};

// Every float the plug-in may play must come back bit for bit: the
// end-to-end check reads frame indices out of the samples.
TEST_F(WavWriterTest, StereoSamplesReadBackExactlyWithTheEditorsReader) {
    // The values expose lossy storage: 1/4194304 is 2^-22, too small for a 16-bit sample,
    // denorm_min vanishes if tiny values are flushed to zero, and 3.0 would be changed by clipping
    // to -1..1.
    const std::vector<float> left = {
        0.0f, 0.5f, -1.0f, 1.0f / 4194304.0f, std::numeric_limits<float>::denorm_min(), 3.0f};
    // Differs from left at every index, so swapped channels can't pass.
    const std::vector<float> right = {-1.0f, -0.5f, 1.0f, -0.25f, 0.0f, -3.0f};
    const std::string file = path("out.wav");
    {
        TestHost::WavWriter writer(file, 2, 48000);
        const float* first[] = {left.data(), right.data()};
        writer.append(first, 4);
        // The caller advances the pointers: append reads from the start of what it is given and
        // adds it behind the first 4 frames.
        const float* rest[] = {left.data() + 4, right.data() + 4};
        writer.append(rest, 2);
        // A frame counts once however many channels it has, so 4 + 2 gives 6 and not 12.
        EXPECT_EQ(writer.frames(), 6u);
        writer.finish();
    }
    const auto wav = TestEditor::WavFile::load(file);
    EXPECT_EQ(wav.sampleRate, 48000u);
    ASSERT_EQ(wav.left.size(), left.size());
    for (std::size_t i = 0; i < left.size(); ++i) {
        // Comparing the bytes is stricter than ==, which takes -0.0 and 0.0 as equal.
        EXPECT_EQ(std::memcmp(&wav.left[i], &left[i], 4), 0) << i;
        EXPECT_EQ(std::memcmp(&wav.right[i], &right[i], 4), 0) << i;
    }
}

TEST_F(WavWriterTest, HeaderIsAFloatWaveWithFactChunkAndSizesFilledIn) {
    const std::string file = path("mono.wav");
    const std::vector<float> samples(3, 0.25f);
    TestHost::WavWriter writer(file, 1, 44100);
    const float* channels[] = {samples.data()};
    writer.append(channels, 3);
    writer.finish();

    const auto bytes = bytesOf(file);
    // The header is 12 bytes of RIFF and WAVE, 8 + 18 for "fmt ", 8 + 4 for "fact" and 8 for the
    // "data" header, 58 in all; 3 mono floats add 12. It must be an ASSERT, as the lookups below
    // index without a check.
    ASSERT_EQ(bytes.size(), 58u + 12u);
    // Decodes little-endian, so 44100 (0xAC44) is stored as 44 AC 00 00. The top byte is cast
    // before its shift because a value of 0x80 or more would overflow int.
    const auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                          static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    const auto half = [&](std::size_t at) {
        return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
    };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF size leaves out its own 8-byte header: 70 - 8 = 62.
    EXPECT_EQ(word(4), bytes.size() - 8);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    // 18 rather than 16, because a 2-byte extension size follows the bit depth; that is why "fact"
    // starts at 38.
    EXPECT_EQ(word(16), 18u);
    EXPECT_EQ(half(20), 3u); // IEEE float
    EXPECT_EQ(half(22), 1u); // channels
    EXPECT_EQ(word(24), 44100u);
    EXPECT_EQ(word(28), 44100u * 4);
    EXPECT_EQ(half(32), 4u);  // block align
    EXPECT_EQ(half(34), 32u); // bits
    EXPECT_EQ(std::string(bytes.begin() + 38, bytes.begin() + 42), "fact");
    EXPECT_EQ(word(46), 3u);
    EXPECT_EQ(std::string(bytes.begin() + 50, bytes.begin() + 54), "data");
    EXPECT_EQ(word(54), 12u);
}

// The file takes its name only when finished: a writer that never finishes
// leaves what was there (or nothing), and no temporary file.
TEST_F(WavWriterTest, AFileNeverFinishedLeavesTheNameAsItWas) {
    const std::vector<float> samples(8, 0.5f);
    for (const bool existing : {false, true}) {
        const std::string file = path(existing ? "kept.wav" : "cut.wav");
        if (existing)
            std::ofstream(file) << "before";
        {
            // The writer goes out of scope after append without a call to finish, which is the
            // case under test.
            TestHost::WavWriter writer(file, 2, 48000);
            const float* channels[] = {samples.data(), samples.data()};
            writer.append(channels, 8);
        }
        EXPECT_EQ(std::filesystem::exists(file), existing);
        if (existing) {
            const auto bytes = bytesOf(file);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "before");
        }
    }
    // One entry may remain, kept.wav. A cut.wav or a leftover temporary file would raise the
    // count.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(m_folder), std::filesystem::directory_iterator()),
        1);
}

TEST_F(WavWriterTest, RefusesWhatItCannotWrite) {
    // The limit of 16383 channels agrees with the 16-bit block align field: 16383 * 4 is 65532,
    // while 16384 * 4 would need 65536.
    const struct {
        std::string path;
        std::uint32_t channels;
        std::uint32_t rate;
        std::string message;
    } cases[] = {
        {path("missing/out.wav"), 2, 48000,
         "cannot write WAV file '" + path("missing/out.wav") + "': No such file or directory"},
        {path("none.wav"), 0, 48000,
         "cannot write WAV file '" + path("none.wav") + "': a WAV file holds 1 to 16383 channels, not 0"},
        {path("norate.wav"), 2, 0,
         "cannot write WAV file '" + path("norate.wav") + "': the sample rate is 0"},
    };
    for (const auto& c : cases) {
        try {
            TestHost::WavWriter writer(c.path, c.channels, c.rate);
            // Reached only if the constructor returns, so the refusal must come before any append
            // or finish.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(WavWriterLimits, TheRiffSizesBoundTheFrames) {
    // A stereo frame takes 8 bytes, so (4294967295 - 58) / 8 rounds down to 536870904 frames.
    EXPECT_EQ(TestHost::WavWriter::maximumFrames(2), (0xFFFFFFFFull - 58) / 8);
    EXPECT_EQ(TestHost::WavWriter::maximumFrames(1), (0xFFFFFFFFull - 58) / 4);
    // Zero channels must give 0 instead of dividing by zero.
    EXPECT_EQ(TestHost::WavWriter::maximumFrames(0), 0u);
}

} // namespace
