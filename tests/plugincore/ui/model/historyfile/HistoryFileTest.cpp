/*
 * Tests how an undo history is written to a file, read back and recovered from damage. Each test
 * gets its own temporary folder and a delegate that supplies the path, the state version and the
 * default state. Files come either from HistoryFile::write or, byte by byte, from the put helpers
 * and putFile. Writes finish in the background, so a test calls waitForTheDisk() before it looks
 * at the file itself, while a read in the same process needs no wait. Many tests fill the model
 * with stale data first, to show that a read replaces it.
 */
#include "plugincore/ui/model/historyfile/HistoryFile.h"
#include "platform/WriteBehind.h"
#include "plugincore/ui/model/historyfile/InvalidHistoryFile.h"
#include "support/FileSizeLimit.h"
#include "support/FileText.h"
#include "support/MemoryHistoryModel.h"
#include "support/PeakMemoryGrowth.h"
#include "support/ScopedUmask.h"
#include "support/SlowDisk.h"
#include "support/UnprivilegedUser.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Three bookmark slots unless a test asks for another number.
class TestModel : public MemoryHistoryModel {
public:
    explicit TestModel(std::size_t slots = 3)
        : MemoryHistoryModel(slots) {}
};

// Its fields are public so that a test can change the path, the version or the default state
// before it makes a HistoryFile.
class TestDelegate : public Util::HistoryFileDelegate {
public:
    std::uint32_t historyDefaultStateSize() override {
        return static_cast<std::uint32_t>(defaultState.size());
    }
    std::int32_t historyStateVersion() override { return version; }
    bool historySaveDefaultState(std::uint32_t size, std::uint8_t* bytes) override {
        // On refusal the buffer stays untouched. The size must match exactly, since the copy
        // writes the whole default state.
        if (!canSaveDefault || size != defaultState.size())
            return false;
        std::copy(defaultState.begin(), defaultState.end(), bytes);
        return true;
    }
    String historyFilePath() override { return String(path); }

    std::string path;
    std::int32_t version = 1;
    Bytes defaultState{0xDE, 0xFA, 0x17, 0x00, 0x01};
    bool canSaveDefault = true;
};

