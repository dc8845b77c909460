/*
 * Checks FileStream on real files: the exact messages of failed extractions and insertions, the
 * position and size arithmetic, 64-bit seeks, byte order, and closing by the destructor. Most
 * failures are table rows holding a lambda and the expected text; failure() runs the lambda and
 * turns the exception into its message. Such a message usually joins the stream's own part, a
 * colon, and the error text of the underlying File. The last tests cover Util::readFileContents,
 * which reports the File error through a Result.
 */
#include "kvbase/util/FileStream.h"
#include "kvbase/util/DataStreamIO.h"

#include "StreamTestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Util::File;
using Util::FileStream;

// Runs the action and returns the message of the DataStreamIO it throws. Without an exception the
// result is a text that matches no expected message, so the comparison fails readably. Exceptions
// of other types pass through to the test framework.
std::string failure(const std::function<void()>& action) {
    try {
        action();
    } catch (const Util::Exception::DataStreamIO& e) {
        return e.message().toStdString();
    }
    return "(no exception)";
}

class FileStreamTest : public ::testing::Test {
protected:
    // A read stream over the bytes.
    FileStream reader(const Bytes& bytes) {
        // The counter gives each reader its own file (in0.bin, in1.bin), so one test can hold
        // several streams without overwriting their bytes.
        const std::string path = m_folder.path("in" + std::to_string(m_count++) + ".bin");
        // The file has to exist before the stream is built, since opening a missing file for
        // reading throws.
        StreamTestFolder::put(path, bytes);
        return FileStream(String(path), File::Read);
    }

    // Belongs to the fixture, so it outlives the streams that a test body opens inside it.
    StreamTestFolder m_folder;
    int m_count = 0;
};

TEST_F(FileStreamTest, OpenFailureCarriesTheFileMessage) {
    try {
        FileStream stream(String(m_folder.path("missing.bin")), File::Read);
        FAIL() << "no exception";
    } catch (const Util::Exception::DataStreamIO& e) {
        // The stream puts "Can't open file: " before the message that File gives for the same
        // failure, and keeps the error number of the open.
        EXPECT_EQ(e.message(), "Can't open file: Error opening file");
        EXPECT_EQ(e.sourceFile(), "frameworks/kvbase/src/kvbase/util/filestream");
        EXPECT_EQ(e.systemErrorCode(), ENOENT);
        EXPECT_TRUE(e.description().toStdString().ends_with("\nDataStreamIO\n"));
    }
}

