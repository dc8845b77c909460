#include "Canvas/UI/StringMeasurementCache.h"

#include "platform/WriteBehind.h"

#include "support/FifoInPlace.h"
#include "support/FileText.h"
#include "support/ScopedUmask.h"
#include "support/SlowDisk.h"
#include "support/UnprivilegedUser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace {

using UI::FontSpec;
using UI::StringMeasurementCache;
namespace fs = std::filesystem;

// A cache folder and a stand-in font file (only its modification time
// counts) in a temporary folder.
class StringCacheTest : public ::testing::Test {
protected:
    StringCacheTest() {
        std::string pattern = (fs::temp_directory_path() / "kv-string-cache-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            ADD_FAILURE() << "cannot create a temporary folder";
        root = pattern;
        fontFile = root / "face.ttf";
        std::ofstream(fontFile) << "font";
    }
    ~StringCacheTest() override {
        waitForTheDisk();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Waits until what the caches saved is on disk: a save is written
    // behind its caller.
    static void waitForTheDisk() { Platform::flushWritesBehind(std::chrono::seconds(30)); }

    String folder() const { return String((root / "cache").string() + "/"); }
    fs::path file() const { return root / "cache" / "stringCache.dat"; }
    FontSpec spec(const char* face = "Face") const {
        FontSpec s(face, 13.0f, 1);
        s.path = String(fontFile.string());
        return s;
    }
    void writeFile(const std::string& bytes) const {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << bytes;
    }
    // Fills a cache with count entries "0", "1", ... of width 5.
    static void fill(StringMeasurementCache& cache, const FontSpec& spec, int count) {
        for (int i = 0; i < count; ++i)
            cache.insert(String::number(i), spec, 1.0f, 5);
    }

    fs::path root;
    fs::path fontFile;
};

std::string le32(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (8 * i));
    return bytes;
}

std::string text(const std::string& value) {
    return le32(std::uint32_t(value.size())) + value;
}

// One measurement record for face "Face", no face index, 13 px.
std::string record(const std::string& measured, std::uint32_t width) {
    float scale = 1.0f;
    float size = 13.0f;
    std::string bytes = text(measured);
    bytes.append(reinterpret_cast<const char*>(&scale), 4);
    bytes += '\0';
    bytes += text("Face") + text("");
    bytes.append(reinterpret_cast<const char*>(&size), 4);
    bytes += le32(0) + le32(1) + le32(0) + std::string(5, '\0');
    return bytes + le32(width);
}

const std::string kHeader = "\x32\x41\x13\x34" + le32(4);

TEST_F(StringCacheTest, AnEmptyCacheSavesSixteenBytes) {
    {
        StringMeasurementCache cache(folder());
        cache.save();
    }
    waitForTheDisk();
    const std::string expected("\x32\x41\x13\x34\x04\0\0\0\0\0\0\0\0\0\0\0", 16);
    EXPECT_EQ(TestSupport::readFileText(file()), expected);
}

// The cache names files the user picked: it is the user's alone (0600,
// whatever the umask), and a link another user planted at its name (as one
// can in a folder others may write) is replaced by the save, its target
// never written.
TEST_F(StringCacheTest, TheFileIsPrivateAndAnotherUsersLinkAtItsNameIsNeverFollowed) {
    const fs::path privateFile = root / "private.txt";
    std::ofstream(privateFile) << "the user's own";
    fs::permissions(privateFile, fs::perms(0600));
    fs::create_directories(file().parent_path());
    if (::geteuid() == 0) {
        fs::create_symlink(privateFile, file());
        ASSERT_TRUE(TestSupport::giveToAnotherUser(file().string()));
    } else {
        std::cout << "[  SKIPPED ] another user's link: needs root, to make a link of another user\n";
    }
    const mode_t mask = ::umask(002);
    {
        StringMeasurementCache cache(folder());
        cache.insert("Guide at /home/u/Clients-Confidential/picture.png", spec(), 1.0f, 40);
        cache.save();
    }
    waitForTheDisk();
    ::umask(mask);
    EXPECT_EQ(TestSupport::readFileText(privateFile), "the user's own");
    EXPECT_FALSE(fs::is_symlink(file()));
    EXPECT_EQ(fs::status(file()).permissions(), fs::perms(0600));
    EXPECT_EQ(StringMeasurementCache(folder()).entryCount(), 1u);
}

// A cache the user keeps elsewhere and links at its name (one link, or one
// with a second name as a `cp -al` snapshot of the folder gives it) is
// saved through the link and read back through it in the next run, so that
// the cache stays warm: the link stays, and the file it leads to is the
// user's alone.
TEST_F(StringCacheTest, TheUsersOwnLinkAtItsNameIsSavedAndReadThrough) {
    for (const bool secondName : {false, true}) {
        SCOPED_TRACE(secondName ? "a link with a second name" : "a link");
        const fs::path kept = root / "dotfiles" / "stringCache.dat";
        fs::remove_all(file().parent_path());
        fs::remove_all(kept.parent_path());
        fs::create_directories(file().parent_path());
        fs::create_directories(kept.parent_path());
        fs::permissions(file().parent_path(), fs::perms(0700));
        fs::create_symlink(kept, file());
        if (secondName)
            ASSERT_EQ(::link(file().c_str(), (root / "snapshot-of-the-link").c_str()), 0);
        {
            StringMeasurementCache cache(folder());
            cache.insert("Kept through the link", spec(), 1.0f, 40);
            cache.save();
        }
        waitForTheDisk();
        EXPECT_TRUE(fs::is_symlink(file()));
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(kept)));
        EXPECT_EQ(fs::status(kept).permissions(), fs::perms(0600));
        StringMeasurementCache again(folder());
        EXPECT_EQ(again.entryCount(), 1u);
        EXPECT_TRUE(again.lookup("Kept through the link", spec(), 1.0f).valid);
        fs::remove(root / "snapshot-of-the-link");
    }
}

