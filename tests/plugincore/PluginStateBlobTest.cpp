/*
 * Checks the binary form of a saved state: four bytes of text length, lowest byte first, followed
 * by a zlib stream of the text. Blobs come from makeBlob() or are assembled by the helpers, which
 * use zlib directly, and readBlob() must either return exactly the recorded number of bytes or
 * clear its output and name a reason. The writer's tests cover the buffer bound and the exact size
 * demanded of the caller. The reader's tests go from single damaged blobs to the length limits,
 * and end with seeded random input.
 */
#include "plugincore/PluginStateBlob.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The test's own decoder, so a fault shared by writer and reader cannot hide.
std::string inflateAll(const std::uint8_t* data, std::size_t size, std::size_t expected) {
    std::string out(expected, '\0');
    // In and out value: uncompress() takes the room available and replaces it with the bytes
    // written. A stream holding more than expected makes the call fail, so surplus text is noticed
    // too.
    uLongf produced = static_cast<uLongf>(out.size());
    EXPECT_EQ(Z_OK,
              ::uncompress(reinterpret_cast<Bytef*>(out.data()), &produced, data, static_cast<uLong>(size)));
    // A shorter text must come back short, not padded with the initial zeros, or the comparison in
    // the caller would mislead.
    out.resize(produced);
    return out;
}

// Needs at least four bytes in the blob. The bytes 2C 01 00 00 give 44 + 256 = 300. Each byte is
// widened to unsigned before the shift, since shifting a promoted signed int by 24 could reach its
// sign bit.
std::uint32_t lengthWord(const std::vector<std::uint8_t>& blob) {
    return static_cast<std::uint32_t>(blob[0]) | (static_cast<std::uint32_t>(blob[1]) << 8) |
           (static_cast<std::uint32_t>(blob[2]) << 16) | (static_cast<std::uint32_t>(blob[3]) << 24);
}

// Rewrites only the first four bytes and leaves the stream alone, so a test can make the two
// disagree. The blob must already hold four bytes.
void setLengthWord(std::vector<std::uint8_t>& blob, std::uint32_t length) {
    for (int i = 0; i < 4; ++i)
        blob[i] = static_cast<std::uint8_t>(length >> (8 * i));
}

// A blob built by hand: any length word before any payload.
std::vector<std::uint8_t> handBlob(std::uint32_t length, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> blob(4 + payload.size());
    setLengthWord(blob, length);
    std::copy(payload.begin(), payload.end(), blob.begin() + 4);
    return blob;
}

// Gives a bare stream without a length word, to be joined with one by handBlob(). The buffer
// starts at zlib's worst case and is cut to what was produced.
std::vector<std::uint8_t> zlibOf(const std::string& text) {
    std::vector<std::uint8_t> out(::compressBound(text.size()));
    uLongf produced = out.size();
    EXPECT_EQ(Z_OK,
              ::compress(out.data(), &produced, reinterpret_cast<const Bytef*>(text.data()), text.size()));
    out.resize(produced);
    return out;
}

const std::string kStateText =
    "{\n   \"Major Version\" : {\n      \"Type\" : \"UInt\",\n      \"Value\" : 1\n   }\n}\n";

} // namespace

TEST(PluginStateBlob, StoresTheTextLengthThenAZlibStreamOfExactlyTheText) {
    // The texts are an ordinary state, an empty one, a long run that shrinks greatly, and one with
    // a NUL inside. The last is built with an explicit length of 3, because a plain literal would
    // end at the NUL.
    for (const std::string& text :
         {kStateText, std::string(), std::string(100000, 'x'), std::string("a\0b", 3)}) {
        const std::vector<std::uint8_t> blob = PluginStateBlob::makeBlob(text);
        ASSERT_GE(blob.size(), 4u);
        EXPECT_EQ(text.size(), lengthWord(blob));
        EXPECT_EQ(text, inflateAll(blob.data() + 4, blob.size() - 4, text.size()));
        // blobSize() is what a caller allocates by, so it must agree with the blob actually made.
        EXPECT_EQ(blob.size(), PluginStateBlob::blobSize(text));

        std::vector<std::uint8_t> read;
        ASSERT_EQ(PluginStateBlob::ReadStatus::Ok, PluginStateBlob::readBlob(blob.size(), blob.data(), read));
        EXPECT_EQ(text, std::string(read.begin(), read.end()));
    }
}