TEST_F(FileStreamTest, ExtractionFailureShowsTheValueBeforeTheCall) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<void(FileStream&)> extract;
        const char* message;
    };
    const Case cases[] = {
        {"IntAtEnd",
         {},
         [](FileStream& s) {
             // The message must show 7, the value the variable held before the call, because no
             // bytes arrived to replace it.
             int value = 7;
             s.extract(value);
         },
         "Can't extract 7: Attempt to read 4 bytes, only read 0 bytes"},
        {"IntShort",
         {1, 2},
         [](FileStream& s) {
             int value = -12;
             s.extract(value);
             // Two of the four bytes exist, so extract must throw before this line is reached.
             ADD_FAILURE() << "value " << value;
         },
         "Can't extract -12: Attempt to read 4 bytes, only read 2 bytes"},
        {"CharShownAsItself",
         {},
         [](FileStream& s) {
             char value = 'Q';
             s.extract(value);
         },
         "Can't extract Q: Attempt to read 1 bytes, only read 0 bytes"},
        {"UCharInDecimal",
         {},
         [](FileStream& s) {
             unsigned char value = 200;
             s.extract(value);
         },
         "Can't extract 200: Attempt to read 1 bytes, only read 0 bytes"},
        {"SCharInDecimal",
         {},
         [](FileStream& s) {
             signed char value = -3;
             s.extract(value);
         },
         "Can't extract -3: Attempt to read 1 bytes, only read 0 bytes"},
        {"ULongFourBytes",
         {1, 2, 3},
         [](FileStream& s) {
             // The value lies above the signed 32-bit maximum, so the text proves unsigned
             // printing. The message also pins the width at 4 bytes, whatever size the platform
             // gives to long.
             std::uint32_t value = 4000000000u;
             s.extractULong(value);
         },
         "Can't extract 4000000000: Attempt to read 4 bytes, only read 3 bytes"},
        {"LongLong",
         {},
         [](FileStream& s) {
             // Below the signed 32-bit minimum, so a value cut to 32 bits would print differently.
             long long value = -9000000000ll;
             s.extract(value);
         },
         "Can't extract -9000000000: Attempt to read 8 bytes, only read 0 bytes"},
        {"ByValueShowsZero",
         {},
         [](FileStream& s) { s.extractInt(); },
         "Can't extract 0: Attempt to read 4 bytes, only read 0 bytes"},
        {"BoolAsSignedChar",
         {},
         [](FileStream& s) {
             // The variable is true, yet the message shows 0: the byte is read into a separate
             // signed char that starts at 0, not into the caller's bool.
             bool value = true;
             s.extract(value);
         },
         "Can't extract 0: Attempt to read 1 bytes, only read 0 bytes"},
        {"StringLength",
         {1, 0},
         [](FileStream& s) {
             // Two bytes cannot fill the 4-byte length that precedes the text, so the failure is
             // reported for the length as a number and not for a string.
             String text;
             s.extract(text);
         },
         "Can't extract 0: Attempt to read 4 bytes, only read 2 bytes"},
        {"StringText",
         {10, 0, 0, 0, 'a', 'b', 'c'},
         [](FileStream& s) {
             // The length reads as 10 from its little-endian bytes, then only three bytes of text
             // follow. The message says "string" and not the old content.
             String text("kept");
             s.extract(text);
         },
         "Can't extract string: Attempt to read 10 bytes, only read 3 bytes"},
        {"ImprobableLength",
         {0x41, 0x0D, 0x03, 0x00},
         [](FileStream& s) {
             // Little-endian 0x00030D41 is 200001. The length is refused before any text is read,
             // so the message has no part about missing bytes even though no text follows.
             String text;
             s.extract(text);
         },
         "Improbable string length 200001"},
        {"Vector",
         {1, 2, 3},
         [](FileStream& s) {
             // The vector's size on entry sets how many bytes are asked for.
             Bytes vector(5);
             s.extract(vector);
         },
         "Can't extract 5 bytes: Attempt to read 5 bytes, only read 3 bytes"},
        {"Read",
         {},
         [](FileStream& s) {
             char raw[8];
             s.read(8, raw);
         },
         "Can't read 8 bytes: Attempt to read 8 bytes, only read 0 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stream for each row, because a failed read leaves the previous one at its end.
        FileStream stream = reader(c.bytes);
        EXPECT_EQ(failure([&] { c.extract(stream); }), c.message);
    }
}

TEST_F(FileStreamTest, FailedExtractionKeepsTheDestination) {
    // Two bytes do arrive here, but a partial value must not reach the caller's variable.
    FileStream ints = reader({1, 2});
    int value = 7;
    EXPECT_ANY_THROW(ints.extract(value));
    EXPECT_EQ(value, 7);

    // The length is extracted successfully and the text then fails, so a string must not be
    // cleared or resized before its text is complete.
    FileStream strings = reader({10, 0, 0, 0, 'a', 'b', 'c'});
    String text("kept");
    EXPECT_ANY_THROW(strings.extract(text));
    EXPECT_EQ(text, "kept");
}

