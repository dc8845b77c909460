/*
 * Checks File against the real file system: what the mode combinations do to new and existing
 * files, how position, size and the end indicator behave, and what an error carries. Operations
 * report through a Result with a code, a message, the path and a system error number that may be
 * marked invalid. A table drives the mode test, while the other tests each set up their own file.
 * Some parts rely on Linux: /proc/self/fd to count descriptors, and /dev/full to make a write fail
 * only when the buffer is flushed.
 */
#include "kvbase/util/File.h"

#include "StreamTestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Util::File;

// Text for failure output; error() is asked for only when the result did fail.
std::string message(const Util::Result<>& result) {
    return result.ok() ? std::string("(ok)") : result.error().message().toStdString();
}

// Counts the entries of /proc/self/fd, where Linux lists this process's open descriptors. The
// listing's own descriptor is counted as well, so only the difference between two calls means
// anything.
std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// One row of the mode table: the state before the open, the mode, and what must follow. The
// reading and writing expectations are checked on two separate opens, so neither disturbs the
// other. When openErrno is not 0, the last two fields are not looked at.
struct OpenCase {
    const char* name;
    unsigned int mode;
    bool existsBefore;   // the file holds "hello" before the open
    int openErrno;       // 0 when the open succeeds
    bool readsFromStart; // the first byte read is 'h'
    const char* afterX;  // the content after writing "X" right after the open; null when the write fails
};

// Among the modes that can write, the old content survives when Read or Append is present and
// Truncate is not. So Write alone leaves "X", Read with Write overwrites the first byte to give
// "Xello", and Append gives "helloX". Read with Write also needs the file to exist, while Write or
// Append alone creates it. No bits at all behaves like Read.
const OpenCase kOpenCases[] = {
    {"ReadExisting", File::Read, true, 0, true, nullptr},
    {"ReadWithBitOne", 0x03, true, 0, true, nullptr},
    {"NoBitsReads", 0x00, true, 0, true, nullptr},
    {"ReadMissing", File::Read, false, ENOENT, false, nullptr},
    {"WriteTruncates", File::Write, true, 0, false, "X"},
    {"WriteCreates", File::Write, false, 0, false, "X"},
    {"WriteWithTruncate", File::Write | File::Truncate, true, 0, false, "X"},
    {"NewOnlyOnExisting", File::Write | File::NewOnly, true, EEXIST, false, nullptr},
    {"NewOnlyOnMissing", File::Write | File::NewOnly, false, 0, false, "X"},
    {"ReadWriteAloneTruncates", File::ReadWrite, true, 0, false, "X"},
    {"ReadAndWriteKeeps", File::Read | File::Write, true, 0, true, "Xello"},
    {"ReadAndWriteNeedsTheFile", File::Read | File::Write, false, ENOENT, false, nullptr},
    {"ReadAndReadWriteKeeps", File::Read | File::ReadWrite, true, 0, true, "Xello"},
    {"AppendAlone", File::Append, true, 0, false, "helloX"},
    {"AppendCreates", File::Append, false, 0, false, "X"},
    {"ReadAppend", File::Read | File::Append, true, 0, true, "helloX"},
    {"ReadWriteTruncate", File::Read | File::Write | File::Truncate, true, 0, false, "X"},
    {"TextReadWrite", File::Text | File::Read | File::Write, true, 0, true, "Xello"},
};

class FileOpenModes : public ::testing::TestWithParam<OpenCase> {
protected:
    // Puts the path back into the row's starting state. The removal comes first so that a file
    // made by the first half of the test does not survive into a row that expects none; removing a
    // missing file is no error.
    void prepare() {
        std::filesystem::remove(m_path);
        if (GetParam().existsBefore)
            StreamTestFolder::put(m_path, "hello");
    }

    // Must stay above m_path, whose initializer uses it, because members are initialized in the
    // order of declaration.
    StreamTestFolder m_folder;
    std::string m_path = m_folder.path("modes.bin");
};

