/*
 * Checks path handling in two groups: conversions that mostly work on text, compared with literal
 * strings, and operations that query, create or list real folders. Input is wrapped in String and
 * results come back through toStdString(), so a failure prints readable text. Home and the current
 * folder are process-wide state that some conversions read, so tests that depend on a particular
 * value set it through a guard that puts the old one back. The disk tests share a fixture that
 * gives each test a fresh temporary folder; they act through Util::Path and confirm the effect
 * through std::filesystem or the returned error.
 */
#include "kvbase/util/Path.h"

#include "PathTestFixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

using PathTestFixtures::CurrentDirectoryGuard;
using PathTestFixtures::EnvironmentGuard;
using PathTestFixtures::TempFolder;

// Asked again at each call, so an expectation built from it follows a CurrentDirectoryGuard that
// is active at that moment.
std::string cwd() {
    return std::filesystem::current_path().string();
}

// Turns a listing into standard strings, keeping order and duplicates, so that whole lists can be
// compared and printed in one expectation.
std::vector<std::string> texts(const std::vector<String>& names) {
    std::vector<std::string> result;
    for (const String& name : names)
        result.push_back(name.toStdString());
    return result;
}

// The stream is a temporary that closes at the end of the statement, so the file is complete on
// disk when the function returns. An existing file is replaced.
void touch(const std::string& path) {
    std::ofstream(path) << "x";
}

// ---------------------------------------------------------------------------
// Pure text operations

struct TextCase {
    const char* input;
    const char* expected;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// TextCase. Without it a failing case would be shown as raw bytes instead of its two strings.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << '"' << c.input << "\" -> \"" << c.expected << '"';
}

// Adds nothing to the base class; it names the suite and fixes the parameter type for TEST_P.
class Normalize : public testing::TestWithParam<TextCase> {};

TEST_P(Normalize, ResolvesTheText) {
    EXPECT_EQ(Util::Path::normalize(String(GetParam().input)).toStdString(), GetParam().expected);
}

// Each entry is an input and its resolved text. In "a/b/../../.." the first two ".." remove "b"
// and then "a"; the third finds nothing left to remove in a relative path and stays, giving "..".
// In "/a/../../x" the second ".." is at the root and is dropped, giving "/x".
INSTANTIATE_TEST_SUITE_P(
    Cases, Normalize,
    testing::Values(TextCase{"/a//b///", "/a/b"}, TextCase{"/", "/"}, TextCase{"///", "/"},
                    TextCase{"//server/share/../x", "/server/x"}, TextCase{"a/b/../c", "a/c"},
                    TextCase{"/a/b/..", "/a"},
                    // A ".." never eats a ".." before it, and nothing lies above the root.
                    TextCase{"../../x", "../../x"}, TextCase{"a/../../x", "../x"}, TextCase{"/../x", "/x"},
                    TextCase{"/a/../../x", "/x"}, TextCase{"a/b/../../..", ".."},
                    // "." is no name: it is dropped, so a ".." after it removes the real predecessor.
                    TextCase{"a/./../b", "b"}, TextCase{"./x", "x"}, TextCase{"/a/./b/.", "/a/b"},
                    // A relative path that resolves to nothing is the current folder, not the root.
                    TextCase{"a/..", "."}, TextCase{".", "."},
                    // Only whole components are special.
                    TextCase{"..a/b..", "..a/b.."}, TextCase{"a/...", "a/..."},
                    // A backslash is part of a name.
                    TextCase{"a\\..\\b", "a\\..\\b"}, TextCase{"", ""}));