// Nor is any file read that another user may have placed at its name: what
// another user's link there leads to, a cache that others may write, one of another
// user's (here each a cache of another content, as another user could offer
// one) is never taken as this cache, and the next save replaces it, leaving
// what a link led to as it was.
TEST_F(StringCacheTest, OnlyTheUsersOwnFileIsRead) {
    const String elsewhere((root / "elsewhere").string() + "/");
    {
        StringMeasurementCache other(elsewhere);
        other.insert("Planted", spec(), 1.0f, 99);
        other.save();
    }
    waitForTheDisk();
    const fs::path planted = root / "elsewhere" / "stringCache.dat";
    const std::string plantedBytes = TestSupport::readFileText(planted);
    ASSERT_EQ(StringMeasurementCache(elsewhere).entryCount(), 1u);
    enum class Plant { Link, WritableByAll, AnotherUsers };
    for (const Plant plant : {Plant::Link, Plant::WritableByAll, Plant::AnotherUsers}) {
        SCOPED_TRACE(int(plant));
        fs::remove_all(file().parent_path());
        fs::create_directories(file().parent_path());
        if (plant == Plant::Link) {
            fs::create_symlink(planted, file());
            if (!TestSupport::giveToAnotherUser(file().string())) {
                std::cout << "[  SKIPPED ] another user's link: needs root, to make a link of another user\n";
                continue;
            }
        } else {
            fs::copy_file(planted, file());
            fs::permissions(file(), fs::perms(plant == Plant::WritableByAll ? 0666 : 0644));
            if (plant == Plant::AnotherUsers &&
                (::geteuid() != 0 ||
                 ::chown(file().c_str(), TestSupport::kUnprivilegedUser, gid_t(-1)) != 0)) {
                std::cout
                    << "[  SKIPPED ] another user's cache: needs root, to give a file to another user\n";
                continue;
            }
        }

        StringMeasurementCache cache(folder());
        EXPECT_EQ(cache.entryCount(), 0u) << "the planted cache was read";
        EXPECT_FALSE(cache.lookup("Planted", spec(), 1.0f).valid);
        cache.insert("Own", spec(), 1.0f, 7);
        cache.save();
        waitForTheDisk();
        EXPECT_FALSE(fs::is_symlink(file()));
        EXPECT_EQ(TestSupport::readFileText(planted), plantedBytes);
        EXPECT_EQ(StringMeasurementCache(folder()).entryCount(), 1u);
    }
}

TEST_F(StringCacheTest, WidthsComeBackWithTheirFontFilesInTheNextRun) {
    {
        StringMeasurementCache cache(folder());
        cache.insert("Monitor", spec(), 1.0f, 41);
        cache.insert("Monitor", spec(), 2.0f, 40);
        FontSpec indexed = spec();
        indexed.faceIndex = 2u;
        indexed.bold = true;
        cache.insert("Status", indexed, 1.0f, 33);
        cache.save();
    }
    StringMeasurementCache next(folder());
    EXPECT_EQ(next.entryCount(), 3u);
    EXPECT_EQ(next.fontFileCount(), 1u);
    EXPECT_EQ(next.lookup("Monitor", spec(), 1.0f).value, 41u);
    EXPECT_EQ(next.lookup("Monitor", spec(), 2.0f).value, 40u);
    FontSpec indexed = spec();
    indexed.faceIndex = 2u;
    indexed.bold = true;
    EXPECT_EQ(next.lookup("Status", indexed, 1.0f).value, 33u);
    indexed.bold = false;
    EXPECT_FALSE(next.lookup("Status", indexed, 1.0f).valid);
}

