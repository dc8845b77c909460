/*
 * Checks the packing of a folder into one archive at three levels: the bytes pack() builds, the
 * files collectFolder() finds, and the exit code, messages and files that run() leaves. Tests that
 * need a disk build a small tree in a TempFolder, call run() in-process through runTool(), and
 * compare what came back with what lies in the folder afterwards. Expected results are mostly
 * whole byte vectors or message texts, so a change of layout or wording has to be made here too.
 */
#include "ArchivePacker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace ResourceArchiveTool;
using Bytes = std::vector<std::uint8_t>;

// The conversion to unsigned bytes keeps values above 0x7F, so a name with such bytes can double
// as file contents.
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes bytesOfFile(const fs::path& path) {
    // A file that cannot be opened yields an empty vector, which no expected archive equals: even
    // an empty one has 32 bytes.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Owns a new folder under the system's temporary path and deletes it with its contents at the end
// of the scope. Copying is disabled because two owners would both delete the same folder.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "kv-resarchive-tool-XXXXXX").string();
        // mkdtemp overwrites the six X in place, so it needs a writable buffer, and pattern holds
        // the real name afterwards.
        if (::mkdtemp(pattern.data()))
            m_root = pattern;
        else
            ADD_FAILURE() << "cannot create a temporary folder";
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload reports a failure through its argument instead of throwing from
        // a destructor. Symbolic links are removed, not followed.
        fs::remove_all(m_root, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    fs::path operator/(const std::string& name) const { return m_root / name; }

    void put(const std::string& path, const std::string& text) const {
        // ofstream does not create folders. The temporary stream closes at the end of its
        // statement, so the file is complete when put() returns.
        fs::create_directories((m_root / path).parent_path());
        std::ofstream(m_root / path, std::ios::binary) << text;
    }

private:
    fs::path m_root;
};

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

Outcome runTool(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    const int code = run(arguments, out, err);
    return {code, out.str(), err.str()};
}

TEST(ArchivePacker, PacksTheExactLayout) {
    const Bytes archive = pack({{"a", bytesOf("xy")}, {"b/c", Bytes(33, 0xAB)}});

    // An entry is the path, a zero byte, then offset and size as four little-endian bytes each: 10
    // bytes for "a", 12 for "b/c". With the closing zero the directory takes 23 bytes and is
    // padded to 32. The 2 bytes of "a" end at 34, so "b/c" starts at 64; its 33 bytes end at 97
    // and the archive is filled up to 128.
    Bytes expected = {'a', 0,   32,  0, 0,  0, 2, 0, 0,  0,       // "a" at 32, 2 bytes
                      'b', '/', 'c', 0, 64, 0, 0, 0, 33, 0, 0, 0, // "b/c" at 64, 33 bytes
                      0};                                         // end of the directory
    expected.resize(32, 0);
    expected.push_back('x');
    expected.push_back('y');
    expected.resize(64, 0);
    expected.insert(expected.end(), 33, 0xAB);
    expected.resize(128, 0);
    EXPECT_EQ(archive, expected);
}

TEST(ArchivePacker, EmptyFolderGivesAnEmptyDirectory) {
    // With no entries just the closing zero remains, padded to 32 bytes.
    EXPECT_EQ(pack({}), Bytes(32, 0));

    TempFolder temp;
    fs::create_directories(temp / "empty/sub");
    EXPECT_TRUE(collectFolder(temp / "empty").empty());
    const Outcome outcome = runTool({(temp / "empty").string(), (temp / "out.kvres").string()});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_EQ(bytesOfFile(temp / "out.kvres"), Bytes(32, 0));
}

TEST(ArchivePacker, EmptyFileStillGetsAnAlignedEntry) {
    const Bytes archive = pack({{"e", {}}, {"f", bytesOf("z")}});
    // Directory: 10 + 10 + 1 bytes; "e" and "f" both start at 32.
    EXPECT_EQ(archive[2], 32);
    EXPECT_EQ(archive[6], 0);
    // The second entry begins at byte 10, so its offset is at 12 and its size at 16. Both entries
    // can share offset 32 because an empty file takes up no data space.
    EXPECT_EQ(archive[12], 32);
    EXPECT_EQ(archive[16], 1);
    EXPECT_EQ(archive.size(), 64u);
    EXPECT_EQ(archive[32], 'z');
}

TEST(ArchivePacker, CollectsFilesSortedByTheirBytes) {
    TempFolder temp;
    // The contents of a file are its own path, so the loop below can tell whether bytes were
    // paired with the right name.
    for (const char* name : {"b.txt", "a.txt", "B.txt", "\xC3\xBC.txt", "Z/deep/x.png", "a/x.txt", "a.b/y"})
        temp.put(std::string("tree/") + name, name);
    fs::create_symlink(temp / "tree/b.txt", temp / "tree/link.txt");

    std::vector<std::string> paths;
    for (const PackedFile& file : collectFolder(temp / "tree")) {
        paths.push_back(file.path);
        if (file.path == "link.txt")
            EXPECT_EQ(file.bytes, bytesOf("b.txt")) << "a link to a file is read through";
        else
            EXPECT_EQ(file.bytes, bytesOf(file.path));
    }
    // Order is by unsigned byte over the whole path: '.' (0x2E) comes before '/' (0x2F), which
    // puts a.b/y and a.txt ahead of a/x.txt, and 0xC3 follows all ASCII. Comparing folder by
    // folder, or as signed characters, would give another order.
    const std::vector<std::string> expected = {"B.txt",   "Z/deep/x.png", "a.b/y",    "a.txt",
                                               "a/x.txt", "b.txt",        "link.txt", "\xC3\xBC.txt"};
    EXPECT_EQ(paths, expected);
}

TEST(ArchivePacker, WritesWhatItPacksAndReplacesAnOldArchive) {
    TempFolder temp;
    temp.put("tree/UI/StyleSheet.json", "{}");
    temp.put("tree/png/x.png", "png bytes");
    std::ofstream(temp / "out.kvres") << "stale archive";

    const Outcome outcome = runTool({(temp / "tree").string(), (temp / "out.kvres").string()});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_TRUE(outcome.out.empty());
    EXPECT_TRUE(outcome.err.empty());
    EXPECT_EQ(bytesOfFile(temp / "out.kvres"), pack(collectFolder(temp / "tree")));
    EXPECT_FALSE(fs::exists(temp / "out.kvres.part"));
}

TEST(ArchivePacker, HelpGoesToStandardOutput) {
    for (const char* option : {"-h", "--help"}) {
        const Outcome outcome = runTool({option});
        EXPECT_EQ(outcome.code, 0);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(outcome.out.rfind("Usage: resarchive <folder> <archive>\n", 0), 0u) << outcome.out;
        EXPECT_NE(outcome.out.find("Exit codes: 0 done, 1 the archive could not be made, 2 wrong usage."),
                  std::string::npos);
        EXPECT_TRUE(outcome.err.empty());
    }
}

struct UsageCase {
    std::vector<std::string> arguments;
    std::string message;
};

TEST(ArchivePacker, WrongUsageExitsWithTwo) {
    // The last two cases also pass three arguments, but the option is reported rather than the
    // count.
    const UsageCase cases[] = {
        {{}, "resarchive: expected a folder and an archive, got 0 arguments\n"},
        {{"folder"}, "resarchive: expected a folder and an archive, got 1 argument\n"},
        {{"folder", "archive", "extra"}, "resarchive: expected a folder and an archive, got 3 arguments\n"},
        {{"-x", "folder", "archive"}, "resarchive: unknown option '-x'\n"},
        {{"folder", "archive", "--verbose"}, "resarchive: unknown option '--verbose'\n"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome outcome = runTool(c.arguments);
        EXPECT_EQ(outcome.code, 2);
        EXPECT_EQ(outcome.err.rfind(c.message, 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find("Usage: resarchive"), std::string::npos);
        EXPECT_TRUE(outcome.out.empty());
    }
}

// Both folder and archive are relative to the temporary folder, which setUp fills before the tool
// runs.
struct FailureCase {
    const char* name;
    std::function<void(const TempFolder&)> setUp;
    std::string folder;
    std::string archive;
    std::string message; // after "resarchive: " and the temporary folder
};

TEST(ArchivePacker, FailuresExitWithOneAndLeaveNoArchive) {
    // In the case of the archive inside the folder, tree/sub does not exist, yet the complaint is
    // about the location, so that check comes before creating the file. 0xFF cannot occur in
    // UTF-8, and 0xC0 0xAF is an overlong form of '/'.
    const FailureCase cases[] = {
        {"missing folder", [](const TempFolder&) {}, "missing", "out.kvres", "missing: not a folder\n"},
        {"folder is a file", [](const TempFolder& t) { t.put("file", "x"); }, "file", "out.kvres",
         "file: not a folder\n"},
        {"archive in a missing folder", [](const TempFolder& t) { t.put("tree/a", "x"); }, "tree",
         "nowhere/out.kvres", "nowhere/out.kvres.part: cannot create: No such file or directory\n"},
        {"archive inside the folder", [](const TempFolder& t) { t.put("tree/a", "x"); }, "tree",
         "tree/sub/out.kvres", "tree/sub/out.kvres: the archive must not lie inside the folder it packs\n"},
        {"name not UTF-8", [](const TempFolder& t) { t.put("tree/bad\xFF.png", "x"); }, "tree", "out.kvres",
         "tree/bad\xFF.png: the name is not UTF-8\n"},
        {"overlong UTF-8 name", [](const TempFolder& t) { t.put("tree/\xC0\xAF", "x"); }, "tree", "out.kvres",
         "tree/\xC0\xAF: the name is not UTF-8\n"},
        {"link to a folder",
         [](const TempFolder& t) {
             t.put("elsewhere/a", "x");
             fs::create_directories(t / "tree");
             fs::create_directory_symlink(t / "elsewhere", t / "tree/linked");
         },
         "tree", "out.kvres", "tree/linked: links to folders are not followed; copy the folder instead\n"},
        {"dangling link",
         [](const TempFolder& t) {
             fs::create_directories(t / "tree");
             fs::create_symlink(t / "gone", t / "tree/dangling");
         },
         "tree", "out.kvres", "tree/dangling: not a regular file\n"},
        {"named pipe",
         [](const TempFolder& t) {
             // Opening a pipe for reading normally blocks until a writer appears, so the tool has
             // to refuse it by its type; reading it would hang this test.
             fs::create_directories(t / "tree");
             ::mkfifo((t / "tree/pipe").c_str(), 0600);
         },
         "tree", "out.kvres", "tree/pipe: not a regular file\n"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        c.setUp(temp);
        // Appending an empty name adds a trailing separator, so the plain concatenations below
        // give full paths.
        const std::string prefix = (temp / "").string();
        const Outcome outcome = runTool({prefix + c.folder, prefix + c.archive});
        EXPECT_EQ(outcome.code, 1);
        EXPECT_EQ(outcome.err, "resarchive: " + prefix + c.message);
        EXPECT_FALSE(fs::exists(prefix + c.archive));
        EXPECT_FALSE(fs::exists(prefix + c.archive + ".part"));
    }
}

} // namespace