// Two families of results are told apart here. The folder form ends in exactly one "/", while the
// native form has no trailing "/" except for the root. Both resolve the text first: "/a//b/../c"
// loses the doubled separator and the pair "b/..", leaving "/a/c", and the folder form then
// appends "/".
TEST(PathForms, CanonicalNativeAndFolderForms) {
    struct Case {
        const char* input;
        const char* canonical;
        const char* native;
    };
    const Case cases[] = {
        {"/a//b/../c", "/a/c/", "/a/c"},
        {"/data/", "/data/", "/data"},
        {"/", "/", "/"}, // the root keeps its only separator
        {"//", "/", "/"},
        {"a/..", "./", "."},
        {"../../x/", "../../x/", "../../x"},
        {"C:/name", "C:/name/", "C:/name"}, // no drives: "C:" is a plain name
    };
    // Five functions share the two expected columns, so changing the result of one of them means
    // splitting the table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const String path(c.input);
        EXPECT_EQ(Util::Path::canonical(path).toStdString(), c.canonical);
        EXPECT_EQ(Util::Path::directoryForm(path).toStdString(), c.canonical);
        // Despite the name, forward slashes are expected: the result equals the canonical form.
        EXPECT_EQ(Util::Path::toBackslashes(path).toStdString(), c.canonical);
        EXPECT_EQ(Util::Path::toNative(path).toStdString(), c.native);
        EXPECT_EQ(Util::Path::withoutTrailingSlash(path).toStdString(), c.native);
    }
}

TEST(PathForms, NoPathNeverBecomesTheRoot) {
    // Covers a default-constructed String as well as one made from empty text. Appending a
    // separator without an emptiness check would turn either one into "/".
    for (const String& empty : {String(), String("")}) {
        EXPECT_EQ(Util::Path::canonical(empty), String(""));
        EXPECT_EQ(Util::Path::toBackslashes(empty), String(""));
        EXPECT_EQ(Util::Path::toNative(empty), String(""));
        // The two inputs may differ in isNull(), and toNative must hand that state through
        // unchanged.
        EXPECT_EQ(Util::Path::toNative(empty).isNull(), empty.isNull());
    }
}

