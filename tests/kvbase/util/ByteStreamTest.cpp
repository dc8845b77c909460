/*
 * Exercises a memory stream that reads and writes through one shared position: construction, reads
 * that run out of data, writes that overwrite or grow, and the 32-bit limit on size and position.
 * Most failures are checked by their exact message, which a small helper turns into a string, and
 * then by what the failed call left behind in the position and the target. Numbers are stored
 * least significant byte first, and a string is preceded by its length in four bytes.
 */
#include "kvbase/util/ByteStream.h"
#include "kvbase/util/DataStreamIO.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Util::ByteStream;

// The message of the DataStreamIO the action throws; "(no exception)" otherwise.
std::string byteStreamFailure(const std::function<void()>& action) {
    // Only the stream's own exception is turned into text; another type passes through and fails
    // the test by itself.
    try {
        action();
    } catch (const Util::Exception::DataStreamIO& e) {
        return e.message().toStdString();
    }
    return "(no exception)";
}

TEST(ByteStreamConstruction, CopiesTakesOverOrReserves) {
    const char source[] = "abc";
    ByteStream copied(3, source);
    EXPECT_EQ(copied.bytes(), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(copied.position(), 0u);

    ByteStream fromNothing(0, nullptr);
    EXPECT_EQ(fromNothing.size(), 0u);
    EXPECT_TRUE(fromNothing.atEnd());

    Bytes vector{1, 2, 3, 4};
    // A moved vector hands over its buffer, so an unchanged data address after construction proves
    // that no bytes were copied.
    const std::uint8_t* storage = vector.data();
    ByteStream taken(std::move(vector));
    EXPECT_TRUE(vector.empty()); // NOLINT(bugprone-use-after-move): the source is left empty
    EXPECT_EQ(taken.bytes().data(), storage) << "no copy";
    EXPECT_EQ(taken.size(), 4u);

    // A lone number sets aside capacity and adds no bytes, so the stream still starts out empty.
    ByteStream reserved(64);
    EXPECT_EQ(reserved.size(), 0u);
    EXPECT_GE(reserved.bytes().capacity(), 64u);
}

TEST(ByteStreamBounds, FailedKindExtractionLeavesPositionAndValue) {
    ByteStream stream(3, "\x01\x02\x03");
    // One byte is left after the seek, too few for a four-byte int but enough for the single-byte
    // read that follows the failure.
    stream.seek(2);
    int value = 77;
    EXPECT_EQ(byteStreamFailure([&] { stream.extract(value); }), "Can't extract 4 bytes at position 2, total size 3");
    EXPECT_EQ(value, 77);
    EXPECT_EQ(stream.position(), 2u);
    EXPECT_EQ(stream.extractUChar(), 3) << "the stream stays usable";
}

TEST(ByteStreamBounds, EachExtractionReportsItsSize) {
    struct Case {
        const char* message;
        std::function<void(ByteStream&)> extract;
    };
    // The string case reports 4 bytes because it already fails on its length field. A raw read has
    // a message of its own, without position or total size.
    const Case cases[] = {
        {"Can't extract 8 bytes at position 0, total size 0",
         [](ByteStream& s) {
             s.extractDouble();
         }},
        {"Can't extract 4 bytes at position 0, total size 0",
         [](ByteStream& s) {
             s.extractULong();
         }},
        {"Can't extract 4 bytes at position 0, total size 0",
         [](ByteStream& s) {
             s.extractLong();
         }},
        {"Can't extract 8 bytes at position 0, total size 0",
         [](ByteStream& s) {
             s.extractLongLong();
         }},
        {"Can't extract 2 bytes at position 0, total size 0",
         [](ByteStream& s) {
             s.extractUShort();
         }},
        {"Can't extract 1 bytes at position 0, total size 0",
         [](ByteStream& s) {
             s.extractChar();
         }},
        {"Can't extract 1 bytes at position 0, total size 0",
         [](ByteStream& s) {
             s.extractBool();
         }},
        {"Can't extract 4 bytes at position 0, total size 0",
         [](ByteStream& s) {
             String text;
             s.extract(text);
         }},
        {"Can't read 2 bytes",
         [](ByteStream& s) {
             char raw[2];
             s.read(2, raw);
         }},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh stream, so every message starts from position 0.
        ByteStream empty;
        EXPECT_EQ(byteStreamFailure([&] { c.extract(empty); }), c.message);
    }
}

TEST(ByteStreamBounds, ByValueFailsLikeByReference) {
    ByteStream stream(2, "\x01\x02");
    stream.seek(1);
    short byReference = 0;
    const std::string expected = "Can't extract 2 bytes at position 1, total size 2";
    EXPECT_EQ(byteStreamFailure([&] { stream.extract(byReference); }), expected);
    EXPECT_EQ(byteStreamFailure([&] { stream.extractShort(); }), expected);
}

TEST(ByteStreamBounds, FailedVectorExtractionEmptiesTheVector) {
    ByteStream stream(5, "\x01\x02\x03\x04\x05");
    stream.seek(2);
    // The vector's size on entry says how many bytes are wanted: 5 here, while 3 remain after the
    // seek. The failure clears the vector, unlike the int above, which keeps its value.
    Bytes vector(5, 0xEE);
    EXPECT_EQ(byteStreamFailure([&] { stream.extract(vector); }), "Can't read 5 bytes");
    EXPECT_TRUE(vector.empty());
    EXPECT_EQ(stream.position(), 2u);
}

TEST(ByteStreamBounds, StringTooShortConsumesTheLengthAndLeavesNull) {
    // The length bytes 0A 00 00 00 give 10, but three bytes follow. The literal is split because a
    // hex escape takes in every hex digit after it, so "\x00abc" would be read as one character.
    ByteStream stream(7, "\x0A\x00\x00\x00"
                         "abc");
    String text("kept?");
    EXPECT_EQ(byteStreamFailure([&] { stream.extract(text); }), "Can't read string of length 10");
    EXPECT_TRUE(text.isNull());
    // Only the string's bytes failed to come; the length was already consumed, so the position
    // stands at 4 and not back at 0.
    EXPECT_EQ(stream.position(), 4u);
}

TEST(ByteStreamBounds, ImprobableLengthLeavesNull) {
    // These bytes read as 0x00030D41, which is 200001. Nothing follows them, yet the message names
    // the improbable length, so that check comes before the one for missing bytes.
    ByteStream stream(4, "\x41\x0D\x03\x00");
    String text("kept?");
    EXPECT_EQ(byteStreamFailure([&] { stream.extract(text); }), "Improbable string length 200001");
    EXPECT_TRUE(text.isNull());
}

TEST(ByteStreamWriting, WritesOverwriteInPlaceAndGrowOnlyPastTheEnd) {
    ByteStream stream(8, "\x11\x11\x11\x11\x22\x22\x22\x22");
    stream.insert(0);
    EXPECT_EQ(stream.size(), 8u);
    EXPECT_EQ(stream.bytes(), (Bytes{0, 0, 0, 0, 0x22, 0x22, 0x22, 0x22}));
    EXPECT_EQ(stream.position(), 4u);

    // From position 6 of 8, two of the four bytes overwrite and two extend the stream to 10.
    stream.seek(6);
    stream.insert(static_cast<unsigned int>(0xAABBCCDD));
    EXPECT_EQ(stream.bytes(), (Bytes{0, 0, 0, 0, 0x22, 0x22, 0xDD, 0xCC, 0xBB, 0xAA}));
}

TEST(ByteStreamWriting, SeekBeyondTheEndLeavesAZeroGap) {
    ByteStream stream(4, "abcd");
    // Seeking alone does not grow the stream; the write does. It fills positions 4 to 9 with zeros
    // and puts its byte at 10, which makes the size 11.
    stream.seek(10);
    stream.insert(static_cast<unsigned char>(0x7F));
    EXPECT_EQ(stream.size(), 11u);
    EXPECT_EQ(stream.bytes(), (Bytes{'a', 'b', 'c', 'd', 0, 0, 0, 0, 0, 0, 0x7F}));
    EXPECT_EQ(stream.position(), 11u);
}

TEST(ByteStreamWriting, PositionBeyondTheEndCountsIn32Bits) {
    ByteStream stream(4, "abcd");
    stream.seek(6);
    EXPECT_TRUE(stream.atEnd());
    // The count is size minus position in unsigned 32-bit arithmetic: 4 - 6 wraps to 4294967294.
    // Past the end it is therefore no measure of readable bytes; atEnd() and the extraction itself
    // still answer correctly.
    EXPECT_EQ(stream.remaining(), 4294967294u);
    EXPECT_EQ(byteStreamFailure([&] { stream.extractChar(); }), "Can't extract 1 bytes at position 6, total size 4");
}

TEST(ByteStreamWriting, AtEndOnlyOnceEverythingIsRead) {
    ByteStream stream(2, "ab");
    EXPECT_FALSE(stream.atEnd());
    stream.extractChar();
    EXPECT_FALSE(stream.atEnd());
    stream.extractChar();
    EXPECT_TRUE(stream.atEnd());
}

// The stream never goes past 4294967295 bytes: a position or an end beyond
// that would wrap round to the start of the data. Checked by arithmetic
// alone: nothing here allocates more than a few bytes.
TEST(ByteStreamLimit, WritePastTheLimitFailsInsteadOfWrapping) {
    ByteStream stream;
    // The limit itself is a valid position; from there even a single byte would end at 4294967296.
    stream.seek(0xFFFFFFFFu);
    EXPECT_EQ(stream.position(), 0xFFFFFFFFu);
    EXPECT_EQ(byteStreamFailure([&] { stream.insert(1); }),
              "Can't write 4 bytes at position 4294967295: a memory stream holds at most 4294967295 bytes");
    // The string's four-byte length is written first, so the message speaks of 4 bytes although
    // the text has one.
    EXPECT_EQ(byteStreamFailure([&] { stream.insert(String("x")); }),
              "Can't write 4 bytes at position 4294967295: a memory stream holds at most 4294967295 bytes");
    EXPECT_EQ(byteStreamFailure([&] { stream.write(1, "x"); }),
              "Can't write 1 bytes at position 4294967295: a memory stream holds at most 4294967295 bytes");
    EXPECT_EQ(stream.size(), 0u) << "nothing was allocated or written";
    EXPECT_EQ(stream.position(), 0xFFFFFFFFu);

    // 4294967280 + 16 is 4294967296, one past the limit. The 16 also shows that a byte vector is
    // written without a length in front.
    stream.seek(0xFFFFFFF0u);
    EXPECT_EQ(byteStreamFailure([&] { stream.insert(Bytes(16)); }),
              "Can't write 16 bytes at position 4294967280: a memory stream holds at most 4294967295 bytes");
}

TEST(ByteStreamLimit, SeekAndSkipPastTheLimitFailInsteadOfWrapping) {
    ByteStream stream(4, "abcd");
    stream.seek(2);
    // The target has to be checked before it is narrowed to 32 bits, where 4294967296 would become
    // 0 and look like a valid seek to the start.
    EXPECT_EQ(byteStreamFailure([&] { stream.seek(4294967296ull); }),
              "Can't seek to 4294967296: a memory stream holds at most 4294967295 bytes");
    EXPECT_EQ(stream.position(), 2u);

    stream.seek(0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 is 4294967312, so the sum must be formed in more than 32 bits for the
    // message to show it.
    EXPECT_EQ(byteStreamFailure([&] { stream.skip(0x20); }),
              "Can't seek to 4294967312: a memory stream holds at most 4294967295 bytes");
    EXPECT_EQ(stream.position(), 0xFFFFFFF0u) << "not wrapped round to 0x10";
}

TEST(ByteStreamException, CarriesTheStreamsThrowSite) {
    ByteStream empty;
    try {
        empty.extractInt();
        FAIL() << "no exception";
    } catch (const Util::Exception::DataStreamIO& e) {
        EXPECT_EQ(e.sourceFile(), "frameworks/kvbase/src/kvbase/util/bytestream");
        EXPECT_GT(e.line(), 0);
        const std::string description = e.description().toStdString();
        // Searching backwards from index 0 can match only at the start, which makes this a prefix
        // test. The prefix stops at the opening bracket, so that the test does not depend on an
        // exact line number.
        EXPECT_EQ(description.rfind("Base:\n\tCan't extract 4 bytes at position 0, total size 0\n\t"
                                    "frameworks/kvbase/src/kvbase/util/bytestream (",
                                    0),
                  0u)
            << description;
        EXPECT_TRUE(description.ends_with("\nDataStreamIO\n")) << description;
    }
}

TEST(ByteStreamException, IsAnExceptionBase) {
    ByteStream empty;
    // A handler written for the common base must catch stream failures too.
    EXPECT_THROW(empty.extractInt(), ::Exception::Base);
}

} // namespace