TEST_P(FileOpenModes, OpensReadsAndWritesAsTheModeSays) {
    const OpenCase& c = GetParam();

    prepare();
    {
        File file{String(m_path)};
        Util::Result<> opened = file.open(c.mode);
        // A refused open must leave the object closed with mode 0. There is nothing to read or
        // write then, so the row ends here.
        if (c.openErrno != 0) {
            ASSERT_FALSE(opened.ok());
            const File::Error error = opened.error();
            EXPECT_EQ(error.domain(), "File");
            EXPECT_EQ(error.code(), 2);
            EXPECT_EQ(error.message(), "Error opening file");
            EXPECT_EQ(error.path(), String(m_path));
            EXPECT_EQ(error.systemCode(), checked_value<int>(c.openErrno));
            EXPECT_FALSE(file.isOpen());
            EXPECT_EQ(file.mode(), 0u);
            return;
        }
        ASSERT_TRUE(opened.ok()) << message(opened);
        EXPECT_EQ(file.mode(), c.mode);
        char first = 0;
        // A false here has two causes: the mode does not permit reading, as with Append alone, or
        // the open emptied the file, as with ReadWrite alone.
        EXPECT_EQ(file.read(&first, 1).ok(), c.readsFromStart);
        if (c.readsFromStart) {
            EXPECT_EQ(first, 'h');
        }
    }

    // The write is tried on a restored file and a new open, since the read above has already moved
    // the position past the first byte.
    prepare();
    {
        File file{String(m_path)};
        ASSERT_TRUE(file.open(c.mode).ok());
        const Util::Result<> written = file.write("X", 1);
        // The bytes may wait in a buffer until the close, so the write counts as successful only
        // if both results are ok. Closing also makes the content visible to the comparison below.
        const Util::Result<> closed = file.close();
        EXPECT_EQ(written.ok() && closed.ok(), c.afterX != nullptr) << message(written) << message(closed);
    }
    // The rows with a null afterX that get this far all start with "hello", which a failed write
    // must leave untouched.
    EXPECT_EQ(StreamTestFolder::textOf(m_path), c.afterX ? c.afterX : "hello");
}

// The row's name becomes part of the test's name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, FileOpenModes, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

class FileTest : public ::testing::Test {
protected:
    StreamTestFolder m_folder;
};

TEST_F(FileTest, TextModeKeepsLineEndsAsTheyAre) {
    const std::string path = m_folder.path("text.txt");
    {
        // The file is closed at the end of this block, which puts the five bytes on disk before
        // they are read back.
        File file{String(path)};
        ASSERT_TRUE(file.open(File::Text | File::Write).ok());
        ASSERT_TRUE(file.write("a\r\nb\n", 5).ok());
    }
    EXPECT_EQ(StreamTestFolder::textOf(path), "a\r\nb\n");

    File file{String(path)};
    ASSERT_TRUE(file.open(File::Text | File::Read).ok());
    char buffer[5] = {};
    ASSERT_TRUE(file.read(buffer, 5).ok());
    EXPECT_EQ(std::string(buffer, 5), "a\r\nb\n");
}

TEST_F(FileTest, OpeningAFolderFails) {
    // Names the folder itself. On Linux a plain read-only open of a folder succeeds and only the
    // reads fail with EISDIR, so refusing it in open() takes a further check.
    File folder{String(m_folder.path(""))};
    const Util::Result<> opened = folder.open(File::Read);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().code(), 2);
    EXPECT_EQ(opened.error().systemCode(), checked_value<int>(EISDIR));
}

TEST_F(FileTest, ShortReadFailsAndKeepsTheBytesThatArrived) {
    const std::string path = m_folder.path("short.bin");
    StreamTestFolder::put(path, "abcdefgh");
    File file{String(path)};
    ASSERT_TRUE(file.open(File::Read).ok());
    // Leaves 8 - 4 = 4 bytes, fewer than the 10 asked for below.
    ASSERT_TRUE(file.seek(4).ok());

    char buffer[10] = {};
    const Util::Result<> got = file.read(buffer, 10);
    ASSERT_FALSE(got.ok());
    const File::Error error = got.error();
    EXPECT_EQ(error.code(), 3);
    EXPECT_EQ(error.message(), "Attempt to read 10 bytes, only read 4 bytes");
    EXPECT_EQ(error.path(), String(path));
    // The system code is valid and 0 here, unlike the refusals of a closed file, where it is not
    // valid at all.
    EXPECT_EQ(error.systemCode(), checked_value<int>(0)) << "running into the end is no system error";
    EXPECT_EQ(std::string(buffer, 4), "efgh");
    EXPECT_TRUE(file.atEnd());
}