// Trailing separators are ignored when the last component is looked up, and the last dot in that
// component splits it. "archive.tar.gz" therefore gives "archive.tar" and "gz", while ".profile"
// has its dot at the front and gives an empty base name and "profile".
TEST(PathParts, FileNameBaseNameAndExtension) {
    struct Case {
        const char* path;
        const char* fileName;
        const char* baseName;
        const char* extension;
    };
    const Case cases[] = {
        {"/music/archive.tar.gz", "archive.tar.gz", "archive.tar", "gz"},
        {"/music/dir/", "dir", "dir", ""},
        {"/music/dir///", "dir", "dir", ""},
        {"C:name", "C:name", "C:name", ""},
        {"plain", "plain", "plain", ""},
        {"/a.b/noext", "noext", "noext", ""}, // a dot in a folder name is not the extension
        {"/home/.profile", ".profile", "", "profile"},
        {"/", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const String path(c.path);
        EXPECT_EQ(Util::Path::fileName(path).toStdString(), c.fileName);
        EXPECT_EQ(Util::Path::baseName(path).toStdString(), c.baseName);
        EXPECT_EQ(Util::Path::extension(path).toStdString(), c.extension);
        // A missing extension is an empty string, not a null one, so callers cannot use isNull()
        // to detect it.
        EXPECT_FALSE(Util::Path::extension(path).isNull());
    }
}

// The result is in folder form and a trailing separator does not count as a level: the parent of
// "/a/b/" is "/a/", not "/a/b/". A relative path is also made absolute, so those expectations
// start with the current folder.
TEST(PathParts, ParentDirectory) {
    EXPECT_EQ(Util::Path::parentDirectory(String("/dir")).toStdString(), "/");
    EXPECT_EQ(Util::Path::parentDirectory(String("/")).toStdString(), "/") << "the root is its own parent";
    EXPECT_EQ(Util::Path::parentDirectory(String("/a/b/")).toStdString(), "/a/");
    EXPECT_EQ(Util::Path::parentDirectory(String("/a//b.txt")).toStdString(), "/a/");
    EXPECT_EQ(Util::Path::parentDirectory(String("a/b")).toStdString(), cwd() + "/a/");
    // A bare name has "." as its parent. The current folder is put in front of that without
    // resolving the text again, which is why "/./" remains in the result.
    EXPECT_EQ(Util::Path::parentDirectory(String("name")).toStdString(), cwd() + "/./");
    // No path has no parent. The answer is null, so it can be told apart from the root, which is
    // its own parent.
    EXPECT_TRUE(Util::Path::parentDirectory(String("")).isNull());
    EXPECT_TRUE(Util::Path::parentDirectory(String()).isNull());
}

// The first character decides: a leading "/" makes a path absolute. Empty text is not relative
// either, so a false result does not prove that there is an absolute path. "~/x" counts as
// relative although makeAbsolute turns it into a path below the home folder.
TEST(PathForming, IsRelative) {
    EXPECT_FALSE(Util::Path::isRelative(String("")));
    EXPECT_FALSE(Util::Path::isRelative(String("/a")));
    EXPECT_FALSE(Util::Path::isRelative(String("//server/share")));
    EXPECT_TRUE(Util::Path::isRelative(String("a/b")));
    EXPECT_TRUE(Util::Path::isRelative(String("~/x")));
    EXPECT_TRUE(Util::Path::isRelative(String("C:/x")));
    EXPECT_TRUE(Util::Path::isRelative(String("\\x")));
}

TEST(PathForming, MakeAbsoluteExpandsHomeAndPrefixesTheCurrentFolder) {
    {
        // Without $HOME the password database names the home.
        EnvironmentGuard home("HOME", nullptr);
        // Looks up the same account entry independently, so the expectation holds for whichever
        // user runs the tests.
        const struct passwd* entry = ::getpwuid(::getuid());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(Util::Path::makeAbsolute(String("~")).toStdString(), std::string(entry->pw_dir) + "/");
        EXPECT_EQ(Util::Path::makeAbsolute(String("~/x")).toStdString(), std::string(entry->pw_dir) + "/x");
    }
    // The block above has to close first. Its guard then restores the caller's HOME, and this
    // guard saves that value, not the unset state used inside the block.
    EnvironmentGuard home("HOME", "/home/tester");
    // "~" alone gains a trailing "/", whereas a path below it is returned without one.
    EXPECT_EQ(Util::Path::makeAbsolute(String("~")).toStdString(), "/home/tester/");
    EXPECT_EQ(Util::Path::makeAbsolute(String("~/Music/a.wav")).toStdString(), "/home/tester/Music/a.wav");
    EXPECT_EQ(Util::Path::makeAbsolute(String("/abs/p")).toStdString(), "/abs/p");
    EXPECT_EQ(Util::Path::makeAbsolute(String("file.txt")).toStdString(), cwd() + "/file.txt");
    // Only "~" alone or before "/" means home.
    EXPECT_EQ(Util::Path::makeAbsolute(String("~user/x")).toStdString(), cwd() + "/~user/x");
}

TEST(PathForming, MakeAbsoluteUsesTheCurrentFolderAtTheTimeOfTheCall) {
    TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    // Declared after the temporary folder and so destroyed before it: the process returns to its
    // old directory before the folder is deleted.
    CurrentDirectoryGuard inTemp(temp.path());
    // Compares with cwd() rather than temp.path(), because the system reports the current folder
    // with symbolic links resolved and the two texts can differ when the temp folder is reached
    // through a link.
    EXPECT_EQ(Util::Path::makeAbsolute(String("x")).toStdString(), cwd() + "/x");
    EXPECT_EQ(Util::Path::fromString(String("x")).toStdString(), cwd() + "/x");
}

// Text made only of blanks counts as no path and gives null. Otherwise both functions make the
// path absolute and expand the home folder, and asDirectory also ends it with a separator, adding
// one only where it is missing: "/data" and "/data/" both give "/data/".
TEST(PathForming, FromStringAndAsDirectory) {
    EnvironmentGuard home("HOME", "/home/tester");
    EXPECT_TRUE(Util::Path::fromString(String(" \t ")).isNull());
    EXPECT_TRUE(Util::Path::fromString(String("")).isNull());
    EXPECT_TRUE(Util::Path::fromString(String()).isNull());
    EXPECT_TRUE(Util::Path::asDirectory(String("   ")).isNull());
    EXPECT_EQ(Util::Path::fromString(String("~/a")).toStdString(), "/home/tester/a");
    EXPECT_EQ(Util::Path::asDirectory(String("/data")).toStdString(), "/data/");
    EXPECT_EQ(Util::Path::asDirectory(String("/data/")).toStdString(), "/data/");
    EXPECT_EQ(Util::Path::asDirectory(String("~")).toStdString(), "/home/tester/");
    EXPECT_EQ(Util::Path::asDirectory(String("rel")).toStdString(), cwd() + "/rel/");
    // The trailing backslash is part of the name, so it does not serve as the separator and a "/"
    // is still added.
    EXPECT_EQ(Util::Path::asDirectory(String("/data\\")).toStdString(), "/data\\/");
}

// The caller has to supply the separator between the two parts: "/a" and "b.txt" become "/ab.txt".
// joinDirectory joins in the same way but makes sure of the one at the end, without doubling a "/"
// that is already there.
TEST(PathForming, JoinConcatenatesWithoutInsertingASeparator) {
    EXPECT_EQ(Util::Path::join(String("/a/"), String("b.txt")).toStdString(), "/a/b.txt");
    EXPECT_EQ(Util::Path::join(String("/a"), String("b.txt")).toStdString(), "/ab.txt");
    EXPECT_TRUE(Util::Path::join(String(), String()).isNull());
    EXPECT_EQ(Util::Path::joinDirectory(String("/a/"), String("b")).toStdString(), "/a/b/");
    EXPECT_EQ(Util::Path::joinDirectory(String("/a/"), String("b/")).toStdString(), "/a/b/");
}

TEST(PathForming, SubfolderAppendsTheNameAndOneSeparator) {
    const String docs("/home/tester/Documents/");
    // Each result ends in "/", so it can be passed straight in as the parent of the next level.
    // The last name holds a "/" itself and adds two levels in one call.
    const String help = Util::Path::subfolder(
        Util::Path::subfolder(Util::Path::subfolder(docs, String("Quorlan")), String("Editor")),
        String("HTML Help/en"));
    EXPECT_EQ(help.toStdString(), "/home/tester/Documents/Quorlan/Editor/HTML Help/en/");
    EXPECT_EQ(Util::Path::subfolder(docs, String("x/")).toStdString(), "/home/tester/Documents/x/");
    EXPECT_TRUE(Util::Path::subfolder(String(), String()).isNull()) << "no path must not become the root";
}

// Sorting needs a strict ordering, so two paths that count as equal must give false in both
// directions; a true in either would break std::sort or an ordered container using this
// comparison.
TEST(PathCompare, LessNoCaseIgnoresAsciiCaseAndTheTrailingSeparator) {
    EXPECT_TRUE(Util::Path::lessNoCase(String("/A/b"), String("/a/C")));
    EXPECT_FALSE(Util::Path::lessNoCase(String("/a/C"), String("/A/b")));
    // Equal after canonicalising: neither sorts first.
    EXPECT_FALSE(Util::Path::lessNoCase(String("/Fonts/x.ttf"), String("/fonts//x.ttf/")));
    EXPECT_FALSE(Util::Path::lessNoCase(String("/fonts//x.ttf/"), String("/Fonts/x.ttf")));
    // The first path resolves to "/a/c", which sorts before "/a/d".
    EXPECT_TRUE(Util::Path::lessNoCase(String("/a/b/../c"), String("/a/d")));
}

TEST(PathUrl, FileUrlEscapesWhatCannotStandInAUrl) {
    // A "#" or "?" in a name would end the path for the browser.
    EXPECT_EQ(Util::Path::toFileUrl(String("/home/u/Help/index.html#topic")).toStdString(),
              "file:///home/u/Help/index.html%23topic");
    // The percent sign must be escaped too. Left as it is, a "%" in a file name could be read as
    // the start of an escape when the URL is decoded.
    EXPECT_EQ(Util::Path::toFileUrl(String("/tmp/a#b%c?d/index.html")).toStdString(),
              "file:///tmp/a%23b%25c%3Fd/index.html");
    EXPECT_EQ(Util::Path::toFileUrl(String("/k/a-b._~!$&'()*+,;=:@[]{}|\\^`")).toStdString(),
              "file:///k/a-b._~!$&'()*+,;=:@%5B%5D%7B%7D%7C%5C%5E%60")
        << "a path segment keeps its unreserved and sub-delimiter characters, ':' and '@'";
    EXPECT_EQ(Util::Path::toFileUrl(String("/home/u/My Help/a b.html")).toStdString(),
              "file:///home/u/My%20Help/a%20b.html");
    EXPECT_EQ(Util::Path::toFileUrl(String("/x/100%?.txt")).toStdString(), "file:///x/100%25%3F.txt");
    // Escaping works on the UTF-8 bytes, not on characters: the two bytes C3 A9 of one accented
    // letter become "%C3%A9".
    EXPECT_EQ(Util::Path::toFileUrl(String("/d\xC3\xA9j\xC3\xA0")).toStdString(), "file:///d%C3%A9j%C3%A0");
    EXPECT_EQ(Util::Path::toFileUrl(String("/a\nb\"<>")).toStdString(), "file:///a%0Ab%22%3C%3E");
    // A file URL needs an absolute path, so empty and relative input give null instead of being
    // completed from the current folder.
    EXPECT_TRUE(Util::Path::toFileUrl(String("")).isNull());
    EXPECT_TRUE(Util::Path::toFileUrl(String("relative/x.html")).isNull());
}

// ---------------------------------------------------------------------------
// File system

class PathOnDisk : public testing::Test {
protected:
    // The check sits in SetUp rather than a constructor because ASSERT macros return from a void
    // function, and a fatal failure here makes GoogleTest skip the test body.
    void SetUp() override { ASSERT_FALSE(temp.path().empty()); }

    // Gives the String for the code under test, while temp / name gives the std::string used to
    // prepare and verify the disk.
    String at(const std::string& name) const { return String(temp / name); }

    // GoogleTest builds a new fixture object for each test, so tests neither see nor need each
    // other's files.
    TempFolder temp;
};

TEST_F(PathOnDisk, ExistsAndIsDirectory) {
    touch(temp / "file.txt");
    std::filesystem::create_directory(temp / "dir");
    // A link to a folder must count as a folder, which requires following the link instead of
    // examining the link itself.
    std::filesystem::create_directory_symlink(temp / "dir", temp / "link");

    EXPECT_TRUE(Util::Path::exists(at("file.txt")));
    EXPECT_FALSE(Util::Path::isDirectory(at("file.txt")));
    EXPECT_TRUE(Util::Path::exists(at("dir")));
    EXPECT_TRUE(Util::Path::isDirectory(at("dir")));
    EXPECT_TRUE(Util::Path::isDirectory(at("dir///")));
    EXPECT_TRUE(Util::Path::isDirectory(at("link/")));
    EXPECT_TRUE(Util::Path::isDirectory(String("/")));
    EXPECT_FALSE(Util::Path::exists(at("missing")));
    EXPECT_FALSE(Util::Path::isDirectory(at("missing")));
    EXPECT_FALSE(Util::Path::exists(String("")));
    EXPECT_FALSE(Util::Path::isDirectory(String()));
}

TEST_F(PathOnDisk, CreateOneFolder) {
    // The result has two layers: ok() says that the folder is there, and value() says whether this
    // call made it. A caller that tests value() alone would take an existing folder for a failure.
    const Util::Result<bool> first = Util::Path::createDirectory(at("new/"), false);
    ASSERT_TRUE(first.ok()) << first.error().message().toStdString();
    EXPECT_TRUE(first.value());
    EXPECT_TRUE(std::filesystem::is_directory(temp / "new"));

    const Util::Result<bool> again = Util::Path::createDirectory(at("new"), false);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again.value()) << "already there";
}