TEST_F(StringCacheTest, EntriesAreWrittenTextDescending) {
    {
        StringMeasurementCache cache(folder());
        cache.insert("a", spec(), 1.0f, 1);
        cache.insert("b", spec(), 1.0f, 2);
        cache.save();
    }
    waitForTheDisk();
    const std::string bytes = TestSupport::readFileText(file());
    const std::size_t b = bytes.find(text("b"));
    const std::size_t a = bytes.find(text("a"));
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(b, a);
}

TEST_F(StringCacheTest, AFileOfAnotherKindLoadsNothing) {
    const std::string body = le32(0) + le32(1) + record("x", 7);
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t entries;
    } const cases[] = {
        {"right", kHeader + body, 1},
        {"wrong magic", "\x33\x41\x13\x34" + le32(4) + body, 0},
        {"wrong version", "\x32\x41\x13\x34" + le32(3) + body, 0},
        {"too short for a header", "\x32\x41", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        writeFile(c.bytes);
        EXPECT_EQ(StringMeasurementCache(folder()).entryCount(), c.entries) << c.what;
    }
}

TEST_F(StringCacheTest, AFontFileTouchedSinceDropsEveryWidth) {
    {
        StringMeasurementCache cache(folder());
        cache.insert("Monitor", spec(), 1.0f, 41);
        cache.save();
    }
    ASSERT_EQ(StringMeasurementCache(folder()).entryCount(), 1u);
    fs::last_write_time(fontFile, fs::last_write_time(fontFile) + std::chrono::seconds(10));
    StringMeasurementCache next(folder());
    EXPECT_EQ(next.entryCount(), 0u);
    EXPECT_EQ(next.fontFileCount(), 0u);
    fs::remove(fontFile);
    {
        StringMeasurementCache again(folder());
        again.insert("Monitor", spec(), 1.0f, 41);
        again.save();
    }
    EXPECT_EQ(StringMeasurementCache(folder()).entryCount(), 0u) << "a font file that is gone";
}

TEST_F(StringCacheTest, OnlyMeasurementsOfAKnownFontAreKept) {
    StringMeasurementCache cache(folder());
    cache.insert("", spec(), 1.0f, 0);
    FontSpec noFile("Face", 13.0f, 1);
    cache.insert("text", noFile, 1.0f, 10);
    EXPECT_EQ(cache.entryCount(), 0u);
    noFile.systemRenderer = 1;
    cache.insert("text", noFile, 1.0f, 10);
    EXPECT_EQ(cache.entryCount(), 1u) << "system-rendered fonts need no file";
    EXPECT_EQ(cache.fontFileCount(), 0u);
}

TEST_F(StringCacheTest, WhatDoesNotChangeTheGlyphsSharesEntries) {
    StringMeasurementCache cache;
    cache.insert("text", spec(), 1.0f, 10);
    FontSpec other = spec();
    other.path = String((root / "elsewhere.ttf").string());
    other.fallbackFace = "Tahoma";
    other.kerning = false;
    other.weight = 0.3f;
    other.skew = 1.0f;
    other.tracking = 2.0f;
    other.stretch = 0.5f;
    EXPECT_EQ(cache.lookup("text", other, 1.0f).value, 10u);
    cache.insert("text", other, 1.0f, 99);
    EXPECT_EQ(cache.entryCount(), 1u);
    EXPECT_EQ(cache.lookup("text", spec(), 1.0f).value, 10u) << "the first width stays";
}

TEST_F(StringCacheTest, ASaveKeepsHalfAMegabyteOfEntries) {
    for (const int count : {2340, 2341}) {
        {
            StringMeasurementCache cache(folder());
            fill(cache, spec(), count);
            EXPECT_EQ(cache.entryCount(), std::size_t(count));
            cache.save();
        }
        waitForTheDisk();
        EXPECT_EQ(StringMeasurementCache(folder()).entryCount(), count == 2340 ? 2340u : 1u) << count;
        fs::remove(file());
    }
}

TEST_F(StringCacheTest, GrowingPastAMegabyteDropsTheEntriesOfLowestScore) {
    StringMeasurementCache cache;
    fill(cache, spec(), 4681);
    // Used entries score above unused ones.
    ASSERT_TRUE(cache.lookup("17", spec(), 1.0f).valid);
    ASSERT_TRUE(cache.lookup("4000", spec(), 1.0f).valid);
    EXPECT_EQ(cache.entryCount(), 4681u);
    cache.insert("one more", spec(), 1.0f, 5);
    EXPECT_EQ(cache.entryCount(), 4682u - 2340u);
    EXPECT_TRUE(cache.lookup("17", spec(), 1.0f).valid);
    EXPECT_TRUE(cache.lookup("4000", spec(), 1.0f).valid);
}