TEST_F(FileTest, ClosedFileRefusesWithoutErrorNumber) {
    const std::string path = m_folder.path("closed.bin");
    StreamTestFolder::put(path, "abc");
    // Never opened, so the calls below are refused before any system call could set an error
    // number.
    File file{String(path)};
    char buffer[5] = {};

    // A refused call's result with its expected code: 3 for reading, 4 for writing, 0 for seeking.
    struct Refusal {
        Util::Result<> result;
        int code;
        const char* message;
    };
    const Refusal refusals[] = {
        {file.read(buffer, 5), 3, "Attempt to read 5 bytes when not open"},
        {file.write(buffer, 5), 4, "Attempt to write 5 bytes when not open"},
        {file.seek(7), 0, "Attempt to seek to 7 when not open"},
    };
    for (const Refusal& refusal : refusals) {
        ASSERT_FALSE(refusal.result.ok()) << refusal.message;
        EXPECT_EQ(refusal.result.error().code(), refusal.code);
        EXPECT_EQ(refusal.result.error().message(), refusal.message);
        EXPECT_FALSE(refusal.result.error().systemCode().valid) << refusal.message;
        EXPECT_EQ(refusal.result.error().path(), String(path));
    }
    // Shares code 3 with read() but fails one step earlier, at working out how many bytes are
    // left, and so has its own message.
    const Util::Result<std::vector<std::uint8_t>> rest = file.readRemaining();
    ASSERT_FALSE(rest.ok());
    EXPECT_EQ(rest.error().code(), 3);
    EXPECT_EQ(rest.error().message(), "Could not get the number of bytes remaining");
    EXPECT_FALSE(rest.error().systemCode().valid);

    // Without an open file there is no position to report, so both values are marked invalid
    // instead of being 0, and atEnd() is false.
    EXPECT_FALSE(file.position().valid);
    EXPECT_FALSE(file.bytesRemaining().valid);
    EXPECT_FALSE(file.atEnd());
    EXPECT_TRUE(file.close().ok()) << "closing a closed file succeeds";
    // The file is still closed, so a null buffer or an empty vector must be settled before the
    // check that refused the read above.
    EXPECT_TRUE(file.read(nullptr, 5).ok()) << "a null buffer succeeds at once";
    std::vector<std::uint8_t> none;
    EXPECT_TRUE(file.read(none).ok()) << "an empty vector succeeds at once";
}

TEST_F(FileTest, SeeksPastFourGibibytes) {
    const std::string path = m_folder.path("far.bin");
    StreamTestFolder::put(path, "abc");
    File file{String(path)};
    ASSERT_TRUE(file.open(File::Read).ok());

    // 2^32 needs more than 32 bits and lies far beyond the three bytes; seeking there is allowed.
    ASSERT_TRUE(file.seek(4294967296ull).ok());
    EXPECT_EQ(file.position(), checked_value<std::int64_t>(4294967296ll));
    // Size minus position is negative here and would wrap to a huge unsigned number, so the result
    // has to stop at 0. readRemaining() then gives an empty vector.
    EXPECT_EQ(file.bytesRemaining(), checked_value<std::uint64_t>(0u)) << "beyond the end is 0, and valid";
    const Util::Result<std::vector<std::uint8_t>> rest = file.readRemaining();
    ASSERT_TRUE(rest.ok());
    EXPECT_TRUE(rest.value().empty());
}

TEST_F(FileTest, SeekBeyondTheOffsetRangeFailsWithTheOffset) {
    const std::string path = m_folder.path("seek.bin");
    StreamTestFolder::put(path, "abc");
    File file{String(path)};
    ASSERT_TRUE(file.open(File::Read).ok());

    // 2^64 - 1 is beyond the signed 64-bit range of file offsets. Code 0 is the same as for
    // seeking in a closed file, but here the system code is valid.
    const Util::Result<> moved = file.seek(18446744073709551615ull);
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error().code(), 0);
    EXPECT_EQ(moved.error().message(), "Seek to 18446744073709551615 failed");
    EXPECT_EQ(moved.error().systemCode(), checked_value<int>(EINVAL));
}