TEST_F(PathOnDisk, CreateOneFolderReportsTheSystemFailure) {
    // Without the recursive flag a missing parent is not created, so the system reports ENOENT.
    const Util::Result<bool> missingParent = Util::Path::createDirectory(at("no/such/"), false);
    ASSERT_FALSE(missingParent.ok());
    const Util::FileError error = missingParent.error();
    EXPECT_EQ(error.domain().toStdString(), "File");
    EXPECT_EQ(error.code(), 4);
    EXPECT_EQ(error.message().toStdString(), "_wmkdir() failed");
    // systemCode() is a checked value, so the comparison also requires that a code is present.
    EXPECT_EQ(error.systemCode(), checked_value<int>(ENOENT));
    // The single-folder form reports the path without its trailing separator. The recursive form
    // reports it exactly as given, so the two differ for the same input.
    EXPECT_EQ(error.path().toStdString(), temp / "no/such");
}

TEST_F(PathOnDisk, AFileInTheWayIsAFailureNotAnExistingFolder) {
    touch(temp / "taken");
    const Util::Result<bool> single = Util::Path::createDirectory(at("taken/"), false);
    ASSERT_FALSE(single.ok());
    EXPECT_EQ(single.error().message().toStdString(), "_wmkdir() failed");
    // The system gives EEXIST for a file as well as for a folder. The code alone therefore cannot
    // mean "already there"; what stands at the path has to be examined too.
    EXPECT_EQ(single.error().systemCode(), checked_value<int>(EEXIST));

    const Util::Result<bool> recursive = Util::Path::createDirectory(at("taken/"), true);
    ASSERT_FALSE(recursive.ok());
    EXPECT_EQ(recursive.error().systemCode(), checked_value<int>(EEXIST));
    EXPECT_EQ(recursive.error().path().toStdString(), temp / "taken/") << "the path as given";

    // The walk stops at the file; nothing is attempted below it.
    const Util::Result<bool> below = Util::Path::createDirectory(at("taken/sub/"), true);
    ASSERT_FALSE(below.ok());
    EXPECT_EQ(below.error().systemCode(), checked_value<int>(EEXIST));
    // The walk fails at "taken", yet the error names the whole requested path.
    EXPECT_EQ(below.error().path().toStdString(), temp / "taken/sub/");
}