TEST_F(FileStreamTest, InsertionFailureShowsTheValueAndTheFileMessage) {
    struct Case {
        const char* name;
        std::function<void(FileStream&)> insert;
        const char* message;
    };
    // The values show what is written first. With the length prefix on, inserting "abc" fails at
    // the number 3, not at the text; true is written as a signed char and shows as 1.
    const Case cases[] = {
        {"Int", [](FileStream& s) { s.insert(5); },
         "Can't insert 5: Attempt to write 4 bytes, only wrote 0 bytes"},
        {"Char", [](FileStream& s) { s.insert('%'); },
         "Can't insert %: Attempt to write 1 bytes, only wrote 0 bytes"},
        {"Long", [](FileStream& s) { s.insertLong(-5); },
         "Can't insert -5: Attempt to write 4 bytes, only wrote 0 bytes"},
        {"BoolAsSignedChar", [](FileStream& s) { s.insert(true); },
         "Can't insert 1: Attempt to write 1 bytes, only wrote 0 bytes"},
        {"StringLengthFirst", [](FileStream& s) { s.insert(String("abc")); },
         "Can't insert 3: Attempt to write 4 bytes, only wrote 0 bytes"},
        {"StringText",
         [](FileStream& s) {
             // With the prefix off the text is the first thing written, so the message names the
             // text itself.
             s.setStringLengthPrefix(false);
             s.insert(String("abc"));
         },
         "Can't insert abc: Attempt to write 3 bytes, only wrote 0 bytes"},
        // The text's own "%2" must not take the file message's place.
        {"StringWithPlaceholder",
         [](FileStream& s) {
             s.setStringLengthPrefix(false);
             s.insert(String("50%2"));
         },
         "Can't insert 50%2: Attempt to write 4 bytes, only wrote 0 bytes"},
        {"Vector",
         [](FileStream& s) {
             s.insert(Bytes{1, 2});
         },
         "Can't insert 2 bytes: Attempt to write 2 bytes, only wrote 0 bytes"},
        {"Write", [](FileStream& s) { s.write(3, "abc"); },
         "Can't write 3 bytes: Attempt to write 3 bytes, only wrote 0 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened for reading, so the file accepts no bytes and each insertion fails with 0
        // written.
        FileStream readOnly = reader({});
        EXPECT_EQ(failure([&] { c.insert(readOnly); }), c.message);
    }
}

TEST_F(FileStreamTest, AtEndOnlyAfterAReadFailedAtTheEnd) {
    FileStream stream = reader({1, 2});
    EXPECT_FALSE(stream.atEnd());
    // Takes both bytes. The end indicator is set by a read that runs into the end, not by reaching
    // it, so remaining() is already 0 while atEnd() is still false. A loop that tests only atEnd()
    // would run into one failing read.
    stream.extractShort();
    EXPECT_FALSE(stream.atEnd()) << "reading up to the last byte is not the end yet";
    EXPECT_EQ(stream.remaining(), 0u);
    EXPECT_ANY_THROW(stream.extractChar());
    EXPECT_TRUE(stream.atEnd());
}

TEST_F(FileStreamTest, SizeAndPositionFollowTheWriting) {
    const std::string path = m_folder.path("out.bin");
    FileStream stream(String(path), File::Write);
    // Each insert returns the stream, which allows the chain; three 4-byte ints make 12 bytes.
    stream.insert(1).insert(2).insert(3);
    EXPECT_EQ(stream.position(), 12u);
    EXPECT_EQ(stream.size(), 12u) << "bytes still in the stream's buffer count";
    EXPECT_EQ(stream.remaining(), 0u);
    // Moving back does not shorten the file: 12 - 4 = 8 bytes remain.
    stream.seek(4);
    EXPECT_EQ(stream.remaining(), 8u);
}

TEST_F(FileStreamTest, SkipPastFourGibibytesSeeksIn64Bits) {
    FileStream stream = reader({1, 2, 3});
    // Seeking past the end of this three-byte file is allowed. The skip then crosses the 32-bit
    // limit: 0xFFFFFFF0 + 0x20 = 0x100000010.
    stream.seek(0xFFFFFFF0ull);
    stream.skip(0x20);
    EXPECT_EQ(stream.position(), 0x100000010ull) << "not wrapped round to 0x10";
    // 2^32 has 32 zero low bits, so an offset cut to 32 bits would land at 0.
    stream.seek(4294967296ull);
    EXPECT_EQ(stream.position(), 4294967296ull);
}

TEST_F(FileStreamTest, SeekFailureCarriesTheOffset) {
    FileStream stream = reader({1, 2, 3});
    // 2^64 - 1 does not fit a signed 64-bit file offset. It appears twice in the text because both
    // the stream and the File name it.
    EXPECT_EQ(failure([&] { stream.seek(18446744073709551615ull); }),
              "Can't seek to 18446744073709551615: Seek to 18446744073709551615 failed");
    // The failed seek left the position at 0, so the first byte is read.
    EXPECT_EQ(stream.extractUChar(), 1) << "the stream stays usable";
}

TEST_F(FileStreamTest, ErrorNumberOfTheFailedCallIsReported) {
    FileStream readOnly = reader({});
    try {
        readOnly.insert(1);
        FAIL() << "no exception";
    } catch (const Util::Exception::DataStreamIO& e) {
        // EBADF is the system's answer to writing through a descriptor opened for reading only.
        // The line is merely checked to be positive, since it belongs to another source file.
        EXPECT_EQ(e.systemErrorCode(), EBADF);
        EXPECT_GT(e.line(), 0);
    }
}

TEST_F(FileStreamTest, DestructorClosesAndKeepsTheData) {
    const std::string path = m_folder.path("kept.bin");
    {
        // The inner block ends the stream's life, so the file is read back only after the
        // destructor has flushed and closed it.
        FileStream stream(String(path), File::Write);
        // Has to precede the insertions, as it governs both the length prefix and the short: 2
        // becomes 0, 0, 0, 2 and 0x0102 becomes 1, 2. The read tests above rely on the
        // little-endian default.
        stream.setByteOrder(Util::DataStream::BigEndian);
        stream.insert(String("hi")).insert(static_cast<unsigned short>(0x0102));
    }
    EXPECT_EQ(StreamTestFolder::bytesOf(path), (Bytes{0, 0, 0, 2, 'h', 'i', 1, 2}));
}

class ReadFileContentsTest : public ::testing::Test {
protected:
    StreamTestFolder m_folder;
};

TEST_F(ReadFileContentsTest, ReadsTheWholeFile) {
    const std::string path = m_folder.path("whole.bin");
    // The zero at the front and the 0xFF show that the content is taken as raw bytes, with no
    // terminator.
    StreamTestFolder::put(path, Bytes{0, 1, 2, 0xFF});
    const Util::Result<Bytes> contents = Util::readFileContents(String(path));
    ASSERT_TRUE(contents.ok());
    EXPECT_EQ(contents.value(), (Bytes{0, 1, 2, 0xFF}));
}

TEST_F(ReadFileContentsTest, EmptyFileIsNoError) {
    const std::string path = m_folder.path("empty.bin");
    StreamTestFolder::put(path, Bytes{});
    // An empty vector is a valid result, so a caller must use ok(), not the size, to detect a
    // failure.
    const Util::Result<Bytes> contents = Util::readFileContents(String(path));
    ASSERT_TRUE(contents.ok());
    EXPECT_TRUE(contents.value().empty());
}

TEST_F(ReadFileContentsTest, FailureIsTheOpenError) {
    const std::string path = m_folder.path("missing.bin");
    const Util::Result<Bytes> contents = Util::readFileContents(String(path));
    ASSERT_FALSE(contents.ok());
    // The File error comes through unchanged, without the "Can't open file: " that FileStream puts
    // before it.
    EXPECT_EQ(contents.error().code(), 2);
    EXPECT_EQ(contents.error().message(), "Error opening file");
    EXPECT_EQ(contents.error().path(), String(path));
    EXPECT_EQ(contents.error().systemCode(), checked_value<int>(ENOENT));
}

} // namespace