TEST(PluginStateBlob, CompressionBufferIsNeverBelowEitherBound) {
    for (std::size_t n : {0u, 1u, 4095u, 4096u, 16384u, 1000000u}) {
        // Integer divisions make this bound step up at multiples: 4095 gives 4095 + 11 = 4106,
        // while 4096 gives 4096 + 1 + 11 = 4108. That is why both neighbours are in the list.
        const std::size_t classic = n + n / 4096 + n / 16384 + 11;
        EXPECT_GE(PluginStateBlob::compressionBound(n), classic) << n;
        EXPECT_GE(PluginStateBlob::compressionBound(n), ::compressBound(n)) << n;
    }
    // Incompressible text needs the whole bound.
    std::mt19937 random(7);
    // Random bytes do not compress, so the stream comes out slightly longer than the text and a
    // buffer of only the text's size would fail. The fixed seed gives the same bytes on every run.
    std::string noise(70000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    const std::vector<std::uint8_t> blob = PluginStateBlob::makeBlob(noise);
    // Has to stop the test here: on an empty blob, size() - 4 below would wrap around.
    ASSERT_FALSE(blob.empty());
    EXPECT_EQ(noise, inflateAll(blob.data() + 4, blob.size() - 4, noise.size()));
}

TEST(PluginStateBlob, CopyNeedsExactlyTheBlobSizeAndLeavesAWrongBufferUntouched) {
    const std::uint32_t size = PluginStateBlob::blobSize(kStateText);
    ASSERT_GT(size, 4u);
    // One byte too few and one too many are both refused: the size must match, not merely suffice.
    // 4 would hold only the length word, and -1 must not turn into a huge unsigned size.
    for (std::int64_t offered : {std::int64_t(size) - 1, std::int64_t(size) + 1, std::int64_t(4),
                                 std::int64_t(0), std::int64_t(-1)}) {
        // Eight spare bytes keep a write of the wrong length inside the vector, where the fill
        // pattern reveals it.
        std::vector<std::uint8_t> buffer(size + 8, 0xA5);
        EXPECT_FALSE(PluginStateBlob::writeBlob(kStateText, offered, buffer.data())) << offered;
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xA5; }))
            << offered;
    }
    EXPECT_FALSE(PluginStateBlob::writeBlob(kStateText, size, nullptr));

    // One guard byte after the blob shows whether the successful write stops in time.
    std::vector<std::uint8_t> buffer(size + 1, 0xA5);
    EXPECT_TRUE(PluginStateBlob::writeBlob(kStateText, size, buffer.data()));
    EXPECT_EQ(0xA5, buffer[size]) << "wrote past the blob";
}