TEST_F(FileTest, ReadRemainingTakesTheRestFromThePosition) {
    const std::string path = m_folder.path("rest.bin");
    StreamTestFolder::put(path, "hello");
    File file{String(path)};
    ASSERT_TRUE(file.open(File::Read).ok());
    ASSERT_TRUE(file.seek(2).ok());
    // 5 bytes less the position 2 leaves 3, the length of "llo".
    EXPECT_EQ(file.bytesRemaining(), checked_value<std::uint64_t>(3u));

    Util::Result<std::vector<std::uint8_t>> rest = file.readRemaining();
    ASSERT_TRUE(rest.ok());
    EXPECT_EQ(std::string(rest.value().begin(), rest.value().end()), "llo");

    // The first call moved the position to the end, so nothing is left to ask for. As no read runs
    // into the end, the end indicator stays clear, unlike after a short read.
    rest = file.readRemaining();
    ASSERT_TRUE(rest.ok()) << "at the end the rest is empty";
    EXPECT_TRUE(rest.value().empty());
    EXPECT_FALSE(file.atEnd()) << "reading nothing does not set the end indicator";
}

TEST_F(FileTest, SizeComesFromThePathOrTheOpenFile) {
    const std::string path = m_folder.path("size.bin");
    StreamTestFolder::put(path, "12345");
    File file{String(path)};
    // Not open yet, so the size is looked up by path; an empty or missing path gives an invalid
    // value, not 0.
    EXPECT_EQ(file.size(), checked_value<std::int64_t>(5));
    EXPECT_FALSE(File(String("")).size().valid);
    EXPECT_FALSE(File(String(m_folder.path("missing"))).size().valid);

    // Opening for writing empties the file, so the size drops from 5 to 0.
    ASSERT_TRUE(file.open(File::Write).ok());
    EXPECT_EQ(file.size(), checked_value<std::int64_t>(0));
    ASSERT_TRUE(file.write("abc", 3).ok());
    // Still in the stream's buffer: the size must count it all the same.
    EXPECT_EQ(file.size(), checked_value<std::int64_t>(3));
    EXPECT_EQ(file.bytesRemaining(), checked_value<std::uint64_t>(0u));
}

TEST_F(FileTest, OpeningAnOpenFileClosesTheOldStreamFirst) {
    const std::string path = m_folder.path("reopen.bin");
    // Taken before the first open, as the baseline for the counts below.
    const std::size_t before = openDescriptorCount();
    File file{String(path)};
    ASSERT_TRUE(file.open(File::Write).ok());
    ASSERT_TRUE(file.write("abc", 3).ok());

    // Opened again without a close in between. The old stream has to be closed before the new one
    // reads, or "abc" could still be waiting in its buffer.
    ASSERT_TRUE(file.open(File::Read).ok());
    EXPECT_EQ(file.mode(), static_cast<unsigned int>(File::Read));
    char buffer[3] = {};
    ASSERT_TRUE(file.read(buffer, 3).ok()) << "the first stream's bytes were flushed by its close";
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(openDescriptorCount(), before + 1) << "the first descriptor is not leaked";

    ASSERT_TRUE(file.close().ok());
    // Back at the baseline, so neither of the two opens left a descriptor behind.
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST_F(FileTest, CloseReportsALateWriteFailure) {
    // Writes to /dev/full fail with ENOSPC on Linux. Three bytes fit the buffer, so the error
    // appears only when close() flushes them.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    File file{String("/dev/full")};
    ASSERT_TRUE(file.open(File::Write).ok());
    ASSERT_TRUE(file.write("abc", 3).ok()) << "the bytes wait in the buffer";

    const Util::Result<> closed = file.close();
    ASSERT_FALSE(closed.ok());
    // Closing has a code of its own, 5, so a late failure can be told from code 4 of a refused
    // write.
    EXPECT_EQ(closed.error().code(), 5);
    EXPECT_EQ(closed.error().message(), "Close failed");
    EXPECT_EQ(closed.error().systemCode(), checked_value<int>(ENOSPC));
    EXPECT_FALSE(file.isOpen()) << "a failed close still leaves the file closed";
    // The failed close has already let go of the stream, so a second one finds nothing open and
    // the error is reported once.
    EXPECT_TRUE(file.close().ok());
}

TEST_F(FileTest, ReopenReportsTheCloseFailureOfTheOldStream) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    File file{String("/dev/full")};
    ASSERT_TRUE(file.open(File::Write).ok());
    ASSERT_TRUE(file.write("abc", 3).ok());

    // open() first closes the old stream, whose flush fails. That error is returned and the new
    // open does not take effect, so the object ends up closed.
    const Util::Result<> reopened = file.open(File::Write);
    ASSERT_FALSE(reopened.ok()) << "lost bytes are not hidden behind a successful open";
    EXPECT_EQ(reopened.error().message(), "Close failed");
    EXPECT_FALSE(file.isOpen());
}

