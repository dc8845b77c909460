/*
 * Checks lookup of files in an archive linked into the program, and the override folder on disk
 * that can take their place. Expected bytes come from the fixture folder the archive was packed
 * from, so the archive is compared with an independent source. Hand-made byte blobs go straight to
 * the directory parser, which needs no linked resource. The override tests share a fixture that
 * loads the archive and owns a temporary folder, into which they put files with chosen
 * modification times, because what was read is cached under that time.
 */
#include "kvbase/util/ResourceArchive.h"

#include "support/FifoInPlace.h"
#include "support/PeakMemoryGrowth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// Linked in by tests/CMakeLists.txt: the folder data/kvbase/resarchive/tree
// packed by the build, and data/kvbase/resarchive/corrupt.kvres as it is.
extern "C" {
// The two symbols mark the first byte and the one past the last, so the size is their difference.
// The arrays have no bound here because the length is settled only when the program is linked.
extern const std::uint8_t kv_resource_KvResTest_begin[];
extern const std::uint8_t kv_resource_KvResTest_end[];
}

namespace {

namespace fs = std::filesystem;
using Util::ResourceArchive;
using Bytes = std::vector<std::uint8_t>;

// Only the address counts, not the value: it lies inside this program and so tells load() which
// module to search.
const int anchorInThisProgram = 0;
const void* const thisModule = &anchorInThisProgram;

// Without KV_TEST_DATA the path is relative, so the tests must then be started from the folder
// that holds tests/data.
fs::path fixtureFolder() {
    const char* data = std::getenv("KV_TEST_DATA");
    return fs::path(data ? data : "tests/data") / "kvbase" / "resarchive" / "tree";
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
Bytes bytesOfFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is flushed and closed when the statement ends. A caller
// may then set the modification time without a late write changing it again.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Absent and empty both come out as an empty vector; a test that must tell them apart looks at the
// data pointer itself.
Bytes bytesAt(ResourceArchive::Bytes found) {
    return found.data ? Bytes(found.data, found.data + found.size) : Bytes();
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The bytes promote to int before they are shifted, so the top one is cast to unsigned first: 0x80
// shifted by 24 would not fit a signed int. For example, the bytes 20 01 00 00 (hex) give 0x120,
// which is 288.
std::uint32_t littleEndian32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Every file of the fixture folder by its archive path, in byte order.
std::vector<std::string> fixturePaths() {
    // Paths are taken relative to the fixture folder and with forward slashes, since that is how
    // the archive spells them.
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(fixtureFolder()))
        if (entry.is_regular_file())
            paths.push_back(entry.path().lexically_relative(fixtureFolder()).generic_string());
    // The directory iterator promises no order. Strings compare their bytes as unsigned, which is
    // the order the archive uses too.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The function objects give a total order even for pointers into unrelated arrays, where the
// built-in comparison promises nothing. The end itself counts as inside, because an empty file may
// start there.
bool pointsInto(const std::uint8_t* p, const std::uint8_t* begin, const std::uint8_t* end) {
    return std::less_equal<>()(begin, p) && std::less_equal<>()(p, end);
}

// The archive the build packed from the fixture folder, as linked.
TEST(ResourceArchive, FindsEveryFileOfTheEmbeddedFolderInPlace) {
    ResourceArchive archive;
    ASSERT_TRUE(archive.load(thisModule, "KvResTest"));

    const std::vector<std::string> expected = fixturePaths();
    // A file added to or taken from the fixture folder changes this number, and with it the path
    // count expected after a successful load in the test of resource names below.
    ASSERT_EQ(expected.size(), 7u) << "fixture folder " << fixtureFolder();
    std::vector<std::string> listed;
    for (const String& path : archive.paths())
        listed.push_back(path.toStdString());
    EXPECT_EQ(listed, expected);

    for (const std::string& path : expected) {
        SCOPED_TRACE(path);
        const ResourceArchive::Bytes found = archive.find(path);
        ASSERT_NE(found.data, nullptr);
        EXPECT_EQ(bytesAt(found), bytesOfFile(fixtureFolder() / path));
        EXPECT_TRUE(pointsInto(found.data, kv_resource_KvResTest_begin, kv_resource_KvResTest_end))
            << "archived bytes are handed out where they are linked, not copied";

        const std::uint8_t* data = nullptr;
        // The odd starting size makes sure that the value compared below was written by get().
        std::uint32_t size = 12345;
        EXPECT_TRUE(archive.get(path, data, size));
        EXPECT_EQ(data, found.data);
        EXPECT_EQ(size, found.size);
    }

    // Size 0 does not mean absent: found and not found differ in the data pointer, which is null
    // only for the latter.
    const ResourceArchive::Bytes empty = archive.find("png/Empty.png");
    EXPECT_NE(empty.data, nullptr) << "an archived empty file is found";
    EXPECT_EQ(empty.size, 0u);
}

// The archive as the build tool lays it out: sorted paths, 32-byte aligned
// files with zero padding, a length that is a multiple of 32.
TEST(ResourceArchive, EmbeddedArchiveHasThePackedLayout) {
    const std::uint8_t* begin = kv_resource_KvResTest_begin;
    const std::size_t size = static_cast<std::size_t>(kv_resource_KvResTest_end - begin);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(size % 32, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(begin) % 32, 0u);

    // Marks the bytes that belong to a file or to the directory; whatever stays unmarked is
    // padding and must be zero.
    std::vector<bool> used(size, false);
    std::vector<std::string> paths;
    std::size_t position = 0;
    std::uint32_t nextOffset = 0;
    // An entry is the path, a zero byte, then offset and size as 4 bytes each, and an empty path
    // ends the directory. The path "alpha.txt" thus takes 9 + 1 + 8 = 18 bytes.
    while (begin[position] != 0) {
        const std::string path(reinterpret_cast<const char*>(begin + position));
        position += path.size() + 1;
        const std::uint32_t offset = littleEndian32(begin + position);
        const std::uint32_t length = littleEndian32(begin + position + 4);
        position += 8;
        SCOPED_TRACE(path);
        EXPECT_EQ(offset % 32, 0u);
        EXPECT_GE(offset, nextOffset) << "file data follows in directory order";
        // The sum is formed in 64 bits, since in 32 bits a large offset plus a length could wrap
        // to a small number and pass. The check must come before the fill, which would otherwise
        // write past the end of the marks.
        ASSERT_LE(std::uint64_t(offset) + length, size);
        std::fill(used.begin() + offset, used.begin() + offset + length, true);
        // The end is not rounded up to 32 here: the next offset has to be a multiple of 32 and not
        // below this end, which together allow a gap but no overlap.
        nextOffset = offset + length;
        paths.push_back(path);
    }
    // The loop stops with the position on the terminating zero byte, so one more byte is marked to
    // count it as directory and not as padding.
    std::fill(used.begin(), used.begin() + position + 1, true);
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    EXPECT_EQ(paths.back(), "\xC3\xBC.txt") << "bytes compare unsigned: a UTF-8 name sorts after ASCII";
    EXPECT_EQ(paths.front(), "UI/Layout/Layout_MainWindow.layout") << "upper case sorts before lower case";
    for (std::size_t i = 0; i < size; ++i) {
        if (!used[i]) {
            ASSERT_EQ(begin[i], 0) << "padding byte " << i;
        }
    }
}

TEST(ResourceArchive, LoadFindsTheResourceNameWithoutRegardToCase) {
    struct Case {
        const char* name;
        bool found;
    };
    // The name must match as a whole, so one letter less or one more fails, and so does the full
    // name of a linked symbol. Only the case of the letters is free.
    const Case cases[] = {
        {"KvResTest", true},   {"KVRESTEST", true},
        {"kvrestest", true},   {"KvResTes", false},
        {"KvResTestX", false}, {"", false},
        {"KvResEmbed", false}, {"kv_resource_KvResTest_begin", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceArchive archive;
        EXPECT_EQ(archive.load(thisModule, c.name), c.found);
        EXPECT_EQ(archive.paths().size(), c.found ? 7u : 0u);
        EXPECT_EQ(archive.find("UI/StyleSheet.json").data != nullptr, c.found);
    }
}

TEST(ResourceArchive, LoadSearchesOnlyTheModuleAsked) {
    ResourceArchive mainProgram;
    EXPECT_TRUE(mainProgram.load(nullptr, "KvResTest")) << "no module means the main program, this one";

    ResourceArchive otherLibrary;
    // The stream object belongs to the C library, so its address stands for a module other than
    // this program.
    EXPECT_FALSE(otherLibrary.load(static_cast<const void*>(stdout), "KvResTest"))
        << "the C library holds no such resource";
    EXPECT_TRUE(otherLibrary.paths().empty());
}

TEST(ResourceArchive, LaterLoadsChangeNothing) {
    ResourceArchive archive;
    ASSERT_TRUE(archive.load(thisModule, "KvResTest"));
    const std::vector<String> before = archive.paths();
    const ResourceArchive::Bytes styleSheet = archive.find("UI/StyleSheet.json");

    // Once an archive is loaded, load() answers true whatever name it gets, even for the corrupt
    // resource and for one that does not exist. So true here means that an archive is present, not
    // that the named one was found.
    EXPECT_TRUE(archive.load(thisModule, "KvResCorrupt"));
    EXPECT_TRUE(archive.load(nullptr, "NoSuchResource"));
    EXPECT_EQ(archive.paths(), before);
    EXPECT_EQ(archive.find("UI/StyleSheet.json").data, styleSheet.data);
}

TEST(ResourceArchive, CorruptEmbeddedArchiveIsRefusedAndLeavesNothingLoaded) {
    ResourceArchive archive;
    EXPECT_FALSE(archive.load(thisModule, "KvResCorrupt"));
    EXPECT_TRUE(archive.paths().empty());
    EXPECT_EQ(archive.find("a").data, nullptr);

    EXPECT_TRUE(archive.load(thisModule, "KvResTest")) << "a failed load leaves the archive loadable";
}

// Each blob is exactly as long as given, so a read past its end shows under
// AddressSanitizer.
struct DirectoryCase {
    const char* name;
    Bytes blob;
    bool valid;
    // What the parser should return; looked at only when the blob is valid.
    std::vector<std::pair<std::string, ResourceArchive::Entry>> entries;
};

// GoogleTest finds this function by its name and argument type and prints the case name in
// messages, where it would otherwise dump the raw bytes of the struct.
void PrintTo(const DirectoryCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds one directory entry as the parser reads it. entry("a", 11, 4) gives 61 00, then 0B 00 00
// 00, then 04 00 00 00 (hex), which is 10 bytes in all.
Bytes entry(const std::string& path, std::uint32_t offset, std::uint32_t size) {
    Bytes bytes(path.begin(), path.end());
    bytes.push_back(0);
    for (std::uint32_t value : {offset, size})
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    return bytes;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One zero byte, the empty path that ends a directory. The braces matter: with parentheses this
// would be a vector of no elements.
const Bytes terminator{0};

class ParseDirectory : public testing::TestWithParam<DirectoryCase> {};

TEST_P(ParseDirectory, AcceptsOnlyADirectoryThatFitsItsArchive) {
    const DirectoryCase& c = GetParam();
    // A vector may hold spare capacity behind its last byte, so the blob is copied into an array
    // of just its size. For the empty blob the array still has a non-null address, so that case
    // tests the length 0 and not a null pointer.
    const auto blob = std::make_unique<std::uint8_t[]>(c.blob.size());
    std::copy(c.blob.begin(), c.blob.end(), blob.get());

    const std::optional<ResourceArchive::Directory> directory =
        ResourceArchive::parseDirectory(blob.get(), c.blob.size());
    ASSERT_EQ(directory.has_value(), c.valid);
    if (!c.valid)
        return;
    // The sizes are compared as well as the entries, so a surplus entry fails too. With the
    // duplicate path, two entries go in and one must come out.
    ASSERT_EQ(directory->size(), c.entries.size());
    for (const auto& [path, expected] : c.entries) {
        const auto found = directory->find(String(path));
        ASSERT_NE(found, directory->end()) << path;
        EXPECT_EQ(found->second.offset, expected.offset) << path;
        EXPECT_EQ(found->second.size, expected.size) << path;
    }
}

// A one-letter path makes a 10-byte entry, and the terminator makes 11, so offset 11 is the first
// byte behind the directory. With 4 data bytes the blob has 15, and 11 + 4 = 15 just fits; in a
// blob of 11, 8 + 4 = 12 is one too many. An offset equal to the length is fine for an empty file,
// and data may overlap the directory. FieldsCutShort has 7 of the 8 field bytes. One bad entry
// refuses the whole directory, even after a good one.
INSTANTIATE_TEST_SUITE_P(
    ResourceArchive, ParseDirectory,
    testing::Values(
        DirectoryCase{"OnlyTheTerminator", terminator, true, {}},
        DirectoryCase{"OneEntryEndingAtTheLastByte",
                      entry("a", 11, 4) + terminator + Bytes(4, 7),
                      true,
                      {{"a", {11, 4}}}},
        DirectoryCase{"EmptyFileJustPastTheEnd", entry("a", 11, 0) + terminator, true, {{"a", {11, 0}}}},
        DirectoryCase{"DataOverlappingTheDirectory", entry("a", 0, 11) + terminator, true, {{"a", {0, 11}}}},
        DirectoryCase{
            "LaterDuplicateWins", entry("a", 0, 1) + entry("a", 1, 2) + terminator, true, {{"a", {1, 2}}}},
        DirectoryCase{"Empty", {}, false, {}},
        DirectoryCase{"PathWithoutTerminator", bytesOf("UI/StyleSheet.json"), false, {}},
        DirectoryCase{"FieldsCutShort", bytesOf(std::string("a\0\0\0\0\0\0\0\0", 9)), false, {}},
        DirectoryCase{"NoTerminatingEmptyPath", entry("a", 0, 0), false, {}},
        DirectoryCase{"SecondEntryCutShort", entry("a", 0, 0) + bytesOf("b"), false, {}},
        DirectoryCase{"OffsetPastTheEnd", entry("a", 256, 0) + terminator, false, {}},
        DirectoryCase{"SizeOneBytePastTheEnd", entry("a", 8, 4) + terminator, false, {}},
        DirectoryCase{"OffsetAndSizeWrapIn32Bits", entry("a", 0xFFFFFFF0u, 0x20) + terminator, false, {}},
        DirectoryCase{"LargestOffsetAndSize", entry("a", 0xFFFFFFFFu, 0xFFFFFFFFu) + terminator, false, {}},
        DirectoryCase{"GoodEntryThenBadOne", entry("a", 0, 1) + entry("b", 0, 1000) + terminator, false, {}}),
    [](const testing::TestParamInfo<DirectoryCase>& info) { return std::string(info.param.name); });

// The length is not zero here, so it is the null pointer that must be refused.
TEST(ResourceArchive, NullDataIsNoDirectory) {
    EXPECT_FALSE(ResourceArchive::parseDirectory(nullptr, 32).has_value());
}

// A fresh override folder, removed with all in it.
class OverrideFolder {
public:
    // mkdtemp() replaces the six X in place, which is why it gets the writable buffer of a local
    // string. The root is set only on success. ADD_FAILURE is used because the ASSERT macros
    // return from the function, which a constructor does not allow.
    OverrideFolder() {
        std::string pattern = (fs::temp_directory_path() / "kv-resarchive-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_root = pattern;
        else
            ADD_FAILURE() << "cannot create a temporary folder";
    }
    // The overload with an error code reports a failed removal there instead of throwing out of a
    // destructor.
    ~OverrideFolder() {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    // The object owns the folder on disk; a copy would remove it while the other still uses it.
    OverrideFolder(const OverrideFolder&) = delete;
    OverrideFolder& operator=(const OverrideFolder&) = delete;

    // The folder path as the settings take it, ending in "/".
    String folder() const { return String(m_root.string() + "/"); }
    fs::path operator/(const std::string& path) const { return m_root / path; }

    // Writes the file and gives it a modification time `age` before the
    // folder was made: the same age always gives the same time, however long
    // the test took between two writes.
    void put(const std::string& path, const std::string& text, std::chrono::seconds age) const {
        // The write comes first, because writing sets the modification time to the present and
        // would undo the chosen one.
        writeFile(m_root / path, text);
        fs::last_write_time(m_root / path, m_made - age);
    }

private:
    fs::path m_root;
    const fs::file_time_type m_made = fs::file_time_type::clock::now();
};

class ResourceArchiveOverride : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests below can rely on a
    // loaded archive.
    void SetUp() override { ASSERT_TRUE(archive.load(thisModule, "KvResTest")); }

    // The expected bytes come from the fixture folder and not from the archive, so a lookup is not
    // compared with itself.
    Bytes archived(const std::string& path) { return bytesOfFile(fixtureFolder() / path); }

    ResourceArchive archive;
    OverrideFolder overrides;
};

TEST_F(ResourceArchiveOverride, StartsWithNoOverride) {
    EXPECT_TRUE(archive.settings().overrideFolder().isEmpty());
    EXPECT_FALSE(archive.settings().overrideEnabled());

    // Both values are read back as they were given, the folder with its closing slash.
    archive.setSettings(overrides.folder(), true);
    EXPECT_EQ(archive.settings().overrideFolder(), overrides.folder());
    EXPECT_TRUE(archive.settings().overrideEnabled());
}

TEST_F(ResourceArchiveOverride, OverrideFileWinsOnlyWhileEnabledInAnExistingFolder) {
    overrides.put("UI/StyleSheet.json", "{\"Override\": true}", std::chrono::hours(1));

    EXPECT_EQ(bytesAt(archive.find("UI/StyleSheet.json")), archived("UI/StyleSheet.json"))
        << "no override before it is set";

    archive.setSettings(overrides.folder(), true);
    EXPECT_EQ(bytesAt(archive.find("UI/StyleSheet.json")), bytesOf("{\"Override\": true}"));
    EXPECT_EQ(bytesAt(archive.find("alpha.txt")), archived("alpha.txt"))
        << "other files still from the archive";

    // Three ways to have no override follow: the folder is right but the switch is off, the switch
    // is on but the folder does not exist, and the switch is on with an empty folder name. In each
    // the archived file comes back.
    archive.setSettings(overrides.folder(), false);
    EXPECT_EQ(bytesAt(archive.find("UI/StyleSheet.json")), archived("UI/StyleSheet.json"));

    archive.setSettings(String((overrides / "missing/").string()), true);
    EXPECT_EQ(bytesAt(archive.find("UI/StyleSheet.json")), archived("UI/StyleSheet.json"));
    archive.setSettings("", true);
    EXPECT_EQ(bytesAt(archive.find("UI/StyleSheet.json")), archived("UI/StyleSheet.json"));
}

TEST_F(ResourceArchiveOverride, RewrittenFileIsReadAgainAndEarlierPointersKeepTheirBytes) {
    overrides.put("UI/StyleSheet.json", "first version", std::chrono::hours(2));
    archive.setSettings(overrides.folder(), true);
    const ResourceArchive::Bytes first = archive.find("UI/StyleSheet.json");
    ASSERT_EQ(bytesAt(first), bytesOf("first version"));

    // The age drops from two hours to one, so the file has a new modification time. That is what
    // makes the lookup read it again; a change of content alone does not, as the third version
    // shows. Versions are kept side by side, one for each time, so a new one does not take the
    // bytes from under a pointer handed out earlier.
    overrides.put("UI/StyleSheet.json", "second, longer version", std::chrono::hours(1));
    const ResourceArchive::Bytes second = archive.find("UI/StyleSheet.json");
    EXPECT_EQ(bytesAt(second), bytesOf("second, longer version"));
    EXPECT_EQ(bytesAt(first), bytesOf("first version")) << "the earlier pointer still shows the old bytes";

    // Unchanged modification time: served from memory, not read again.
    overrides.put("UI/StyleSheet.json", "third version, same time", std::chrono::hours(1));
    EXPECT_EQ(archive.find("UI/StyleSheet.json").data, second.data);

    // Back to the first time: the version kept under it.
    overrides.put("UI/StyleSheet.json", "first version again", std::chrono::hours(2));
    // The disk now holds "first version again", yet the bytes first read under this time are
    // returned.
    EXPECT_EQ(archive.find("UI/StyleSheet.json").data, first.data);

    // Switching folders keeps the cache.
    archive.setSettings("", false);
    archive.setSettings(overrides.folder(), true);
    EXPECT_EQ(archive.find("UI/StyleSheet.json").data, first.data);
}

TEST_F(ResourceArchiveOverride, EmptyOrUnreadableOverrideLetsTheArchivedFileThrough) {
    overrides.put("UI/StyleSheet.json", "", std::chrono::hours(1));
    fs::create_directories(overrides / "alpha.txt"); // opens, but cannot be read as a file
    archive.setSettings(overrides.folder(), true);

    EXPECT_EQ(bytesAt(archive.find("UI/StyleSheet.json")), archived("UI/StyleSheet.json"));
    EXPECT_EQ(bytesAt(archive.find("alpha.txt")), archived("alpha.txt"));
    // And again, now that the empty file is cached.
    EXPECT_EQ(bytesAt(archive.find("UI/StyleSheet.json")), archived("UI/StyleSheet.json"));

    // The new age is needed: under the old time the empty version is cached, and the archived file
    // would still come through.
    overrides.put("UI/StyleSheet.json", "filled in", std::chrono::minutes(1));
    EXPECT_EQ(bytesAt(archive.find("UI/StyleSheet.json")), bytesOf("filled in"));
}

TEST_F(ResourceArchiveOverride, DeletedOverrideFileFallsBackToTheArchive) {
    overrides.put("UI/StyleSheet.json", "override", std::chrono::hours(1));
    archive.setSettings(overrides.folder(), true);
    ASSERT_EQ(bytesAt(archive.find("UI/StyleSheet.json")), bytesOf("override"));

    // The bytes read before are still in the cache, so this shows that a lookup checks that the
    // file exists before it uses them.
    fs::remove(overrides / "UI/StyleSheet.json");
    EXPECT_EQ(bytesAt(archive.find("UI/StyleSheet.json")), archived("UI/StyleSheet.json"));
}

TEST_F(ResourceArchiveOverride, FileOnlyOnDiskIsFoundWhileTheOverrideIsOn) {
    overrides.put("UI/png/New.png", "new image", std::chrono::hours(1));
    // Looked up once before the override is set, to show that the archive has no such file and
    // that this miss is not remembered.
    EXPECT_EQ(archive.find("UI/png/New.png").data, nullptr);
    archive.setSettings(overrides.folder(), true);
    EXPECT_EQ(bytesAt(archive.find("UI/png/New.png")), bytesOf("new image"));
}

TEST_F(ResourceArchiveOverride, PathsDoNotMatchOtherwiseSpelled) {
    overrides.put("ui/stylesheet.json", "lower-case override", std::chrono::hours(1));
    archive.setSettings(overrides.folder(), true);

    // The outputs start at values that are neither null nor zero, so the checks show that a failed
    // get() clears them both.
    const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(1);
    std::uint32_t size = 99;
    EXPECT_EQ(archive.find("").data, nullptr);
    EXPECT_EQ(archive.find("").size, 0u);
    EXPECT_FALSE(archive.get("", data, size));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(archive.get(String(), data, size));

    // The lower-case file does exist on disk, so the override is switched off before the spelling
    // is tested against the archive alone.
    archive.setSettings(overrides.folder(), false);
    EXPECT_EQ(archive.find("ui/stylesheet.json").data, nullptr) << "archive paths match with their case";
    EXPECT_EQ(archive.find("UI/StyleSheet.json ").data, nullptr);
    EXPECT_EQ(archive.find("/UI/StyleSheet.json").data, nullptr);
}

TEST_F(ResourceArchiveOverride, PathsThatClimbOutOfTheFolderAreNotReadFromDisk) {
    // The file lies one level above the folder "inside" that is set as the override, so the
    // climbing paths below would really reach it. Without it they would come back empty for the
    // wrong reason.
    writeFile(overrides / "outside.txt", "outside the override folder");
    overrides.put("inside/ok.txt", "inside", std::chrono::hours(1));
    archive.setSettings(String((overrides / "inside/").string()), true);

    EXPECT_EQ(bytesAt(archive.find("ok.txt")), bytesOf("inside"));
    EXPECT_EQ(archive.find("../outside.txt").data, nullptr);
    EXPECT_EQ(archive.find("sub/../../outside.txt").data, nullptr);
    // The length 11 counts "ok.txt", the zero byte and ".png", and keeps the zero byte in the
    // name. Cut off at that byte, the name would reach the existing file ok.txt.
    EXPECT_EQ(archive.find(String(std::string("ok.txt\0.png", 11))).data, nullptr);
    // An absolute name is no resource name, whatever it would reach.
    EXPECT_EQ(archive.find(String((overrides / "outside.txt").string())).data, nullptr);
    // Simply appended to the folder, this name would reach the existing file ok.txt, so it must be
    // refused for its leading slash.
    EXPECT_EQ(archive.find("/ok.txt").data, nullptr);
}

// A FIFO under a name the editor loads is never waited on: the lookup comes
// back at once with the archived file, or with nothing where the archive
// has none. A file read before and then replaced by a FIFO is no different.
TEST_F(ResourceArchiveOverride, AFifoUnderAnOverrideNameIsNeverWaitedOn) {
    overrides.put("alpha.txt", "read before", std::chrono::hours(1));
    archive.setSettings(overrides.folder(), true);
    ASSERT_EQ(bytesAt(archive.find("alpha.txt")), bytesOf("read before"));
    // The regular file has to go first, as the loop puts a FIFO under the same name.
    fs::remove(overrides / "alpha.txt");

    for (const char* path : {"alpha.txt", "UI/Layout/Layout_MainWindow.layout", "UI/StyleSheet.json",
                             "UI/png/Dot.png", "png/QxLogo.png"}) {
        SCOPED_TRACE(path);
        FifoInPlace fifo(overrides / path);
        // Starts out non-null, so that a null result must come from the lookup itself.
        ResourceArchive::Bytes found{reinterpret_cast<const std::uint8_t*>(1), 1};
        EXPECT_TRUE(fifo.returnsWithoutWaiting([&] { found = archive.find(path); }));
        // Whether the archive has the path is read from the fixture folder, so the list may hold
        // names of both kinds.
        if (fs::exists(fixtureFolder() / path)) {
            EXPECT_EQ(bytesAt(found), archived(path));
        } else {
            EXPECT_EQ(found.data, nullptr);
        }
    }
}

// Sparse files cost no disk, but read whole they would cost their size in
// memory: each kind has its bound, and a file over it lets the archived one
// through without being read.
TEST_F(ResourceArchiveOverride, OverrideFilesOverTheBoundOfTheirKindAreNotRead) {
    constexpr std::uintmax_t MiB = 1024 * 1024;
    struct Case {
        const char* path;
        std::uintmax_t bound;
    } const cases[] = {
        {"UI/Layout/Layout_MainWindow.layout", 16 * MiB},
        {"UI/StyleSheet.json", 16 * MiB},
        {"UI/png/Dot.png", 136 * MiB},
        {"alpha.txt", 16 * MiB},
    };
    archive.setSettings(overrides.folder(), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        overrides.put(c.path, "", std::chrono::hours(1));
        // Growing the empty file to one byte over its bound leaves a hole that is not stored on
        // disk, so even 136 MiB costs next to nothing.
        fs::resize_file(overrides / c.path, c.bound + 1);
        // Created just before the lookup, so that growth from the setup is not counted.
        const PeakMemoryGrowth growth;
        EXPECT_EQ(bytesAt(archive.find(c.path)), archived(c.path));
        if (growth.available()) {
            // The limit of 8 MiB is half the smallest bound, so reading one of these files whole
            // would go well over it.
            EXPECT_LT(growth.kilobytes(), 8 * 1024) << "the file was read after all";
        }
    }

    // At the bound a layout is read.
    fs::resize_file(overrides / "UI/Layout/Layout_MainWindow.layout", 16 * MiB);
    // The file has shrunk by one byte to exactly 16 MiB and is now accepted, so the bound itself
    // is allowed. Its size tells it from the archived layout.
    EXPECT_EQ(archive.find("UI/Layout/Layout_MainWindow.layout").size, 16 * MiB);
}

TEST(ResourceArchive, OnlyRelativeNamesThatStayBelowTheRootAreResourceNames) {
    struct Case {
        // A std::string and not a C string, since one of the names has a zero byte in the middle.
        std::string name;
        bool accepted;
    } const cases[] = {
        {"UI/StyleSheet.json", true},   {"png/MONITOR connected.png", true}, {"png/..x.png", true},
        {"png/x..", true},              {"", false},                         {"/UI/StyleSheet.json", false},
        {"..", false},                  {"../x.png", false},                 {"png/../../x.png", false},
        {"png/..", false},              {std::string("a\0b", 3), false},
    };
    // Two dots count only as a whole path segment: "png/..x.png" and "png/x.." pass, while
    // "png/.." is refused although it would climb no higher than the root.
    for (const Case& c : cases)
        EXPECT_EQ(ResourceArchive::isResourceName(String(c.name)), c.accepted) << c.name;
}

// Lookups on several threads while the settings change; run under
// ThreadSanitizer this shows any unguarded access to the cache.
TEST_F(ResourceArchiveOverride, LookupsFromSeveralThreadsSeeWholeFiles) {
    overrides.put("UI/StyleSheet.json", "override", std::chrono::hours(1));
    const Bytes fromDisk = bytesOf("override");
    const Bytes fromArchive = archived("UI/StyleSheet.json");

    // Four threads may set the flag at the same time, so it is atomic; it is read after they have
    // been joined.
    std::atomic<bool> wrong{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const Bytes got = bytesAt(archive.find("UI/StyleSheet.json"));
                // The settings may flip between two lookups, so either version is right, but a
                // mixture or an empty result is not.
                if (got != fromDisk && got != fromArchive)
                    wrong = true;
                // No override exists for this file, so its 33 bytes must come back whatever the
                // settings are. The number is the size of the fixture file and changes with it.
                if (bytesAt(archive.find("alpha.txt")).size() != 33)
                    wrong = true;
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        // Even rounds switch the override on and odd ones off, while the readers are looking files
        // up.
        archive.setSettings(overrides.folder(), i % 2 == 0);
        (void)archive.settings().overrideFolder();
    }
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_FALSE(wrong);
}

} // namespace