// The recursive form makes a folder for each component that ends in a separator. For "a/b/" that
// is "a" and then "a/b", and the returned value speaks for the last one.
TEST_F(PathOnDisk, CreateRecursivelyMakesEveryComponentFollowedByASeparator) {
    const Util::Result<bool> folder = Util::Path::createDirectory(at("a/b/"), true);
    ASSERT_TRUE(folder.ok()) << folder.error().message().toStdString();
    EXPECT_TRUE(folder.value());
    EXPECT_TRUE(std::filesystem::is_directory(temp / "a/b"));

    const Util::Result<bool> again = Util::Path::createDirectory(at("a/b/"), true);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again.value());

    // "d" has no separator after it, so it is left out while the call still succeeds. Callers who
    // want the last folder must pass the folder form.
    const Util::Result<bool> notFolderForm = Util::Path::createDirectory(at("c/d"), true);
    ASSERT_TRUE(notFolderForm.ok());
    EXPECT_TRUE(std::filesystem::is_directory(temp / "c"));
    EXPECT_FALSE(std::filesystem::exists(temp / "c/d"));

    // Doubled separators neither fail nor hide that the last folder was made here.
    const Util::Result<bool> doubled = Util::Path::createDirectory(at("p//q//"), true);
    ASSERT_TRUE(doubled.ok());
    EXPECT_TRUE(doubled.value());
    EXPECT_TRUE(std::filesystem::is_directory(temp / "p/q"));
}