TEST(PluginStateBlob, ReaderRefusesEveryBadBlobAndGivesNoText) {
    using Status = PluginStateBlob::ReadStatus;
    const std::vector<std::uint8_t> good = PluginStateBlob::makeBlob(kStateText);
    const std::vector<std::uint8_t> stream(good.begin() + 4, good.end());

    std::vector<std::uint8_t> flipped = good;
    // Damages the middle of the blob, well past the length word, so the length check still passes
    // and the fault has to be found while inflating.
    flipped[good.size() / 2] ^= 0x40;
    std::vector<std::uint8_t> badAdler = good;
    // A zlib stream ends with its Adler-32 checksum, so changing the last byte leaves the
    // compressed data intact and only the checksum wrong.
    badAdler.back() ^= 0x01;

    struct Case {
        const char* name;
        std::vector<std::uint8_t> blob;
        std::int64_t size; // -2: the vector's size
        bool nullBytes;
        Status expected;
    };
    // The length is judged before the stream. The bound is 1032 for each stream byte plus 1024, so
    // 1032 * size + 1025 is the first value refused as implausible. A length one too large passes
    // that check but the stream ends early, giving LengthMismatch; one too small leaves text over,
    // giving Damaged. The negative size is -5 because -2 is taken as the marker.
    const Case cases[] = {
        {"null bytes", good, -2, true, Status::TooShort},
        {"no bytes", {}, 0, false, Status::TooShort},
        {"three bytes", {1, 0, 0}, -2, false, Status::TooShort},
        {"negative size", good, -5, false, Status::TooShort},
        {"length only, zero", {0, 0, 0, 0}, -2, false, Status::Damaged},
        {"length of 4 GB on a tiny blob", handBlob(0xFFFFFFFFu, stream), -2, false,
         Status::LengthImplausible},
        {"length just past the bound",
         handBlob(static_cast<std::uint32_t>(stream.size() * 1032 + 1025), stream), -2, false,
         Status::LengthImplausible},
        {"length larger than the text", handBlob(static_cast<std::uint32_t>(kStateText.size() + 1), stream),
         -2, false, Status::LengthMismatch},
        {"length smaller than the text", handBlob(static_cast<std::uint32_t>(kStateText.size() - 1), stream),
         -2, false, Status::Damaged},
        {"length zero for a text", handBlob(0, stream), -2, false, Status::Damaged},
        {"stream cut short", good, static_cast<std::int64_t>(good.size()) - 3, false, Status::Damaged},
        {"flipped byte", flipped, -2, false, Status::Damaged},
        {"bad checksum", badAdler, -2, false, Status::Damaged},
        {"not zlib at all",
         handBlob(static_cast<std::uint32_t>(kStateText.size()),
                  std::vector<std::uint8_t>(kStateText.begin(), kStateText.end())),
         -2, false, Status::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t size = c.size == -2 ? static_cast<std::int64_t>(c.blob.size()) : c.size;
        // Starts with old content, so the test fails if a refusal merely leaves the output as it
        // was.
        std::vector<std::uint8_t> text = {'o', 'l', 'd'};
        EXPECT_EQ(c.expected, PluginStateBlob::readBlob(size, c.nullBytes ? nullptr : c.blob.data(), text));
        EXPECT_TRUE(text.empty());
    }
}

TEST(PluginStateBlob, LengthBoundFollowsTheMostZlibCanExpand) {
    // Three bytes cannot hold the length word, so no text is possible. Four bytes leave an empty
    // stream and only the constant 1024, and each further byte adds 1032.
    EXPECT_EQ(0u, PluginStateBlob::maximumTextLength(3));
    EXPECT_EQ(1024u, PluginStateBlob::maximumTextLength(4));
    EXPECT_EQ(1032u + 1024u, PluginStateBlob::maximumTextLength(5));
    // zlib's best case really stays under the bound: a long run of one byte.
    const std::string run(4000000, '\0');
    const std::vector<std::uint8_t> blob = PluginStateBlob::makeBlob(run);
    ASSERT_FALSE(blob.empty());
    // If the bound were too tight, the reader would refuse a blob that the writer itself made;
    // four million equal bytes come close to the best ratio deflate can reach.
    EXPECT_LE(run.size(), PluginStateBlob::maximumTextLength(blob.size()));
    std::vector<std::uint8_t> text;
    EXPECT_EQ(PluginStateBlob::ReadStatus::Ok, PluginStateBlob::readBlob(blob.size(), blob.data(), text));
    EXPECT_EQ(run.size(), text.size());
}

// A few kilobytes of blob may not inflate to more than a state can be: the
// cap holds whatever the blob's size would allow.
TEST(PluginStateBlob, TextsPastTheCapAreRefusedBeforeInflating) {
    const std::uint64_t cap = PluginStateBlob::kMaximumTextLength;
    // A blob of 1 MiB would allow about a gigabyte by the ratio alone, so here the cap decides.
    EXPECT_EQ(cap, PluginStateBlob::maximumTextLength(1 << 20));
    // Multiplying this size by 1032 would overflow 64 bits; the answer must still be the cap and
    // not a wrapped product.
    EXPECT_EQ(cap, PluginStateBlob::maximumTextLength(std::numeric_limits<std::int64_t>::max()));

    // The cap is inclusive: a text of exactly this length is still read, and one byte more is
    // refused below.
    const std::string atCap(cap, ' ');
    const std::vector<std::uint8_t> fits = PluginStateBlob::makeBlob(atCap);
    std::vector<std::uint8_t> text;
    EXPECT_EQ(PluginStateBlob::ReadStatus::Ok, PluginStateBlob::readBlob(fits.size(), fits.data(), text));
    EXPECT_EQ(cap, text.size());

    // The writer does not apply the cap, which lets the test obtain an intact blob whose only
    // fault is its length.
    const std::vector<std::uint8_t> past = PluginStateBlob::makeBlob(std::string(cap + 1, ' '));
    ASSERT_LT(past.size(), 16u * 1024u) << "a small blob";
    EXPECT_EQ(PluginStateBlob::ReadStatus::LengthImplausible,
              PluginStateBlob::readBlob(past.size(), past.data(), text));
    EXPECT_TRUE(text.empty());

    // A length word within the cap over a stream that inflates past it stops
    // one byte beyond the recorded length.
    std::vector<std::uint8_t> lying = past;
    setLengthWord(lying, static_cast<std::uint32_t>(cap));
    EXPECT_EQ(PluginStateBlob::ReadStatus::Damaged, PluginStateBlob::readBlob(lying.size(), lying.data(), text));
    EXPECT_TRUE(text.empty());
}

TEST(PluginStateBlob, TextStoredByAnOlderWriterWithATerminatorStillReads) {
    // Earlier writers counted and compressed a final NUL; the length word
    // still describes what was compressed, so the blob reads whole.
    std::string withNul = kStateText;
    withNul.push_back('\0');
    const std::vector<std::uint8_t> blob =
        handBlob(static_cast<std::uint32_t>(withNul.size()), zlibOf(withNul));
    std::vector<std::uint8_t> text;
    ASSERT_EQ(PluginStateBlob::ReadStatus::Ok, PluginStateBlob::readBlob(blob.size(), blob.data(), text));
    // The terminator comes back as part of the text, one byte longer than kStateText; the reader
    // does not strip it.
    EXPECT_EQ(withNul, std::string(text.begin(), text.end()));
}

// Random and mutated blobs, seeded so a failure repeats: the reader never
// crashes, never accepts a length beyond what the blob could carry, and
// either gives exactly the recorded number of bytes or nothing.
TEST(PluginStateBlob, SeededFuzzOfTheReader) {
    // The order of the random draws decides every blob, so adding or moving a draw changes all
    // later rounds.
    std::mt19937 random(20261214);
    const std::vector<std::uint8_t> good =
        PluginStateBlob::makeBlob(kStateText + std::string(300, ' ') + kStateText);
    ASSERT_FALSE(good.empty());
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<std::uint8_t> blob;
        // Each of the four kinds gets 1000 of the 4000 rounds.
        switch (round % 4) {
        case 0: { // pure noise
            // Lengths run from 0 to 63, so blobs too short for a length word occur as well.
            blob.resize(random() % 64);
            for (auto& b : blob)
                b = static_cast<std::uint8_t>(random());
            break;
        }
        case 1: { // a few flipped bytes
            blob = good;
            // One to three changes; the XOR value is 1 to 255 and never 0, so each one really
            // alters its byte.
            for (int k = 1 + random() % 3; k > 0; --k)
                blob[random() % blob.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
            break;
        }
        case 2: { // cut or padded
            blob = good;
            // The new size runs from 0 to 15 bytes past the original, which covers the empty blob,
            // every cut and a short padding.
            const std::size_t cut = random() % (blob.size() + 16);
            blob.resize(cut, static_cast<std::uint8_t>(random()));
            break;
        }
        default: { // any length word over the good stream
            blob = good;
            // The random shift spreads the lengths over all magnitudes. Without it nearly every
            // 32-bit value would lie beyond the bound, and the later checks would hardly be
            // reached.
            setLengthWord(blob, static_cast<std::uint32_t>(random()) >> (random() % 32));
            break;
        }
        }
        std::vector<std::uint8_t> text;
        const auto status = PluginStateBlob::readBlob(blob.size(), blob.data(), text);
        // The size test comes first because lengthWord() reads four bytes without checking.
        if (blob.size() >= 4 && lengthWord(blob) > PluginStateBlob::maximumTextLength(blob.size())) {
            ASSERT_EQ(PluginStateBlob::ReadStatus::LengthImplausible, status) << round;
        }
        if (status == PluginStateBlob::ReadStatus::Ok) {
            ++accepted;
            ASSERT_EQ(lengthWord(blob), text.size()) << round;
        } else {
            ASSERT_TRUE(text.empty()) << round;
        }
    }
    // The padded and the untouched cases do reach the accepting path.
    EXPECT_GT(accepted, 0);
}