TEST_F(StringCacheTest, ADamagedFileKeepsWhatCameBeforeTheDamage) {
    // A string length above 200,000 ends the load.
    writeFile(kHeader + le32(0) + le32(3) + record("first", 4) + le32(300000) + "x");
    EXPECT_EQ(StringMeasurementCache(folder()).entryCount(), 1u);
    // So does the end of the file.
    const std::string cut = record("second", 5);
    writeFile(kHeader + le32(0) + le32(2) + record("first", 4) + cut.substr(0, cut.size() - 2));
    EXPECT_EQ(StringMeasurementCache(folder()).entryCount(), 1u);
}

TEST_F(StringCacheTest, AHugeCountSetsNothingAside) {
    writeFile(kHeader + le32(0) + le32(0xFFFFFFFFu) + record("a", 1) + record("b", 2));
    StringMeasurementCache cache(folder());
    EXPECT_EQ(cache.entryCount(), 2u);
    // A file with more entries than the memory bound loads up to the bound.
    std::string many = kHeader + le32(0) + le32(5000);
    for (int i = 0; i < 5000; ++i)
        many += record(std::to_string(i), 3);
    writeFile(many);
    EXPECT_EQ(StringMeasurementCache(folder()).entryCount(), 1024u * 1024u / 224u);
    // A font list longer than any cache holds is damage.
    writeFile(kHeader + le32(0xFFFFFFF0u) + text("/x") + le32(0));
    EXPECT_EQ(StringMeasurementCache(folder()).fontFileCount(), 0u);
}

TEST_F(StringCacheTest, ASaveMakesItsFolderAndACacheWithoutOneNeverTouchesTheDisk) {
    // The folders it makes are the user's alone, whatever the umask: the
    // cache names the user's files.
    for (const mode_t mask : TestSupport::kUsualUmasks) {
        SCOPED_TRACE(mask);
        fs::remove_all(root / "deep");
        const TestSupport::ScopedUmask umask(mask);
        {
            StringMeasurementCache cache(String((root / "deep" / "er").string() + "/"));
            cache.insert("x", spec(), 1.0f, 3);
            cache.save();
        }
        waitForTheDisk();
        EXPECT_TRUE(fs::exists(root / "deep" / "er" / "stringCache.dat"));
        EXPECT_EQ(TestSupport::modeOf(root / "deep"), 0700u);
        EXPECT_EQ(TestSupport::modeOf(root / "deep" / "er"), 0700u);
    }
    StringMeasurementCache memoryOnly;
    memoryOnly.insert("x", spec(), 1.0f, 3);
    memoryOnly.save();
    memoryOnly.load();
    EXPECT_EQ(memoryOnly.entryCount(), 1u);
    EXPECT_FALSE(memoryOnly.isPersistent());
}

// Closing an editor saves its cache, and must not wait while slow storage
// syncs: the save returns with the disk held, the next cache made in the
// process loads what was saved at once, and the file follows.
TEST_F(StringCacheTest, ASaveWaitsForNoDiskAndTheNextCacheLoadsIt) {
    TestSupport::SlowDisk disk;
    std::promise<void> returned;
    std::thread closing([&] {
        StringMeasurementCache cache(folder());
        cache.insert("Monitor", spec(), 1.0f, 41);
        cache.save();
        returned.set_value();
    });
    const bool savedWithTheDiskHeld =
        returned.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(savedWithTheDiskHeld) << "the save waited for the disk";
    EXPECT_TRUE(disk.waitUntilWriting(file().string(), std::chrono::seconds(30)));
    EXPECT_EQ(StringMeasurementCache(folder()).lookup("Monitor", spec(), 1.0f).value, 41u);
    EXPECT_FALSE(fs::exists(file())) << "past the held disk";
    disk.open();
    closing.join();
    waitForTheDisk();
    EXPECT_TRUE(fs::exists(file()));
    EXPECT_EQ(StringMeasurementCache(folder()).entryCount(), 1u);
}

// A FIFO under the file's name is neither read when the cache is made nor
// written when it is saved, and neither waits for another process; the
// cache keeps working in memory.
TEST_F(StringCacheTest, AFifoInPlaceOfTheFileIsNeverWaitedOn) {
    const FifoInPlace fifo(file());
    std::optional<StringMeasurementCache> cache;
    EXPECT_TRUE(fifo.returnsWithoutWaiting([&] { cache.emplace(folder()); }));
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->entryCount(), 0u);
    cache->insert("Caption", spec(), 1.0f, 42);
    EXPECT_TRUE(fifo.returnsWithoutWaiting([&] {
        cache->save();
        waitForTheDisk();
    }));
    EXPECT_TRUE(fs::is_fifo(file())) << "left as it was";
    EXPECT_EQ(cache->lookup("Caption", spec(), 1.0f).value, 42u);
}

} // namespace