TEST_F(FileTest, ModificationTimeReadsThePathsTimes) {
    using namespace std::chrono;
    const std::string path = m_folder.path("times.bin");
    StreamTestFolder::put(path, "x");
    const sys_seconds stamp{seconds{1000000000}};
    // last_write_time takes the file clock, whose epoch may differ from the system clock's, hence
    // the conversion. Whole seconds avoid rounding when the time is read back.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::from_sys(stamp));

    File file{String(path)};
    const Util::Result<File::Times> times = file.modificationTime();
    ASSERT_TRUE(times.ok());
    EXPECT_EQ(times.value().lastModification, 1000000000u);
    // Picks the modification time out of a Result of Times and, as the end of this test shows,
    // hands a failed Result's error on unchanged.
    const Util::Result<std::uint32_t> modified = Util::modificationTimeOf(times);
    ASSERT_TRUE(modified.ok());
    EXPECT_EQ(modified.value(), 1000000000u);

    ASSERT_TRUE(file.open(File::Read).ok());
    EXPECT_TRUE(file.modificationTime().ok()) << "open or not";

    const File missing{String(m_folder.path("missing"))};
    const Util::Result<File::Times> none = missing.modificationTime();
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().code(), 0);
    EXPECT_EQ(none.error().message(), "Error getting file time");
    // A missing path gives no system number here, whereas a failed open of one reports ENOENT.
    EXPECT_FALSE(none.error().systemCode().valid);
    const Util::Result<std::uint32_t> noneModified = Util::modificationTimeOf(none);
    ASSERT_FALSE(noneModified.ok());
    EXPECT_EQ(noneModified.error().message(), "Error getting file time");
}

TEST_F(FileTest, AccessTests) {
    const std::string path = m_folder.path("access.bin");
    StreamTestFolder::put(path, "x");
    // These objects are never opened: the access checks work from the path alone.
    const File present{String(path)};
    EXPECT_TRUE(present.exists());
    EXPECT_TRUE(present.isReadable());
    EXPECT_TRUE(present.isWritable());

    const File missing{String(m_folder.path("missing"))};
    EXPECT_FALSE(missing.exists());
    EXPECT_FALSE(missing.isReadable());
    EXPECT_FALSE(missing.isWritable());
    // An empty path counts as not existing.
    EXPECT_FALSE(File(String("")).exists());
}

TEST_F(FileTest, DestructorClosesAndFlushes) {
    const std::string path = m_folder.path("dtor.bin");
    const std::size_t before = openDescriptorCount();
    {
        // The block ends without a close(), which leaves the work to the destructor. The
        // descriptor count then proves the close, and the text proves the flush.
        File file{String(path)};
        ASSERT_TRUE(file.open(File::Write).ok());
        ASSERT_TRUE(file.write("xyz", 3).ok());
    }
    EXPECT_EQ(openDescriptorCount(), before);
    EXPECT_EQ(StreamTestFolder::textOf(path), "xyz");
}

} // namespace