// Little-endian building blocks for hand-made files.
void put32(Bytes& out, std::uint32_t value) {
    // The lowest byte goes first: the snapshot tag 81232 is 0x00013D50 and becomes 50 3D 01 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put64(Bytes& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The defaults give the eight bytes of a valid header for the delegate's version 1. Other values
// make a file that must be refused.
Bytes header(std::uint32_t version = 1, std::uint32_t magic = 3891293) {
    Bytes out;
    put32(out, magic);
    put32(out, version);
    return out;
}

void putSnapshot(Bytes& out, const Bytes& state, const std::string& name) {
    // A snapshot is a tag, a 64-bit state size, the state, a 32-bit name length and the name
    // without a terminator. A three-byte state named "one" takes 4 + 8 + 3 + 4 + 3 = 22 bytes.
    put32(out, 81232);
    put64(out, state.size());
    out.insert(out.end(), state.begin(), state.end());
    put32(out, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

void putBookmark(Bytes& out, std::uint32_t slot, std::uint32_t position) {
    // A bookmark is twelve bytes: the tag, the slot it fills and the index of the snapshot it
    // points to.
    put32(out, 17711);
    put32(out, slot);
    put32(out, position);
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Far below the gigabyte a trusted length field would cost.
constexpr long kAllocationBoundKilobytes = 64 * 1024;

class HistoryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so pattern holds the real folder name
        // afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-history-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        delegate.path = (m_root / "KvTest.hst").string();
    }

    void TearDown() override {
        // A write still under way could put its file into the folder while it is being removed, so
        // the disk has to settle first. The clean-up reports no error of its own.
        waitForTheDisk();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // Waits until what was written is on disk: a write goes behind its
    // caller.
    static void waitForTheDisk() { Platform::flushWritesBehind(std::chrono::seconds(30)); }

    // Writes directly, past HistoryFile, so the bytes are in place on return and can be as
    // malformed as a test likes.
    void putFile(const Bytes& bytes) const {
        std::ofstream out(delegate.path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    Bytes fileBytes(const std::string& path) const {
        // A file that cannot be opened yields no bytes, so a missing file and an empty one look
        // the same here.
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool noTemporaryLeft() const { return TestSupport::temporariesBeside(delegate.path).empty(); }

    void expectInitialOnly(const TestModel& model) const {
        // A failed ASSERT leaves this helper but not the calling test. It stops the lines below
        // from indexing an empty list.
        ASSERT_EQ(model.snapshots.size(), 1u);
        EXPECT_EQ(model.snapshots[0].name, "<Initial State>");
        EXPECT_EQ(model.snapshots[0].state, delegate.defaultState);
    }

    std::filesystem::path m_root;
    TestDelegate delegate;
};

TEST_F(HistoryFileTest, WritesTheDocumentedBytes) {
    TestModel model(3);
    model.add("A", {0x10, 0x20, 0x30});
    // An empty name and an empty state still make a full record of 16 bytes, with both lengths
    // zero.
    model.add("", {});
    model.bookmarks[1] = 0;
    delegate.version = 1;

    HistoryFile(delegate).write(model);
    waitForTheDisk();

    // Spelled out by hand rather than with the put helpers, so a mistake shared by helper and
    // writer cannot hide. The sum is 8 for the header, 20 and 16 for the snapshots and 12 for the
    // one bookmark, 56 in all. The two unset slots write nothing, and the bookmark follows the
    // snapshots.
    const Bytes expected{0x5D, 0x60, 0x3B, 0x00, 0x01, 0x00, 0x00, 0x00,       // magic, version
                         0x50, 0x3D, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, // tag, size
                         0x00, 0x00, 0x00, 0x10, 0x20, 0x30, 0x01, 0x00, 0x00, // data, name length
                         0x00, 0x41, 0x50, 0x3D, 0x01, 0x00, 0x00, 0x00, 0x00, // "A", second snapshot
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // size 0, name length 0
                         0x2F, 0x45, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, // bookmark slot 1
                         0x00, 0x00, 0x00};
    EXPECT_EQ(fileBytes(delegate.path), expected);
    EXPECT_TRUE(noTemporaryLeft());
}

TEST_F(HistoryFileTest, ReadsBackWhatItWrote) {
    TestModel written(4);
    written.add("Gain 3 dB", {1, 2, 3, 4, 5});
    // A state longer than 65535 bytes shows that its size is not squeezed into 16 bits.
    written.add("Mute", Bytes(70000, 0xAB));
    // The first letter takes two bytes in UTF-8, so the name length must count bytes and not
    // characters.
    written.add("\xC3\xA9galiseur", {9});
    written.bookmarks[0] = 2;
    written.bookmarks[3] = 0;
    HistoryFile(delegate).write(written);

    TestModel read(4);
    read.bookmarks[1] = 1; // stale, must be cleared
    read.add("stale", {7});
    // There is no wait for the disk between write and read: the read has to find the history even
    // if the file is not there yet.
    HistoryFile(delegate).read(read);

    ASSERT_EQ(read.snapshots.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.snapshots[i].name, written.snapshots[i].name) << i;
        EXPECT_EQ(read.snapshots[i].state, written.snapshots[i].state) << i;
    }
    EXPECT_EQ(read.bookmarks, written.bookmarks);
}

TEST_F(HistoryFileTest, MissingFileGivesTheInitialStateOnly) {
    TestModel model(3);
    model.add("old", {1});
    model.bookmarks[0] = 0;

    HistoryFile(delegate).read(model);

    expectInitialOnly(model);
    // The slots are emptied but not removed; their number belongs to the model.
    EXPECT_EQ(model.bookmarks.size(), 3u);
    for (const checked_value<int>& bookmark : model.bookmarks)
        EXPECT_FALSE(bookmark.valid);
}

TEST_F(HistoryFileTest, ResetKeepsTheBookmarks) {
    TestModel model(2);
    model.add("a", {1});
    model.add("b", {2});
    model.bookmarks[1] = 0;

    HistoryFile(delegate).resetToInitial(model);

    // A reset replaces the snapshots alone. The bookmark at position 0 still points at something,
    // the new initial state.
    expectInitialOnly(model);
    EXPECT_EQ(model.bookmarks[1], checked_value<int>(0));
}

TEST_F(HistoryFileTest, InitialStateTheDelegateCannotMakeIsEmpty) {
    delegate.canSaveDefault = false;
    TestModel model;
    HistoryFile(delegate).read(model);
    // The model must hold a snapshot even when the delegate refuses, so an empty state stands in
    // for the default one.
    ASSERT_EQ(model.snapshots.size(), 1u);
    EXPECT_EQ(model.snapshots[0].name, "<Initial State>");
    EXPECT_TRUE(model.snapshots[0].state.empty());
}

struct DamagedFile {
    const char* what;
    Bytes bytes;
};

Bytes oneSnapshot() {
    // The layout of these 30 bytes, which the cuts below rely on: magic at 0, version at 4, tag at
    // 8, state size at 12, state at 20, name length at 23 and name at 27.
    Bytes out = header();
    putSnapshot(out, {1, 2, 3}, "one");
    return out;
}

// Each entry breaks one thing and must leave a reader with the initial state alone. The cuts end
// inside a given field of oneSnapshot(): 15 bytes, for instance, stop three bytes into the size
// that starts at 12.
std::vector<DamagedFile> damagedFiles() {
    const Bytes good = oneSnapshot();
    std::vector<DamagedFile> files;
    files.push_back({"empty file", {}});
    files.push_back({"magic cut short", {0x5D, 0x60, 0x3B}});
    // The records behind the eight header bytes stay intact, so nothing but the magic can be the
    // reason for refusing the file.
    files.push_back({"wrong magic", concat(header(1, 0x12345678), Bytes(good.begin() + 8, good.end()))});
    files.push_back({"version cut short", Bytes(good.begin(), good.begin() + 6)});
    files.push_back({"header only", header()});
    // The records are sound, but the delegate reports version 1, and states of another version are
    // not taken over.
    files.push_back({"another state version", concat(header(2), Bytes(good.begin() + 8, good.end()))});
    files.push_back({"tag cut short", Bytes(good.begin(), good.begin() + 10)});
    files.push_back({"size cut short", Bytes(good.begin(), good.begin() + 15)});
    files.push_back({"inside the data", Bytes(good.begin(), good.begin() + 21)});
    files.push_back({"inside the name length", Bytes(good.begin(), good.begin() + 25)});
    files.push_back({"inside the name", Bytes(good.begin(), good.end() - 1)});
    {
        // A complete snapshot comes before the bad tag and is still thrown away. An out-of-range
        // slot, by contrast, keeps what was read before it.
        Bytes unknown = good;
        put32(unknown, 4242);
        files.push_back({"unknown tag after a snapshot", unknown});
    }
    {
        // The tag and the slot are there but the position is missing.
        Bytes cut = good;
        put32(cut, 17711);
        put32(cut, 0);
        files.push_back({"bookmark record cut short", cut});
    }
    {
        Bytes tooBig = header();
        put32(tooBig, 81232);
        put64(tooBig, 1000000001);
        files.push_back({"snapshot above the limit", tooBig});
    }
    {
        Bytes huge = header();
        put32(huge, 81232);
        // The largest 64-bit size would wrap around as soon as anything is added to it, so it must
        // be refused before such a sum could look small.
        put64(huge, ~std::uint64_t{0});
        files.push_back({"snapshot of 2^64-1 bytes", huge});
    }
    {
        // Below the limit, but far more than the file holds: must not be
        // allocated before the read fails.
        Bytes overrun = header();
        put32(overrun, 81232);
        put64(overrun, 999999999);
        put64(overrun, 0);
        files.push_back({"snapshot longer than the file", overrun});
    }
    {
        Bytes name = header();
        put32(name, 81232);
        put64(name, 1);
        name.push_back(7);
        // All 200001 characters are really in the file, so the limit on names is what refuses it,
        // not the end of the file.
        put32(name, 200001);
        name.resize(name.size() + 200001, 'x');
        files.push_back({"name above the string limit", name});
    }
    {
        Bytes name = header();
        put32(name, 81232);
        put64(name, 0);
        // Four gigabytes of name are announced and one byte follows.
        put32(name, 0xFFFFFFFFu);
        name.push_back('x');
        files.push_back({"name longer than the file", name});
    }
    {
        Bytes bookmarkOnly = header();
        // The record itself is well formed, but a history without snapshots is not usable and
        // gives way to the initial state.
        putBookmark(bookmarkOnly, 0, 0);
        files.push_back({"bookmark without a snapshot", bookmarkOnly});
    }
    {
        Bytes outOfRange = header();
        // Slot 5 does not exist in a model with three slots, and reading ends there. The snapshot
        // behind it is not reached, so there is nothing to keep.
        putBookmark(outOfRange, 5, 0);
        putSnapshot(outOfRange, {1}, "never read");
        files.push_back({"slot out of range before any snapshot", outOfRange});
    }
    return files;
}

TEST_F(HistoryFileTest, DamagedFilesGiveTheInitialState) {
    for (const DamagedFile& file : damagedFiles()) {
        SCOPED_TRACE(file.what);
        putFile(file.bytes);
        TestModel model(3);
        // The old snapshot and the bookmark must both be gone afterwards, whatever the damage.
        model.add("before", {4, 5});
        model.bookmarks[2] = 0;
        // Measuring starts once the file and the model are ready, so the growth belongs to the
        // read. Where no measurement is available, the bound goes unchecked.
        const PeakMemoryGrowth growth;
        HistoryFile(delegate).read(model);
        if (growth.available()) {
            EXPECT_LT(growth.kilobytes(), kAllocationBoundKilobytes);
        }
        expectInitialOnly(model);
        EXPECT_FALSE(model.bookmarks[2].valid);
    }
}

TEST_F(HistoryFileTest, RecordsAreReadInAnyOrder) {
    Bytes bytes = header();
    // The bookmark points at snapshot 1 before any snapshot has been read, so positions can be
    // judged only after the last record.
    putBookmark(bytes, 2, 1);
    putSnapshot(bytes, {1}, "first");
    putBookmark(bytes, 0, 0);
    putSnapshot(bytes, {2, 2}, "second");
    putFile(bytes);

    TestModel model(3);
    HistoryFile(delegate).read(model);

    ASSERT_EQ(model.snapshots.size(), 2u);
    EXPECT_EQ(model.snapshots[1].name, "second");
    EXPECT_EQ(model.snapshots[1].state, (Bytes{2, 2}));
    EXPECT_EQ(model.bookmarks[0], checked_value<int>(0));
    EXPECT_FALSE(model.bookmarks[1].valid);
    EXPECT_EQ(model.bookmarks[2], checked_value<int>(1));
}

TEST_F(HistoryFileTest, SlotOutOfRangeKeepsWhatWasReadBefore) {
    Bytes bytes = header();
    putSnapshot(bytes, {1}, "kept");
    putBookmark(bytes, 1, 0);
    // Slot 5 of three ends the reading without a reset: the snapshot and the bookmark before it
    // stay, and the sound records after it are ignored.
    putBookmark(bytes, 5, 0);
    putSnapshot(bytes, {2}, "after the bad slot");
    putBookmark(bytes, 2, 0);
    putFile(bytes);

    TestModel model(3);
    HistoryFile(delegate).read(model);

    ASSERT_EQ(model.snapshots.size(), 1u);
    EXPECT_EQ(model.snapshots[0].name, "kept");
    EXPECT_EQ(model.bookmarks[1], checked_value<int>(0));
    EXPECT_FALSE(model.bookmarks[2].valid);
}

TEST_F(HistoryFileTest, BookmarksPointingPastTheSnapshotsAreDropped) {
    Bytes bytes = header();
    putSnapshot(bytes, {1}, "a");
    putSnapshot(bytes, {2}, "b");
    // With two snapshots the valid positions are 0 and 1, so position 2 is the first one past the
    // end.
    putBookmark(bytes, 0, 1);
    putBookmark(bytes, 1, 2);
    // This value turns negative when taken as a signed 32-bit number, so a check against the upper
    // end alone would let it through.
    putBookmark(bytes, 2, 0x80000000u);
    putFile(bytes);

    TestModel model(3);
    HistoryFile(delegate).read(model);

    ASSERT_EQ(model.snapshots.size(), 2u);
    EXPECT_EQ(model.bookmarks[0], checked_value<int>(1));
    EXPECT_FALSE(model.bookmarks[1].valid);
    EXPECT_FALSE(model.bookmarks[2].valid);

    // A reset after bookmarks were read leaves one snapshot: only position 0
    // can still be followed.
    Bytes reset = header();
    putSnapshot(reset, {1}, "a");
    putSnapshot(reset, {2}, "b");
    putBookmark(reset, 0, 0);
    putBookmark(reset, 1, 1);
    // An unknown tag at the end forces the reset after both bookmarks have been read.
    put32(reset, 999);
    putFile(reset);
    HistoryFile(delegate).read(model);
    expectInitialOnly(model);
    EXPECT_EQ(model.bookmarks[0], checked_value<int>(0));
    // Position 1 was valid for the two snapshots in the file, but after the reset one snapshot is
    // left.
    EXPECT_FALSE(model.bookmarks[1].valid);
}

TEST_F(HistoryFileTest, NameIsCutAtItsFirstNul) {
    Bytes bytes = header();
    // The explicit length of 5 keeps the NUL and what follows it in the string. The reader must
    // still consume all five bytes, or the next record would start at "cd".
    putSnapshot(bytes, {1}, std::string("ab\0cd", 5));
    putSnapshot(bytes, {2}, "next");
    putFile(bytes);

    TestModel model;
    HistoryFile(delegate).read(model);

    ASSERT_EQ(model.snapshots.size(), 2u);
    EXPECT_EQ(model.snapshots[0].name, "ab");
    EXPECT_EQ(model.snapshots[1].name, "next");
}

TEST_F(HistoryFileTest, SnapshotAboveTheLimitResetsEvenWhenTheFileHoldsIt) {
    Bytes bytes = header();
    put32(bytes, 81232);
    // The file ends up with the 20 bytes so far, the announced state and four zero bytes for an
    // empty name. The record is therefore complete, and its size alone must cause the reset.
    put64(bytes, 1000000001);
    putFile(bytes);
    // Sparse: the bytes are there without taking space on the disk.
    std::filesystem::resize_file(delegate.path, bytes.size() + 1000000001 + 4);

    const PeakMemoryGrowth growth;
    TestModel model;
    HistoryFile(delegate).read(model);

    expectInitialOnly(model);
    if (growth.available()) {
        EXPECT_LT(growth.kilobytes(), kAllocationBoundKilobytes);
    }
}

TEST_F(HistoryFileTest, OverlongNameIsCutSoTheFileStaysReadable) {
    TestModel written;
    // Five characters too many. Written in full, the name would make the reader refuse the whole
    // file and lose the second snapshot as well.
    written.add(std::string(200005, 'n'), {1});
    written.add("second", {2});
    HistoryFile(delegate).write(written);

    TestModel read;
    HistoryFile(delegate).read(read);

    ASSERT_EQ(read.snapshots.size(), 2u);
    EXPECT_EQ(read.snapshots[0].name.length(), 200000u);
    EXPECT_EQ(read.snapshots[1].name, "second");
}

TEST_F(HistoryFileTest, FailedWriteKeepsThePreviousHistory) {
    struct Case {
        const char* what;
        rlim_t limit;
        std::size_t stateSize;
    };
    // The small file fits the stream's buffer, so its failure only shows
    // when the file is closed.
    const Case cases[] = {{"fails while writing", 16 * 1024, 256 * 1024}, {"fails on close", 24, 40}};

    TestModel previous;
    previous.add("previous", {1, 2, 3});
    HistoryFile(delegate).write(previous);
    waitForTheDisk();
    // The baseline is read after the wait, so it holds the finished file and not a pending write.
    const Bytes before = fileBytes(delegate.path);
    ASSERT_FALSE(before.empty());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestModel next;
        next.add("next", Bytes(c.stateSize, 0x55));
        {
            // The limit has to last until the background write is over, which is why the wait
            // stands inside this block. It is lifted before the file is read back.
            TestSupport::FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.active());
            HistoryFile(delegate).write(next);
            waitForTheDisk();
        }

        EXPECT_EQ(fileBytes(delegate.path), before);
        EXPECT_TRUE(noTemporaryLeft());
        TestModel read;
        // The failed history must not linger in memory either: a read in the same process gives
        // the previous one.
        HistoryFile(delegate).read(read);
        ASSERT_EQ(read.snapshots.size(), 1u);
        EXPECT_EQ(read.snapshots[0].name, "previous");
    }
}

// A write must not wait while slow storage syncs: it returns with the disk
// held, a read in the process finds the new history at once, and the file
// follows.
TEST_F(HistoryFileTest, AWriteWaitsForNoDiskAndAReadFindsItAtOnce) {
    TestSupport::SlowDisk disk;
    TestModel model;
    model.add("Gain 3 dB", {1, 2, 3});
    std::promise<void> returned;
    // The write runs on its own thread, so a write that does wait shows up as a timeout of 30
    // seconds and not as a test that hangs.
    std::thread writer([&] {
        HistoryFile(delegate).write(model);
        returned.set_value();
    });
    EXPECT_EQ(returned.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the write waited for the disk";
    // Makes sure the background write has reached the held disk; otherwise the missing file below
    // could just mean that it had not started.
    EXPECT_TRUE(disk.waitUntilWriting(delegate.path, std::chrono::seconds(30)));
    TestModel read;
    HistoryFile(delegate).read(read);
    ASSERT_EQ(read.snapshots.size(), 1u);
    EXPECT_EQ(read.snapshots[0].name, "Gain 3 dB");
    EXPECT_FALSE(std::filesystem::exists(delegate.path)) << "past the held disk";
    // The disk is released before the join, because a writer that did wait for it could not finish
    // otherwise.
    disk.open();
    writer.join();
    waitForTheDisk();
    // Header 8, tag 4, size 8, state 3, name length 4 and name 9 make 36 bytes.
    EXPECT_EQ(fileBytes(delegate.path).size(), 4u + 4u + 4u + 8u + 3u + 4u + 9u);
}

TEST_F(HistoryFileTest, WriteIntoAMissingFolderChangesNothing) {
    delegate.path = (m_root / "missing" / "KvTest.hst").string();
    TestModel model;
    model.add("a", {1});
    HistoryFile(delegate).write(model);
    waitForTheDisk();
    // The write gives up quietly and does not create the folder on its own.
    EXPECT_FALSE(std::filesystem::exists(m_root / "missing"));
}

TEST_F(HistoryFileTest, AStaleTemporaryFileIsNeverFollowed) {
    const std::string victim = (m_root / "victim").string();
    {
        std::ofstream out(victim);
        out << "keep me";
    }
    // A link waits at the name a temporary file might use. Writing through it would overwrite the
    // victim.
    std::filesystem::create_symlink(victim, delegate.path + ".tmp");

    TestModel model;
    model.add("a", {1});
    HistoryFile(delegate).write(model);
    waitForTheDisk();

    const Bytes victimBytes = fileBytes(victim);
    EXPECT_EQ(std::string(victimBytes.begin(), victimBytes.end()), "keep me");
    // The history must be a file of its own, not the planted link moved into place.
    EXPECT_FALSE(std::filesystem::is_symlink(delegate.path));
    TestModel read;
    HistoryFile(delegate).read(read);
    ASSERT_EQ(read.snapshots.size(), 1u);
    EXPECT_EQ(read.snapshots[0].name, "a");
}

// The history holds the user's states: it is written for the user alone
// whatever the umask, and only the user's own file is read back, never one
// that another user may have placed at its name (another user's link to a
// history, a history others may write, one of another user's).
TEST_F(HistoryFileTest, TheHistoryIsTheUsersAlone) {
    TestModel written;
    written.add("planted", {1});
    {
        // With a umask of 0 nothing is masked out, so the mode 0600 has to come from the writer
        // itself.
        const TestSupport::ScopedUmask umask(0);
        HistoryFile(delegate).write(written);
    }
    waitForTheDisk();
    EXPECT_EQ(TestSupport::modeOf(delegate.path), 0600u);

    const std::string history = (m_root / "elsewhere.hst").string();
    // A sound history with a recognisable name: if a planted file were accepted, "planted" would
    // show up in place of the initial state.
    std::filesystem::copy_file(delegate.path, history);
    enum class Plant { Link, WritableByAll, AnotherUsers };
    for (const Plant plant : {Plant::Link, Plant::WritableByAll, Plant::AnotherUsers}) {
        SCOPED_TRACE(int(plant));
        std::filesystem::remove(delegate.path);
        if (plant == Plant::Link) {
            std::filesystem::create_symlink(history, delegate.path);
            // The link itself must belong to someone else, since a link of the user's own is
            // followed. Without the rights to arrange that, this case is skipped and the others
            // still run.
            if (!TestSupport::giveToAnotherUser(delegate.path)) {
                std::cout << "[  SKIPPED ] another user's link: needs root, to make a link of another user\n";
                continue;
            }
        } else {
            std::filesystem::copy_file(history, delegate.path);
            // The copy needs its mode set explicitly. The other user's file gets 0644, which
            // others cannot write, so its owner is the one reason left to refuse it.
            std::filesystem::permissions(delegate.path,
                                         std::filesystem::perms(plant == Plant::WritableByAll ? 0666 : 0644));
            // The user is checked before chown is tried. A group of -1 leaves the group as it is.
            if (plant == Plant::AnotherUsers &&
                (::geteuid() != 0 ||
                 ::chown(delegate.path.c_str(), TestSupport::kUnprivilegedUser, gid_t(-1)) != 0)) {
                std::cout
                    << "[  SKIPPED ] another user's history: needs root, to give a file to another user\n";
                continue;
            }
        }
        TestModel read;
        HistoryFile(delegate).read(read);
        expectInitialOnly(read);
    }
}

// A history the user keeps elsewhere and links at its name is written
// through the link and read back through it: the undo steps of the last
// session come back, and the link stays.
TEST_F(HistoryFileTest, AHistoryBehindTheUsersOwnLinkIsReadBack) {
    const std::filesystem::path kept = m_root / "kept" / "history.hst";
    std::filesystem::create_directory(kept.parent_path());
    // The link dangles at first: the folder exists but the file does not, so the write has to
    // create the file at the link's target.
    std::filesystem::create_symlink(kept, delegate.path);
    TestModel written;
    written.add("kept", {1, 2, 3});
    HistoryFile(delegate).write(written);
    waitForTheDisk();
    EXPECT_TRUE(std::filesystem::is_symlink(delegate.path));
    // symlink_status does not follow links, so the target must itself be a regular file.
    ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(kept)));

    TestModel read;
    HistoryFile(delegate).read(read);
    ASSERT_EQ(read.snapshots.size(), 1u);
    EXPECT_EQ(read.snapshots[0].name, String("kept"));
    EXPECT_EQ(read.snapshots[0].state, (Bytes{1, 2, 3}));
}

TEST(InvalidHistoryFileTest, MessageAndDescription) {
    try {
        // The number is above 2147483647, so printing it as a signed value would show up as a
        // minus sign. The exception is raised in this file because the description is expected to
        // name the place it came from.
        Exception::raise(Exception::InvalidHistoryFile(4000000000u));
    } catch (const Exception::Base& error) {
        EXPECT_EQ(error.message(), "Invalid magic number 4000000000");
        const std::string description = error.description().toStdString();
        // Searching backwards from position 0 can match nowhere but at the start, so this checks
        // the prefix.
        EXPECT_EQ(description.rfind("Base:\n\tInvalid magic number 4000000000\n\t", 0), 0u) << description;
        EXPECT_NE(description.find("HistoryFileTest.cpp ("), std::string::npos) << description;
        EXPECT_TRUE(description.ends_with("\nInvalidHistoryFile\n")) << description;
    }
}

// Random files and random damage to good ones: the read never crashes, never
// allocates far beyond the file's size, and always leaves a usable history.
TEST_F(HistoryFileTest, FuzzedFilesAlwaysLeaveAUsableHistory) {
    // The fixed seed repeats the same files on each run, so a reported round number can be
    // reproduced.
    std::mt19937 random(20240611u);
    auto byte = [&] {
        return static_cast<std::uint8_t>(random() & 0xFF);
    };

    // A valid file of 134 bytes with a normal, an empty and a longer snapshot and bookmarks in
    // between. Three of the four kinds of damage start from it.
    Bytes seed = header();
    putSnapshot(seed, {1, 2, 3, 4}, "alpha");
    putSnapshot(seed, {}, "");
    putBookmark(seed, 0, 1);
    putSnapshot(seed, Bytes(40, 0x77), "gamma");
    putBookmark(seed, 2, 0);

    const PeakMemoryGrowth growth;
    for (int round = 0; round < 1500; ++round) {
        Bytes bytes;
        // The four kinds take turns, 375 rounds each.
        switch (round % 4) {
        case 0: { // noise behind a valid header
            bytes = header();
            bytes.resize(bytes.size() + random() % 64);
            for (std::size_t i = 8; i < bytes.size(); ++i)
                bytes[i] = byte();
            break;
        }
        case 1: { // flipped bytes
            bytes = seed;
            // One to four bytes change, all behind the header, so the damage reaches the record
            // parser and is not stopped at the magic or version.
            for (int flips = 1 + random() % 4; flips > 0; --flips)
                bytes[8 + random() % (bytes.size() - 8)] = byte();
            break;
        }
        case 2: { // cut short
            bytes = seed;
            // The remainder is smaller than the size, so at least one byte goes; the file may
            // become empty or lose part of its header.
            bytes.resize(random() % bytes.size());
            break;
        }
        default: { // a large length written over a length field
            bytes = seed;
            // The start is random, so the eight bytes can also cover a tag or state data. It lies
            // between 8 and 125 for the 134-byte seed, which keeps the last byte written at 132 or
            // below.
            const std::size_t at = 8 + random() % (bytes.size() - 16);
            const std::uint64_t length = (std::uint64_t{random()} << 32) | random();
            for (int i = 0; i < 8; ++i)
                bytes[at + i] = static_cast<std::uint8_t>(length >> (8 * i));
            break;
        }
        }
        putFile(bytes);

        TestModel model(3);
        HistoryFile(delegate).read(model);

        ASSERT_GE(model.snapshots.size(), 1u) << "round " << round;
        std::size_t total = 0;
        for (const Util::HistorySnapshot& snapshot : model.snapshots)
            total += snapshot.state.size() + snapshot.name.length();
        // What was kept cannot exceed what the file held, unless it is the initial state: the
        // default bytes plus the 15 characters of "<Initial State>".
        ASSERT_LE(total, bytes.size() + delegate.defaultState.size() + 15) << "round " << round;
        for (const checked_value<int>& bookmark : model.bookmarks) {
            if (bookmark.valid) {
                // A bookmark that survives must point at an existing snapshot, since whoever
                // follows it would index the list with this value.
                ASSERT_GE(bookmark.value, 0) << "round " << round;
                ASSERT_LT(static_cast<std::size_t>(bookmark.value), model.snapshots.size())
                    << "round " << round;
            }
        }
    }
    // The growth covers all 1500 rounds together, so memory that piled up from round to round
    // would count as well.
    if (growth.available()) {
        EXPECT_LT(growth.kilobytes(), kAllocationBoundKilobytes);
    }
}

} // namespace