TEST_F(PathOnDisk, CreateRecursivelyMakesTheFirstComponentOfARelativePath) {
    // Moves into the temporary folder so that "rel" is created there and removed with it.
    CurrentDirectoryGuard inTemp(temp.path());
    const Util::Result<bool> created = Util::Path::createDirectory(String("rel/sub/"), true);
    ASSERT_TRUE(created.ok()) << created.error().message().toStdString();
    EXPECT_TRUE(created.value());
    EXPECT_TRUE(std::filesystem::is_directory(temp / "rel/sub"));
}

// With no separator there is no component to create, so the call fails before reaching the system
// and carries no system code. The error code is 4 here as well, so the message and the absent
// system code tell this case from a failed creation.
TEST_F(PathOnDisk, CreateRecursivelyNeedsASeparator) {
    const Util::Result<bool> result = Util::Path::createDirectory(String("justaname"), true);
    ASSERT_FALSE(result.ok());
    const Util::FileError error = result.error();
    EXPECT_EQ(error.code(), 4);
    EXPECT_EQ(error.message().toStdString(), "path parsing failed");
    EXPECT_EQ(error.path().toStdString(), "justaname");
    EXPECT_FALSE(error.systemCode().valid);
}

TEST_F(PathOnDisk, CreateRecursivelyReportsTheFailingStepWithThePathGiven) {
    // A component longer than any name the file system allows fails whatever the user's rights.
    const std::string tooLong(300, 'n');
    // "ok" is created first, the 300-character name then fails, and "after" is not attempted.
    // Nothing is rolled back.
    const Util::Result<bool> result = Util::Path::createDirectory(at("ok/" + tooLong + "/after/"), true);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message().toStdString(), "_wmkdir() failed");
    EXPECT_EQ(result.error().systemCode(), checked_value<int>(ENAMETOOLONG));
    EXPECT_EQ(result.error().path().toStdString(), temp / ("ok/" + tooLong + "/after/"));
    EXPECT_TRUE(std::filesystem::is_directory(temp / "ok")) << "steps before the failure stay done";
}

class ListSubdirectories : public PathOnDisk {
protected:
    void SetUp() override {
        PathOnDisk::SetUp();
        // One capitalised name shows whether sorting and matching respect case. The two plain
        // files added below must stay out of the listings, while the link to a folder must appear.
        for (const char* name : {"Beta", "alpha", "gamma.d", "aba"})
            std::filesystem::create_directory(temp / name);
        touch(temp / "delta");
        touch(temp / "alpha.txt");
        std::filesystem::create_directory_symlink(temp / "alpha", temp / "linked");
    }

    std::vector<std::string> list(const String& pattern) const {
        // Starts with an entry that does not belong, so each call also proves that the default
        // mode replaces the contents of the list.
        std::vector<String> names{String("stale")};
        Util::Path::listSubdirectories(String(temp.path()), names, pattern);
        return texts(names);
    }
};

TEST_F(ListSubdirectories, ListsFoldersSortedByBytes) {
    // Upper-case letters have smaller byte values than lower-case ones, so "Beta" comes before
    // "aba". Matching ignores case, but sorting does not.
    EXPECT_EQ(list(String()), (std::vector<std::string>{"Beta", "aba", "alpha", "gamma.d", "linked"}));
    EXPECT_EQ(list(String("*")), list(String()));
}

TEST_F(ListSubdirectories, PatternPrefixAndSuffixIgnoreCase) {
    EXPECT_EQ(list(String("*A")), (std::vector<std::string>{"Beta", "aba", "alpha"}));
    EXPECT_EQ(list(String("G*")), (std::vector<std::string>{"gamma.d"}));
    // Both ends must match: "aba" and "alpha" start and end with "a", while "Beta" fails on the
    // prefix.
    EXPECT_EQ(list(String("a*A")), (std::vector<std::string>{"aba", "alpha"}));
    EXPECT_EQ(list(String("ALPHA")), (std::vector<std::string>{"alpha"})) << "no \"*\": the whole name";
    EXPECT_EQ(list(String("alp")), (std::vector<std::string>{}));
    // Prefix and suffix may not share characters of the name.
    EXPECT_EQ(list(String("ab*ba")), (std::vector<std::string>{}));
}

TEST_F(ListSubdirectories, AppendKeepsTheListAndSortsTheWhole) {
    std::vector<String> names{String("zeta"), String("Aardvark")};
    Util::Path::listSubdirectories(String(temp.path() + "/"), names, String("g*"), true);
    // "zeta" and "Aardvark" do not match "g*" and still stay: the pattern filters the names being
    // added, while sorting covers the whole list.
    EXPECT_EQ(texts(names), (std::vector<std::string>{"Aardvark", "gamma.d", "zeta"}));
}

TEST_F(ListSubdirectories, AnUnreadableFolderAddsNothingAndDoesNotSort) {
    std::vector<String> names{String("b"), String("a")};
    Util::Path::listSubdirectories(at("missing"), names, String(), true);
    // The order "b", "a" shows that a failed listing returns before the sort.
    EXPECT_EQ(texts(names), (std::vector<std::string>{"b", "a"}));
    // "delta" is a plain file and cannot be listed. Without the append flag the old entries are
    // cleared all the same, so a failure leaves an empty list rather than an outdated one.
    Util::Path::listSubdirectories(at("delta"), names, String(), false);
    EXPECT_TRUE(names.empty());
    Util::Path::listSubdirectories(String(), names, String(), true);
    EXPECT_TRUE(names.empty());
}

} // namespace
