/*
 * Exercises the JSON file-backed settings store through its own calls, then checks the outcome
 * from outside: the text of the document, the names left in its folder, file modes, captured
 * stderr, and what other threads and processes see. Each test gets a new fixture with a temporary
 * settings home and a store that finds its folder through XDG_CONFIG_HOME or HOME, so a test that
 * changes those variables steers the same store object elsewhere. Mounts, another user's identity
 * and calls that might block are tried in child processes. Reports are captured around the calls
 * under test only, since many checks count how often a cause is reported.
 */
#include "platform/linux/FileSettingsStore.h"

#include "platform/AccountTables.h"
#include "platform/PrivateFolders.h"

#include "support/FileSizeLimit.h"
#include "support/FileText.h"
#include "support/HeldLock.h"
#include "support/HelperProcess.h"
#include "support/ScopedUmask.h"
#include "support/SmallStackThread.h"
#include "support/StoredSettings.h"
#include "support/TempSettingsHome.h"
#include "support/TestAcl.h"
#include "support/UnprivilegedUser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include <sched.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Platform::FileSettingsStore;
using Platform::SettingsRoot;
using Platform::SettingsValue;
using Platform::SettingsValueType;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using TestSupport::modeOf;

// The root that takes writes; the machine root is expected to read as empty and refuse changes,
// which MachineRootReadsEmptyAndRefusesWrites checks.
constexpr auto user = SettingsRoot::CurrentUser;

// Splits the number into four bytes, lowest first: 0xDEADBEEF gives EF BE AD DE and 120 gives 78
// 00 00 00. Each cast keeps just the low eight bits, so the shifts need no mask. The result has
// four bytes whatever the number, so a DWord of another size has to be built by hand.
SettingsValue dword(std::uint32_t v) {
    return {SettingsValueType::DWord,
            {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}};
}

// UTF-16LE bytes of the given code units.
std::vector<std::uint8_t> utf16(std::initializer_list<char16_t> units) {
    // Adds no terminator, so a caller that wants one passes a final 0: {u'H', u'i', 0} gives 48 00
    // 69 00 00 00. Nothing checks the units either, which lets the round-trip cases build texts
    // with a lone surrogate or an inner NUL.
    std::vector<std::uint8_t> bytes;
    for (char16_t u : units) {
        bytes.push_back(std::uint8_t(u & 0xFF));
        bytes.push_back(std::uint8_t(u >> 8));
    }
    return bytes;
}

// Creates the parent folders first, because several tests place a document before the store has
// made its folder. An existing file is truncated, and a symbolic link at the path is followed to
// its target. The stream is a temporary that is closed at the end of its statement, so the text is
// in the file when the function returns.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Text that is not JSON makes the extraction throw, which fails the calling test instead of
// handing it an empty value.
Json::Value parseJson(const std::string& text) {
    Json::Value json;
    std::istringstream in(text);
    in >> json;
    return json;
}

// Directory iteration has no set order, so the names are sorted to let tests compare the whole
// folder with ElementsAre. Links are listed under their own names, and a missing folder throws.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Finds the copies the store sets aside by the ".damaged-" inside their names, which leaves the
// rest of the name free to differ from copy to copy. Full paths come back, so a test can read a
// copy and later check that it is unchanged.
std::vector<fs::path> damagedCopies(const fs::path& folder) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".damaged-") != std::string::npos)
            paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The store's helper program, run with the test's environment.
HelperRun runStoreHelper(const std::vector<std::string>& arguments) {
    // A setenv made before this call also steers the helper, so both programs can be pointed at
    // one settings folder.
    return runHelper(KV_SETTINGS_STORE_HELPER, arguments);
}

// Googletest builds a new object of this for each test, so no folder content passes from one test
// to the next. What the process itself keeps, such as the count of parsed documents, does pass on.
class FileSettingsStoreTest : public testing::Test {
protected:
    // Where the top-level key SOFTWARE lives: the file is named after the folded key name, while
    // the original spelling is kept inside the document.
    fs::path document() const { return home.storeFolder() / "software.json"; }

    // Declared ahead of the store, so the temporary home is in place before the store is
    // constructed and is taken down after the store is gone.
    TempSettingsHome home;
    FileSettingsStore store;
};

// ------------------------------------------------------------ typed values

struct RoundTripCase {
    // Also becomes the test's name through the generator at the end of the instantiation, so
    // labels have to be unique and made of characters googletest accepts in a name.
    const char* label;
    SettingsValue value;
    // What the document holds for it: "data" (readable form) or "hex".
    const char* member;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.label;
}

class FileSettingsStoreRoundTrip : public FileSettingsStoreTest,
                                   public testing::WithParamInterface<RoundTripCase> {};

// Writes through one store, reads back through another, then looks into the document to see which
// form was chosen. A value that fits the readable form of its type has a "data" member; one that
// does not, such as a DWord of the three bytes 1, 2, 3, is kept as raw bytes under "hex" so that
// nothing is rounded or padded.
TEST_P(FileSettingsStoreRoundTrip, KeepsTypeAndEveryByte) {
    const RoundTripCase& c = GetParam();
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "Value", c.value));

    // A second store object shares nothing with the first but the file.
    FileSettingsStore reader;
    auto read = reader.readValue(user, "SOFTWARE\\Quorlan", "Value");
    // An assertion and not an expectation, because the next lines dereference the result.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->type, c.value.type);
    EXPECT_EQ(read->bytes, c.value.bytes);

    const Json::Value json = parseJson(TestSupport::readFileText(document()));
    // SOFTWARE does not appear in this chain, since the document itself is that key. Indexing a
    // const Json::Value with a missing name yields null, so a wrong layout ends as a failed
    // isMember check with the null printed.
    const Json::Value& stored = json["keys"]["Quorlan"]["values"]["Value"];
    EXPECT_TRUE(stored.isMember(c.member)) << stored.toStyledString();
}

// The cases sit in pairs on either side of the readable form. Text needs an even number of bytes,
// one terminator at the end, no NUL before it and properly paired surrogates. A lone terminator is
// the empty text and has "data", while a string of no bytes at all has "hex"; if both were stored
// as "", they could not be told apart on reading.
INSTANTIATE_TEST_SUITE_P(
    Values, FileSettingsStoreRoundTrip,
    testing::Values(
        RoundTripCase{"DWord", dword(0xDEADBEEF), "data"},
        RoundTripCase{"DWordOfThreeBytes", {SettingsValueType::DWord, {1, 2, 3}}, "hex"},
        RoundTripCase{"QWordAllBits",
                      {SettingsValueType::QWord, {0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88}},
                      "data"},
        RoundTripCase{"QWordOfTwoBytes", {SettingsValueType::QWord, {7, 0}}, "hex"},
        RoundTripCase{"EmptyBinary", {SettingsValueType::Binary, {}}, "data"},
        RoundTripCase{"Binary", {SettingsValueType::Binary, {0x00, 0x80, 0xFF, 0x3F}}, "data"},
        RoundTripCase{"Text", {SettingsValueType::String, utf16({u'H', u'i', 0})}, "data"},
        RoundTripCase{"EmptyText", {SettingsValueType::String, utf16({0})}, "data"},
        RoundTripCase{"TextBeyondTheBasicPlane",
                      {SettingsValueType::String, utf16({u'\u00e9', 0xD83C, 0xDFB5, 0})},
                      "data"},
        RoundTripCase{"ExpandText", {SettingsValueType::ExpandString, utf16({u'%', u'A', u'%', 0})}, "data"},
        RoundTripCase{"StringOfNoBytes", {SettingsValueType::String, {}}, "hex"},
        RoundTripCase{"StringOfOddSize", {SettingsValueType::String, {'A', 0, 'B'}}, "hex"},
        RoundTripCase{"StringWithoutTerminator", {SettingsValueType::String, utf16({u'A', u'B'})}, "hex"},
        RoundTripCase{"StringWithInnerNul", {SettingsValueType::String, utf16({u'A', 0, u'B', 0})}, "hex"},
        RoundTripCase{
            "StringWithLoneSurrogate", {SettingsValueType::String, utf16({0xD800, u'A', 0})}, "hex"}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.label); });

// Pins the layout on disk, which people and other programs may read: subkeys nest under "keys",
// values under "values", and each value carries its "type" beside its "data".
TEST_F(FileSettingsStoreTest, DocumentIsReadableJson) {
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan\\Window", "Left", dword(120)));
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "Name",
                                 {SettingsValueType::String, utf16({u'o', u'k', 0})}));
    ASSERT_TRUE(
        store.writeValue(user, "SOFTWARE\\Quorlan", "Gain", {SettingsValueType::Binary, {0, 0, 0x80, 0x3F}}));

    const Json::Value json = parseJson(TestSupport::readFileText(document()));
    // The spelling as written is kept in "name", because the file name holds it only in folded
    // form.
    EXPECT_EQ(json["name"].asString(), "SOFTWARE");
    const Json::Value& quorlan = json["keys"]["Quorlan"];
    EXPECT_EQ(quorlan["keys"]["Window"]["values"]["Left"]["type"].asString(), "dword");
    EXPECT_EQ(quorlan["keys"]["Window"]["values"]["Left"]["data"].asUInt(), 120u);
    EXPECT_EQ(quorlan["values"]["Name"]["type"].asString(), "string");
    EXPECT_EQ(quorlan["values"]["Name"]["data"].asString(), "ok");
    EXPECT_EQ(quorlan["values"]["Gain"]["type"].asString(), "binary");
    // Binary data is lower-case hex, two digits for each byte in stored order, so {0, 0, 0x80,
    // 0x3F} reads "0000803f".
    EXPECT_EQ(quorlan["values"]["Gain"]["data"].asString(), "0000803f");
}

TEST_F(FileSettingsStoreTest, HandWrittenDocumentIsRead) {
    writeText(document(), R"({"name": "Software", "keys": {"Quorlan": {"values": {
        "Level": {"type": "dword", "data": 2},
        "Big": {"type": "qword", "data": 18446744073709551615},
        "Short": {"type": "dword", "hex": "0102"},
        "Title": {"type": "string", "data": "caf\u00e9"}}}}})");

    EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "Level"), dword(2));
    // 18446744073709551615 is 2^64 - 1, hence eight bytes of FF. Going through a signed 64-bit
    // number or a double on the way would change it.
    EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "Big"),
              (SettingsValue{SettingsValueType::QWord, std::vector<std::uint8_t>(8, 0xFF)}));
    // The digits under "hex" are bytes in order and not a number, so "0102" gives the two bytes 1
    // and 2, and the short size survives.
    EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "Short"),
              (SettingsValue{SettingsValueType::DWord, {1, 2}}));
    // The document's text carries no terminator and the read adds one: four letters become five
    // code units, or ten bytes.
    EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "Title"),
              (SettingsValue{SettingsValueType::String, utf16({u'c', u'a', u'f', u'\u00e9', 0})}));
}

// ------------------------------------------------------------ names and keys

TEST_F(FileSettingsStoreTest, NamesIgnoreCaseAndKeepTheFirstSpelling) {
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan\\Window", "Left", dword(1)));
    EXPECT_EQ(store.readValue(user, "software\\QUORLAN\\window", "LEFT"), dword(1));

    // A different spelling has to find the existing key and value, not make twins beside them. The
    // listings that follow therefore show one entry each, spelled as in the first write.
    ASSERT_TRUE(store.writeValue(user, "Software\\quorlan\\WINDOW", "LEFT", dword(2)));
    EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan\\Window", "Left"), dword(2));
    EXPECT_THAT(store.values(user, "SOFTWARE\\Quorlan\\Window"), ElementsAre("Left"));
    EXPECT_THAT(store.subkeys(user, "SOFTWARE\\Quorlan"), ElementsAre("Window"));
    EXPECT_THAT(store.subkeys(user, ""), ElementsAre("SOFTWARE"));
    // One document for both spellings of the top-level key, since the file name is folded, with
    // its lock beside it.
    EXPECT_THAT(filesIn(home.storeFolder()), ElementsAre("software.json", "software.lock"));
}

// Names are written out of order, and the empty name is among them, as a value may have it.
TEST_F(FileSettingsStoreTest, ListingsAreSortedByFoldedName) {
    for (const char* name : {"b", "A", "C", "a2", "_x", ""})
        ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", name, dword(0)));
    for (const char* name : {"Zeta", "alpha", "Beta"})
        ASSERT_TRUE(store.writeValue(user, std::string("SOFTWARE\\Quorlan\\") + name, "v", dword(0)));

    // The place of "_x" shows what the order rests on. An underscore is 0x5F, between "A" (0x41)
    // and "a" (0x61), so it comes before all letters only when names are folded to lower case.
    // Sorted by plain bytes, "A" and "C" would stand ahead of it.
    EXPECT_THAT(store.values(user, "SOFTWARE\\Quorlan"), ElementsAre("", "_x", "A", "a2", "b", "C"));
    EXPECT_THAT(store.subkeys(user, "SOFTWARE\\Quorlan"), ElementsAre("alpha", "Beta", "Zeta"));
}

// Leading, trailing and doubled backslashes name no key of their own, so "SOFTWARE\Quorlan\" and
// "\SOFTWARE\\Quorlan" lead to the same place.
TEST_F(FileSettingsStoreTest, EmptyPathComponentsAreIgnored) {
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan\\", "A", dword(5)));
    EXPECT_EQ(store.readValue(user, "\\SOFTWARE\\\\Quorlan", "A"), dword(5));
    EXPECT_THAT(store.subkeys(user, "SOFTWARE\\\\"), ElementsAre("Quorlan"));
}

// The backslash alone separates keys, so a slash is part of a name like any other character.
TEST_F(FileSettingsStoreTest, KeyNamesMayHoldSlashesAndOtherBytes) {
    ASSERT_TRUE(store.writeValue(user, "a/b. c\\d/e", "x/y", dword(9)));
    EXPECT_EQ(store.readValue(user, "A/B. C\\D/E", "X/Y"), dword(9));
    // Just the top-level name becomes a file name and needs escaping: "/", "." and the space turn
    // into %2F, %2E and %20. The second key, "d/e", lives inside the document. The listing after
    // this gives back the original name, not the escaped one.
    EXPECT_TRUE(fs::exists(home.storeFolder() / "a%2Fb%2E%20c.json"));
    EXPECT_THAT(store.subkeys(user, ""), ElementsAre("a/b. c"));
}

// Letters are folded, digits, "-" and "_" stay, and the other bytes tried here become "%" with two
// upper-case hex digits. Escaping dots and slashes keeps a key such as "../x%" from naming a file
// outside the folder, and escaping "%" keeps two different names from meeting in one file name.
// Text beyond ASCII is escaped byte by byte.
TEST_F(FileSettingsStoreTest, DocumentFileNameFoldsAndEscapes) {
    EXPECT_EQ(FileSettingsStore::documentFileName("SOFTWARE"), "software.json");
    EXPECT_EQ(FileSettingsStore::documentFileName("My-Key_2"), "my-key_2.json");
    EXPECT_EQ(FileSettingsStore::documentFileName("../x%"), "%2E%2E%2Fx%25.json");
    EXPECT_EQ(FileSettingsStore::documentFileName("\xC3\xA9"), "%C3%A9.json");
}

TEST_F(FileSettingsStoreTest, MissingThingsReadAsAbsentAndCannotBeDeleted) {
    // Up to the first write there is no folder either, so this first group covers a store that has
    // nothing on disk.
    EXPECT_FALSE(store.readValue(user, "SOFTWARE\\Quorlan", "Nothing"));
    EXPECT_THAT(store.subkeys(user, "SOFTWARE\\Nowhere"), IsEmpty());
    EXPECT_THAT(store.values(user, "SOFTWARE\\Nowhere"), IsEmpty());
    EXPECT_THAT(store.subkeys(user, ""), IsEmpty());
    EXPECT_FALSE(store.deleteValue(user, "SOFTWARE\\Quorlan", "Nothing"));
    EXPECT_FALSE(store.deleteKey(user, "SOFTWARE", "Quorlan"));

    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "A", dword(1)));
    // With a document present, each miss now happens at a different depth: a missing key below an
    // existing one, a missing value in an existing key, and a missing key beside an existing one.
    EXPECT_FALSE(store.readValue(user, "SOFTWARE\\Quorlan\\Deeper", "A"));
    EXPECT_FALSE(store.deleteValue(user, "SOFTWARE\\Quorlan", "B"));
    EXPECT_FALSE(store.deleteValue(user, "SOFTWARE\\Other", "A"));
    EXPECT_TRUE(store.deleteValue(user, "SOFTWARE\\QUORLAN", "a"));
    EXPECT_FALSE(store.readValue(user, "SOFTWARE\\Quorlan", "A"));
    // The key outlives its last value.
    EXPECT_THAT(store.subkeys(user, "SOFTWARE"), ElementsAre("Quorlan"));
}

// deleteKey takes the parent's path and the child's name. A key goes only when it has no subkeys,
// so a tree has to be removed from its leaves upwards.
TEST_F(FileSettingsStoreTest, KeyWithSubkeysCannotBeDeleted) {
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan\\Window\\Inner", "A", dword(1)));
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan\\Window", "B", dword(2)));

    // The refusal has to come before anything is removed, so value B must still be there
    // afterwards.
    EXPECT_FALSE(store.deleteKey(user, "SOFTWARE\\Quorlan", "Window"));
    EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan\\Window", "B"), dword(2));
    // An empty name stands for no child, and must not be taken for the parent key itself.
    EXPECT_FALSE(store.deleteKey(user, "SOFTWARE\\Quorlan", ""));

    EXPECT_TRUE(store.deleteKey(user, "SOFTWARE\\Quorlan\\Window", "INNER"));
    // Window still holds B here: values do not keep a key from being deleted, and they go with it.
    EXPECT_TRUE(store.deleteKey(user, "SOFTWARE\\Quorlan", "Window"));
    EXPECT_FALSE(store.readValue(user, "SOFTWARE\\Quorlan\\Window", "B"));
    EXPECT_THAT(store.subkeys(user, "SOFTWARE\\Quorlan"), IsEmpty());
    EXPECT_FALSE(store.deleteKey(user, "SOFTWARE\\Quorlan", "Window"));
}

TEST_F(FileSettingsStoreTest, DeletingATopLevelKeyRemovesItsDocument) {
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "A", dword(1)));
    // The rule about subkeys holds for top-level keys too, where the parent path is empty. Once
    // Quorlan is gone, the same call succeeds and takes the document file with it.
    EXPECT_FALSE(store.deleteKey(user, "", "SOFTWARE"));
    ASSERT_TRUE(store.deleteKey(user, "SOFTWARE", "Quorlan"));
    EXPECT_TRUE(store.deleteKey(user, "", "software"));
    EXPECT_FALSE(fs::exists(document()));
    EXPECT_THAT(store.subkeys(user, ""), IsEmpty());
}

TEST_F(FileSettingsStoreTest, RootHoldsNoValues) {
    EXPECT_FALSE(store.writeValue(user, "", "A", dword(1)));
    // A path of separators alone has no components left once the empty ones are dropped, so it
    // means the root as well.
    EXPECT_FALSE(store.writeValue(user, "\\", "A", dword(1)));
    EXPECT_FALSE(store.readValue(user, "", "A"));
    // The refusal comes before the folder is made, so a write that cannot succeed leaves nothing
    // on disk.
    EXPECT_FALSE(fs::exists(home.storeFolder()));
}

TEST_F(FileSettingsStoreTest, MachineRootReadsEmptyAndRefusesWrites) {
    // The same path is filled under the user's root first. If the store ignored its root argument,
    // the machine reads below would find this value and the deletes would remove it.
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "A", dword(1)));
    constexpr auto machine = SettingsRoot::LocalMachine;
    EXPECT_FALSE(store.readValue(machine, "SOFTWARE\\Quorlan", "A"));
    EXPECT_THAT(store.subkeys(machine, "SOFTWARE"), IsEmpty());
    EXPECT_THAT(store.values(machine, "SOFTWARE\\Quorlan"), IsEmpty());
    EXPECT_FALSE(store.writeValue(machine, "SOFTWARE\\Quorlan", "B", dword(1)));
    EXPECT_FALSE(store.deleteValue(machine, "SOFTWARE\\Quorlan", "A"));
    EXPECT_FALSE(store.deleteKey(machine, "SOFTWARE", "Quorlan"));
    EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "A"), dword(1));
    EXPECT_THAT(filesIn(home.storeFolder()), ElementsAre("software.json", "software.lock"));
}

// 0xFF occurs nowhere in UTF-8, and C0 AF is an overlong form of "/", which strict decoding
// rejects. The name with a NUL is built with an explicit length of 3, as a plain literal would end
// at the NUL. The last case has good names and a type number that is refused.
TEST_F(FileSettingsStoreTest, NamesThatAreNotTextAreRefused) {
    EXPECT_FALSE(store.writeValue(user, "SOFTWARE\\Quorlan", "bad\xFF", dword(1)));
    EXPECT_FALSE(store.writeValue(user, "SOFTWARE\\\xC0\xAF", "A", dword(1)));
    EXPECT_FALSE(store.writeValue(user, "SOFTWARE", std::string("a\0b", 3), dword(1)));
    EXPECT_FALSE(store.writeValue(user, "SOFTWARE", "A", {static_cast<SettingsValueType>(7), {}}));
    EXPECT_FALSE(fs::exists(document()));
}

// ------------------------------------------------------------ folder

TEST_F(FileSettingsStoreTest, FolderFollowsTheEnvironment) {
    // The folder is worked out from the environment at the time of the call and not fixed at
    // construction, which is why the fixture's one store can be used for the whole test.
    EXPECT_EQ(store.folder(), home.storeFolder().string());

    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(store.folder(), (home.root() / "home" / ".config" / "quorlan" / "registry").string());

    // Relative paths in XDG variables are invalid and ignored.
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(store.folder(), (home.root() / "home" / ".config" / "quorlan" / "registry").string());

    ::setenv("XDG_CONFIG_HOME", (home.root() / "other").c_str(), 1);
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE", "A", dword(1)));
    EXPECT_TRUE(fs::exists(home.root() / "other" / "quorlan" / "registry" / "software.json"));
}

TEST_F(FileSettingsStoreTest, CreatedFoldersAndFilesAreTheOwnersOnly) {
    // Modes have to come out the same under every mask: a loose one must not leave group or other
    // bits set, and a strict one must not take the owner's.
    for (const mode_t mask : TestSupport::kUsualUmasks) {
        SCOPED_TRACE(mask);
        // Everything is removed before each round, since a folder left from the last mask would
        // keep its mode and hide what this one does.
        fs::remove_all(home.configHome());
        const TestSupport::ScopedUmask umask(mask);
        ASSERT_TRUE(store.writeValue(user, "SOFTWARE", "A", dword(1)));
        EXPECT_EQ(modeOf(home.configHome()), 0700u);
        EXPECT_EQ(modeOf(home.storeFolder().parent_path()), 0700u);
        EXPECT_EQ(modeOf(home.storeFolder()), 0700u);
        EXPECT_EQ(modeOf(document()), 0600u);
    }
}

// The store's own folders (quorlan and its registry) and documents of the
// user's that others may read or write are made the user's alone, and used;
// a document or folder of another user, a folder on the way that others may
// write and is not the store's own to change, or a link another user made,
// is not used at all: reads answer the defaults, writes fail, and stderr says
// why in one line. A sticky folder (the temporary folder the test's own
// folder lies in) holding the user's folder is no such way.
TEST_F(FileSettingsStoreTest, SettingsOthersMayChangeAreNotUsed) {
    // Used as a file owner by number alone. Giving a file to another owner with chown takes root's
    // privilege, so the cases that do it need the test to run as root.
    constexpr uid_t kAnotherUser = 1234;
    // Each case in a configuration folder of its own, since a state that
    // every later access finds again is reported once.
    struct Paths {
        fs::path config;
        fs::path quorlan;
        fs::path registry;
        fs::path document;
        // A folder beside the configuration folder, made by the link case alone.
        fs::path shared;
    };
    // One way of spoiling a settings folder that was good a moment ago, with the outcome to
    // expect.
    struct Case {
        const char* label;
        // Runs after a first successful write, so it alters folders and a document that the store
        // made itself.
        std::function<void(const Paths&)> spoil;
        // True where the store is to mend the state and go on. False where reads give nothing,
        // writes fail and exactly one line is reported.
        bool used;
        // The path whose mode is looked at afterwards, and that mode.
        std::function<fs::path(const Paths&)> changed;
        mode_t modeAfter;
        // A part of what stderr says, with "@" for the case's folder.
        std::string report;
    };
    const auto quorlanOf = [](const Paths& p) {
        return p.quorlan;
    };
    // The table goes from what the store may mend to what it must refuse. A too open mode on
    // quorlan, its registry folder or the document is tightened to 0700 or 0600. A base folder
    // that others can change, or anything another user owns, is left as it is and not used. An
    // empty report means stderr has to stay empty, as for the document that was merely readable.
    const Case cases[] = {
        {"the store's own folder writable by everyone",
         [](const Paths& p) { ::chmod(p.quorlan.c_str(), 0777); }, true, quorlanOf, 0700,
         "@/quorlan (mode 0777) could be written by other users; it is now this user's alone"},
        {"its registry folder writable by a group not the owner's own",
         [](const Paths& p) {
             ::chmod(p.registry.c_str(), 0775);
             // uid_t(-1) leaves the owner as it is, so just the group changes. Mode 0775 then
             // gives write to a group that is not the owner's.
             ASSERT_EQ(::chown(p.registry.c_str(), uid_t(-1), 64998), 0);
         },
         true, [](const Paths& p) { return p.registry; }, 0700,
         "@/quorlan/registry (mode 0775) could be written"},
        {"a document readable by everyone", [](const Paths& p) { ::chmod(p.document.c_str(), 0644); }, true,
         [](const Paths& p) { return p.document; }, 0600, ""},
        {"the configuration folder writable by everyone",
         [](const Paths& p) { ::chmod(p.config.c_str(), 0777); }, false,
         [](const Paths& p) { return p.config; }, 0777,
         "Settings folder \"@/quorlan/registry\" is not used, since other users could change what it holds "
         "(@: "
         "the others-write bit of its mode 0777 lets every user write it)"},
        {"the configuration folder another user's",
         [](const Paths& p) { ASSERT_EQ(::chown(p.config.c_str(), kAnotherUser, uid_t(-1)), 0); }, false,
         quorlanOf, 0700, "(@: it is owned by"},
        {"the configuration folder a link through a folder everyone may write",
         [](const Paths& p) {
             fs::create_directory(p.shared);
             ::chmod(p.shared.c_str(), 0777);
             // The rename keeps the tree's own owner and modes, so the settings folder itself is
             // as good as before. What is wrong is the way to it: anyone who may write the shared
             // folder could put another "config" there.
             fs::rename(p.config, p.shared / "config");
             fs::create_directory_symlink(p.shared / "config", p.config);
         },
         false, quorlanOf, 0700, "@-shared: the others-write bit"},
        {"a document another user's",
         [](const Paths& p) { ASSERT_EQ(::chown(p.document.c_str(), kAnotherUser, uid_t(-1)), 0); }, false,
         quorlanOf, 0700,
         "Settings file \"@/quorlan/registry/software.json\" is not used, since other users may change it "
         "(it is "
         "owned by"},
        {"a document that is another user's link",
         [](const Paths& p) {
             fs::rename(p.document, p.registry / "mine.json");
             fs::create_symlink("mine.json", p.document);
             // lchown changes the link itself. Plain chown would follow it and give away the
             // document, which is the previous case.
             ASSERT_EQ(::lchown(p.document.c_str(), kAnotherUser, uid_t(-1)), 0);
         },
         false, quorlanOf, 0700, "(the link to it: it is owned by"},
    };
    int index = 0;
    for (const Case& spoiled : cases) {
        SCOPED_TRACE(spoiled.label);
        Paths p;
        // The number gives each case a folder of its own, config1 for the first, and with it a
        // state that has not been reported before.
        p.config = home.root() / ("config" + std::to_string(++index));
        p.quorlan = p.config / "quorlan";
        p.registry = p.quorlan / "registry";
        p.document = p.registry / "software.json";
        p.shared = p.config.string() + "-shared";
        ::setenv("XDG_CONFIG_HOME", p.config.c_str(), 1);
        // The starting point has to work, or a refusal later would prove nothing about the
        // spoiling.
        ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "A", dword(1)));
        spoiled.spoil(p);
        // One capture spans a read, a write and another read, so the count of lines below shows
        // that three meetings with one cause give one report.
        testing::internal::CaptureStderr();
        const auto read = store.readValue(user, "SOFTWARE\\Quorlan", "A");
        const bool wrote = store.writeValue(user, "SOFTWARE\\Quorlan", "B", dword(2));
        const auto readAgain = store.readValue(user, "SOFTWARE\\Quorlan", "B");
        const std::string report = testing::internal::GetCapturedStderr();
        if (spoiled.used) {
            EXPECT_EQ(read, dword(1));
            EXPECT_TRUE(wrote);
            EXPECT_EQ(readAgain, dword(2));
        } else {
            EXPECT_FALSE(read) << "read as the default";
            EXPECT_FALSE(wrote);
            EXPECT_FALSE(readAgain);
            EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
        }
        // Puts the case's folder in place of each "@": "@/quorlan" becomes ".../config1/quorlan",
        // and "@-shared" in the sixth case becomes ".../config6-shared".
        std::string expected = spoiled.report;
        for (std::size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@', at + 1))
            expected.replace(at, 1, p.config.string());
        if (expected.empty())
            EXPECT_EQ(report, "");
        else
            EXPECT_THAT(report, HasSubstr(expected));
        // For a mended case this shows the tightened mode. For a refused one it shows that the
        // store changed nothing, such as the base folder that stays 0777.
        EXPECT_EQ(modeOf(spoiled.changed(p)), spoiled.modeAfter);
    }
}

// Group write by the user's own private group (a umask of 002 on a system
// that gives each user a group) leaves a folder the user's: it is used as it
// is.
TEST_F(FileSettingsStoreTest, AFolderItsOwnersPrivateGroupMayWriteIsUsed) {
    // The answer is a reason in words, and an empty one means the group is private to the user.
    // Without such a group the modes set below would rightly be refused.
    if (!Platform::AccountTables::system().whyNotPrivateGroup(::getegid(), ::geteuid()).empty())
        GTEST_SKIP() << "this user's group is not a private one";
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "A", dword(1)));
    ::chmod(home.configHome().c_str(), 0775);
    ::chmod(home.root().c_str(), 0770);
    // The loosened modes are on the base folder and its parent. Both calls have to succeed without
    // a word, as a warning about a normal umask would meet the user again and again.
    testing::internal::CaptureStderr();
    EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "A"), dword(1));
    EXPECT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "B", dword(2)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(modeOf(home.configHome()), 0775u) << "not the store's own folder: left as it is";
}

// Who may write a folder on the way is read from its access ACL as well as
// from its mode: a named user, or a named group not the user's own, whose
// entry grants write within the mask makes a base folder refused as a 0777
// one is, and a level of the store's own the user's alone again; an entry
// the mask takes write from gives nothing.
TEST_F(FileSettingsStoreTest, AFolderSharedThroughAnAccessListIsJudgedAsItsModeWouldBe) {
    // Without access lists on the file system the entries could not be set, so there would be
    // nothing to judge.
    if (!TestAcl::supported(home.root()))
        GTEST_SKIP() << "the file system of " << home.root() << " keeps no POSIX ACLs";
    using TestAcl::Entry;
    const struct {
        const char* label;
        const char* level; // the level shared, under the configuration folder
        // The last number of an entry holds permission bits: 7 is read, write and search, 5 is the
        // same without write.
        std::vector<Entry> entries;
        bool used;
        // A part of what stderr says, with "@" for the configuration folder.
        std::string report;
    } cases[] = {
        {"the configuration folder shared with another user",
         "",
         {{TestAcl::kUser, TestSupport::kAnotherUser, 7}},
         false,
         "Settings folder \"@/quorlan/registry\" is not used, since other users could change what it holds "
         "(@: its access list lets the user "},
        {"the configuration folder shared with a group not the user's own",
         "",
         {{TestAcl::kGroup, 64998, 7}},
         false,
         "(@: its access list lets the group "},
        {"another user's entry that the mask takes write from",
         "",
         {{TestAcl::kUser, TestSupport::kAnotherUser, 7}, {TestAcl::kMask, 0, 5}},
         true,
         ""},
        {"the store's own folder shared with another user",
         "quorlan",
         {{TestAcl::kUser, TestSupport::kAnotherUser, 7}},
         true,
         "@/quorlan (mode 0775) could be written by other users; it is now this user's alone"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path config = home.root() / ("acl-config" + std::to_string(++index));
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "A", dword(1)));
        std::vector<Entry> entries = c.entries;
        // An access list with named entries needs a mask to be valid, so a case that gives none
        // gets one of 7, which cuts nothing. The case that brings its own mask of 5 keeps it, and
        // the entry's 7 is worth 7 & 5 = 5, without write.
        if (std::ranges::none_of(entries, [](const Entry& e) { return e.tag == TestAcl::kMask; }))
            entries.push_back({TestAcl::kMask, 0, 7});
        // Set on a folder the store has already made. An empty level means the configuration
        // folder itself. With a list in place the group bits of the mode show the mask, so a base
        // of 0755 with a mask of 7 is seen as 0775, the mode in the expected report.
        ASSERT_TRUE(TestAcl::set(config / c.level, TestAcl::kAccess, TestAcl::make(entries, 0755)));
        testing::internal::CaptureStderr();
        const auto read = store.readValue(user, "SOFTWARE\\Quorlan", "A");
        const bool wrote = store.writeValue(user, "SOFTWARE\\Quorlan", "B", dword(2));
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read.has_value(), c.used);
        EXPECT_EQ(wrote, c.used);
        std::string expected = c.report;
        for (std::size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@', at + 1))
            expected.replace(at, 1, config.string());
        if (expected.empty()) {
            EXPECT_EQ(report, "");
        } else {
            EXPECT_THAT(report, HasSubstr(expected));
        }
        if (*c.level) {
            // Since the group bits are the mask wherever an access list remains, 0700 also means
            // that no named entry grants anything any more.
            EXPECT_EQ(modeOf(config / c.level), 0700u);
        }
    }
}

// A document the user keeps elsewhere (among dotfiles, say) and links into
// the settings folder is read through the link, and a change is written to
// the file it leads to, which stays the user's alone: the link stays, the
// kept copy is the settings, and its lock lies beside it.
TEST_F(FileSettingsStoreTest, ALinkedDocumentIsWrittenThroughToItsFile) {
    // The store makes the document, which is then moved and linked as a user might do it by hand.
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "A", dword(1)));
    const fs::path dotfiles = home.root() / "dotfiles";
    fs::create_directory(dotfiles);
    fs::permissions(dotfiles, fs::perms(0700));
    fs::rename(document(), dotfiles / "software.json");
    // Removed so that a lock seen at the end must come from the write through the link.
    fs::remove(home.storeFolder() / "software.lock");
    fs::create_symlink(dotfiles / "software.json", document());
    EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "A"), dword(1));
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "B", dword(2)));
    // Had the write renamed a new file over the document's name, the link would now be a regular
    // file and the dotfile would have kept the old settings.
    EXPECT_TRUE(fs::is_symlink(document()));
    EXPECT_THAT(TestSupport::readFileText(dotfiles / "software.json"), HasSubstr("\"B\""));
    EXPECT_EQ(modeOf(dotfiles / "software.json"), 0600u);
    EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "B"), dword(2));
    // The settings folder holds the link alone. Lock and document lie together in the target's
    // folder, where writers that come by another link will find the same lock.
    EXPECT_THAT(filesIn(home.storeFolder()), ElementsAre("software.json"));
    EXPECT_THAT(filesIn(dotfiles), ElementsAre("software.json", "software.lock"));
}

// Every name under the folder, its own path left out, with its owner.
std::vector<std::string> entriesUnder(const fs::path& folder) {
    // The forms that take an error code end the walk where the folder cannot be read, instead of
    // throwing. An entry looks like ".config (uid 1000)", and the list is sorted so that two walks
    // can be compared.
    std::vector<std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it);
         it.increment(error)) {
        // lstat describes a link itself and not what it leads to, so the owner listed is that of
        // the entry.
        struct stat status {};
        ::lstat(it->path().c_str(), &status);
        entries.push_back(fs::relative(it->path(), folder).string() + " (uid " +
                          std::to_string(status.st_uid) + ")");
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The settings and data folders are judged before anything of them is
// made: where they would be refused (a home of another user's, which root
// meets when it keeps that user's HOME; a folder others may write), nothing
// is made, the settings read as defaults and one line says why. A level made
// there by root would be refused all the same, and would keep its user from
// making it: the user, in a child process, finds the store working after.
TEST_F(FileSettingsStoreTest, NothingIsMadeWhereTheFoldersWouldBeRefused) {
    constexpr uid_t kOwner = TestSupport::kUnprivilegedUser;
    const bool root = ::geteuid() == 0;
    // Others may pass through the test's root folder, so that the unprivileged user of the child
    // process below can reach the home inside it.
    fs::permissions(home.root(), fs::perms(0755));
    const struct {
        const char* label;
        bool anotherUsersHome;
        bool withConfig;
        // The level the report names, under the case's folder ("" for itself).
        const char* refusedLevel;
        // The reason expected in parentheses after the refused folder's path.
        std::string why;
    } cases[] = {
        {"another user's home", true, false, "", "it is owned by"},
        {"another user's home with its .config", true, true, ".config", "it is owned by"},
        {"a folder every user may write", false, false, "",
         "the others-write bit of its mode 0777 lets every user write it"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Skips one case with a printed note and not the whole test, so the folder that every user
        // may write is still checked without root.
        if (c.anotherUsersHome && !root) {
            std::cout << "[  SKIPPED ] " << c.label << ": needs root, to meet another user's home\n";
            continue;
        }
        const fs::path folder = home.root() / ("home" + std::to_string(++index));
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms(c.anotherUsersHome ? 0755 : 0777));
        if (c.withConfig)
            fs::create_directory(folder / ".config");
        if (c.anotherUsersHome) {
            // The home is handed over, and its .config as well where the case has one. Root stays
            // the user of this process, which is the situation under test.
            for (const fs::path& owned : {folder, folder / ".config"})
                ASSERT_TRUE(!fs::exists(owned) || ::chown(owned.c_str(), kOwner, kOwner) == 0);
        }
        // Taken after the set-up is finished and before the store is called, so any difference
        // later was made by the code under test.
        const std::vector<std::string> before = entriesUnder(folder);
        ::setenv("HOME", folder.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        const std::string config = (folder / ".config").string();
        static constexpr Platform::PrivateFolderRole kData{"Data folder", "nothing is kept in it"};

        testing::internal::CaptureStderr();
        // Four attempts follow: a write and a read of settings, a request for the data folder, and
        // a direct request to make a folder. They are expected to fail without creating even an
        // intermediate level.
        EXPECT_FALSE(store.writeValue(user, "SOFTWARE\\Quorlan", "A", dword(1)));
        EXPECT_FALSE(store.readValue(user, "SOFTWARE\\Quorlan", "A"));
        EXPECT_FALSE(Platform::usablePrivateFolder((folder / ".local/share").string(), "Quorlan/De6Redariz",
                                                   true, kData));
        EXPECT_FALSE(Platform::makePrivateFolder((folder / ".cache/strings").string(), ""));
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(entriesUnder(folder), before) << "nothing is made there";
        // The report names the level that is to blame. With a .config present that is .config
        // itself; otherwise it is the home, where .config would have had to be made.
        const std::string refused = *c.refusedLevel ? (folder / c.refusedLevel).string() : folder.string();
        EXPECT_EQ(TestSupport::occurrences(report, "Settings folder \"" + config +
                                                       "/quorlan/registry\" is not used, since other users "
                                                       "could change what it holds (" +
                                                       refused + ": " + c.why),
                  1)
            << report;
        EXPECT_EQ(TestSupport::occurrences(report, "Data folder \"" + folder.string() +
                                                       "/.local/share/Quorlan/De6Redariz\" is not used"),
                  1)
            << report;
        // Two lines for four attempts: the settings folder is reported once for its write and its
        // read, the data folder once, and the direct request adds none.
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2) << report;

        if (c.anotherUsersHome) {
            // The same calls are repeated as the home's owner, to show that root's refused
            // attempts left nothing in that user's way. The findings come back as one text, which
            // the parent then compares.
            const std::string theUsers = TestSupport::asUser(kOwner, kOwner, {}, [&] {
                const bool wrote = store.writeValue(user, "SOFTWARE\\Quorlan", "A", dword(7));
                const bool data = Platform::usablePrivateFolder((folder / ".local/share").string(),
                                                                "Quorlan/De6Redariz", true, kData);
                return std::string(wrote && store.readValue(user, "SOFTWARE\\Quorlan", "A") == dword(7)
                                       ? "stored"
                                       : "not stored") +
                       (data ? ", data folder used" : ", data folder refused");
            });
            EXPECT_EQ(theUsers, "stored, data folder used");
            // Everything now under the home belongs to its user, what was made just now included.
            for (const std::string& entry : entriesUnder(folder))
                EXPECT_THAT(entry, testing::EndsWith("(uid " + std::to_string(kOwner) + ")"));
        }
    }
}

// A change that cannot be stored is said on stderr, once for each cause:
// a read-only file system under the settings (its folder made already or
// not), a full one (here the process's file size limit). Root meets a
// read-only bind mount in a mount namespace of a child process's own;
// another user a folder without write. The helper program says so too, not
// only by its status.
TEST_F(FileSettingsStoreTest, AChangeThatCannotBeStoredIsReportedOncePerCause) {
    // Two stages of a settings folder: in the first a document exists and can no longer be
    // changed, in the second the store's levels are still to be made. Each gives a report of its
    // own.
    const fs::path made = home.root() / "config-made", unmade = home.root() / "config-unmade";
    ::setenv("XDG_CONFIG_HOME", made.c_str(), 1);
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "A", dword(1)));
    fs::create_directory(unmade);
    // A private mode, so that this folder is refused for being read-only and not for who may write
    // it.
    fs::permissions(unmade, fs::perms(0700));

    const bool root = ::geteuid() == 0;
    // Makes both folders read-only, and runs inside the child process so that the mounts end with
    // it.
    const auto readOnly = [&] {
        // Mode 0500 lets the owner read and search but create nothing. It would not stop root, who
        // is not bound by permission bits, hence the mounts below.
        if (!root)
            return ::chmod((made / "quorlan" / "registry").c_str(), 0500) == 0 &&
                   ::chmod(unmade.c_str(), 0500) == 0;
        // A mount namespace of its own is not enough by itself: mounts may still propagate to the
        // parent namespace where "/" is shared, so the whole tree is made private before anything
        // is mounted.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;
        for (const fs::path& folder : {made, unmade}) {
            // Each folder is bound onto itself to become a mount point, and a second call makes
            // that mount read-only. It takes two calls, as the read-only flag has no effect in the
            // one that creates a bind mount.
            if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                return false;
        }
        return true;
    };
    const std::string said = TestSupport::inChildProcess(readOnly, [&] {
        std::string results;
        testing::internal::CaptureStderr();
        for (const fs::path& config : {made, unmade}) {
            ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            // Two writes in each folder, four in all, so that a cause is met more than once. Text
            // is added only for a write that succeeds, and none should.
            for (const char* name : {"B", "C"})
                results +=
                    store.writeValue(user, "SOFTWARE\\Quorlan", name, dword(2)) ? "stored a value\n" : "";
        }
        ::setenv("XDG_CONFIG_HOME", made.c_str(), 1);
        // The helper starts inside the child and so sees the same read-only folders, and what it
        // prints lands in the same captured stderr.
        const int helper = runStoreHelper({"write", "SOFTWARE\\Quorlan", "D", "4"}).status;
        return results + "helper " + std::to_string(helper) + "\n" + testing::internal::GetCapturedStderr();
    });
    // Root may lack the right to make a mount namespace, inside a container for example, and then
    // the test is skipped. Without root the set-up is plain chmod, so a failing child is a real
    // failure and falls through to the checks.
    if (said == "(the child failed)" && root)
        GTEST_SKIP() << "no mount namespace of its own for a child process here";
    // The cause depends on how the folders were closed: the read-only mount gives EROFS, the
    // missing write permission EACCES.
    const std::string cause = std::strerror(root ? EROFS : EACCES);
    EXPECT_EQ(TestSupport::occurrences(said, "stored a value"), 0) << said;
    EXPECT_THAT(said, HasSubstr("helper 1\n"));
    const std::string document = (made / "quorlan" / "registry" / "software.json").string();
    // B and C fail for one cause and share a line in the child. The helper is a process of its own
    // and has not reported anything yet, so it adds the second.
    EXPECT_EQ(TestSupport::occurrences(said, "Settings file \"" + document + "\" cannot be written ("), 2)
        << "once in this process, once in the helper's: " << said;
    EXPECT_THAT(said, HasSubstr(cause + "); changes to it are not saved while that lasts.\n"));
    EXPECT_EQ(
        TestSupport::occurrences(said, "Settings folder \"" + (unmade / "quorlan" / "registry").string() +
                                           "\" cannot be made (" + cause +
                                           "); its settings read as defaults and changes are not saved.\n"),
        1)
        << said;
    EXPECT_THAT(said, HasSubstr("SOFTWARE\\Quorlan\\D was not stored\n"));

    ::setenv("XDG_CONFIG_HOME", made.c_str(), 1);
    ::chmod((made / "quorlan" / "registry").c_str(), 0700);
    // 8192 bytes take 16384 hex digits in the document, well past the limit of 4096 bytes set
    // below, while the small document written before fits.
    const SettingsValue big{SettingsValueType::Binary, std::vector<std::uint8_t>(8192, 7)};
    testing::internal::CaptureStderr();
    {
        // The limit holds for this block only, so that the last write of the test can succeed.
        // That it is active is asserted first, as without it both writes would simply go through.
        const TestSupport::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(store.writeValue(user, "SOFTWARE\\Quorlan", "Big", big));
        EXPECT_FALSE(store.writeValue(user, "SOFTWARE\\Quorlan", "Big", big));
    }
    const std::string full = testing::internal::GetCapturedStderr();
    EXPECT_EQ(TestSupport::occurrences(full, "Settings file \"" + document + "\" cannot be written (" +
                                                 std::strerror(EFBIG) + ")"),
              1)
        << full;
    // A failed write must leave no lasting refusal behind: the report given once for the cause
    // does not keep later writes from being tried.
    EXPECT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "B", dword(2)))
        << "stored once the cause is gone";
    // The first value survives all the failed writes, so none of them touched the document before
    // its replacement was complete.
    EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "A"), dword(1));
}

// A folder given to the constructor is taken literally, with no "quorlan/registry" added and the
// environment left aside. The fixture's store, which follows the environment, therefore sees none
// of its values.
TEST_F(FileSettingsStoreTest, FixedFolderIsUsedAsItIs) {
    FileSettingsStore fixed((home.root() / "fixed").string());
    ASSERT_TRUE(fixed.writeValue(user, "SOFTWARE", "A", dword(3)));
    EXPECT_TRUE(fs::exists(home.root() / "fixed" / "software.json"));
    EXPECT_FALSE(store.readValue(user, "SOFTWARE", "A"));
}

// ------------------------------------------------------------ damaged documents

struct DamagedCase {
    const char* label;
    std::string content;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << c.label;
}

class FileSettingsStoreDamaged : public FileSettingsStoreTest,
                                 public testing::WithParamInterface<DamagedCase> {};

// Follows one damaged document through its life: the first read moves it away under a new name and
// reports it, the second finds nothing and stays silent, and a write then starts again from an
// empty document.
TEST_P(FileSettingsStoreDamaged, IsKeptAsideReportedOnceAndReadsAsEmpty) {
    const std::string& content = GetParam().content;
    writeText(document(), content);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.readValue(user, "SOFTWARE\\Quorlan", "A"));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_THAT(report, HasSubstr("software.json\" is damaged"));

    const auto copies = damagedCopies(home.storeFolder());
    ASSERT_EQ(copies.size(), 1u);
    // The copy has to match byte for byte, since it is all the user has left to recover settings
    // from.
    EXPECT_EQ(TestSupport::readFileText(copies[0]), content);
    // The document is moved and not copied. If it stayed, the next read would meet the damage
    // again and report it again.
    EXPECT_FALSE(fs::exists(document()));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.readValue(user, "SOFTWARE\\Quorlan", "A"));
    EXPECT_THAT(store.subkeys(user, "SOFTWARE"), IsEmpty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The next write starts a fresh document and leaves the kept copy alone.
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "B", dword(2)));
    EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "B"), dword(2));
    EXPECT_EQ(TestSupport::readFileText(copies[0]), content);
}

// Sound as it stands, so a case that cuts it or adds to it is damaged for that one reason.
const std::string validDocument =
    R"({"name": "SOFTWARE", "keys": {"Quorlan": {"values": {"A": {"type": "dword", "data": 1}}}}})";

// Puts one value into an otherwise sound document. The four closing braces end "values", Quorlan,
// "keys" and the document.
std::string documentWithValue(const std::string& valueJson) {
    return R"({"name": "SOFTWARE", "keys": {"Quorlan": {"values": {"A": )" + valueJson + "}}}}";
}

// One wrong detail condemns the whole document. "Q" and "q" collide because names are compared
// folded; 4294967296 is 2^32, one more than a DWord holds; "abc" is a byte and a half of hex.
// Cutting at 20 characters ends the text right after the first comma. The hundred thousand open
// brackets would exhaust the stack of a parser that recursed without a limit.
INSTANTIATE_TEST_SUITE_P(
    Contents, FileSettingsStoreDamaged,
    testing::Values(
        DamagedCase{"Empty", ""}, DamagedCase{"Truncated", validDocument.substr(0, 20)},
        DamagedCase{"NotJson", "SOFTWARE=1"}, DamagedCase{"TrailingText", validDocument + " x"},
        DamagedCase{"Comment", "// note\n" + validDocument}, DamagedCase{"TopIsArray", "[1, 2]"},
        DamagedCase{"NoName", R"({"keys": {}})"}, DamagedCase{"OtherName", R"({"name": "HARDWARE"})"},
        DamagedCase{"UnknownMember", R"({"name": "SOFTWARE", "comment": "x"})"},
        DamagedCase{"KeysNotObject", R"({"name": "SOFTWARE", "keys": []})"},
        DamagedCase{"CaseDuplicates", R"({"name": "SOFTWARE", "keys": {"Q": {}, "q": {}}})"},
        DamagedCase{"ExactDuplicates", R"({"name": "SOFTWARE", "keys": {"Q": {}, "Q": {}}})"},
        DamagedCase{"BackslashInKeyName", R"({"name": "SOFTWARE", "keys": {"a\\b": {}}})"},
        DamagedCase{"UnknownType", documentWithValue(R"({"type": "multi-string", "data": ""})")},
        DamagedCase{"NegativeDWord", documentWithValue(R"({"type": "dword", "data": -1})")},
        DamagedCase{"DWordTooLarge", documentWithValue(R"({"type": "dword", "data": 4294967296})")},
        DamagedCase{"DWordAsText", documentWithValue(R"({"type": "dword", "data": "1"})")},
        DamagedCase{"OddHex", documentWithValue(R"({"type": "binary", "data": "abc"})")},
        DamagedCase{"NotHex", documentWithValue(R"({"type": "binary", "hex": "zz"})")},
        DamagedCase{"DataAndHex", documentWithValue(R"({"type": "binary", "data": "", "hex": ""})")},
        DamagedCase{"NeitherDataNorHex", documentWithValue(R"({"type": "binary"})")},
        DamagedCase{"NulInText", documentWithValue(R"({"type": "string", "data": "a\u0000b"})")},
        DamagedCase{"BadUtf8InText", documentWithValue("{\"type\": \"string\", \"data\": \"\xC3\"}")},
        DamagedCase{"DeepNesting", std::string(100000, '[')}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.label); });

// A damaged document that the user keeps among dotfiles and links into the
// settings folder is set aside where it lives, beside the dotfile, whether
// a read or a write meets it first: the links stay as they were, the
// registry folder holds nothing new, and the next write makes the dotfile
// again, read back through the links.
TEST_F(FileSettingsStoreTest, ADamagedDocumentBehindTheUsersLinkIsSetAsideBesideItsFile) {
    const fs::path dotfiles = home.root() / "dotfiles";
    const struct {
        const char* label;
        // The links, the first at the document's name, and what each holds
        // (relative to the dotfiles folder where it does not start with "/").
        std::vector<std::pair<fs::path, std::string>> links;
        // Where the links finally lead. A relative link is resolved from the folder it lies in:
        // three levels up from quorlan/registry is the folder that holds both the configuration
        // home and the dotfiles.
        fs::path file;
    } cases[] = {
        {"an absolute link",
         {{document(), (dotfiles / "software.json").string()}},
         dotfiles / "software.json"},
        {"a relative link",
         {{document(), "../../../dotfiles/kept/software.json"}},
         dotfiles / "kept/software.json"},
        {"links in a row",
         {{document(), (dotfiles / "current.json").string()},
          {dotfiles / "current.json", "kept/quorlan.json"}},
         dotfiles / "kept/quorlan.json"},
    };
    // Both orders are tried, because a read moves the damaged file aside and stops there, while a
    // write also has to put a new document in its place.
    for (const bool writeFirst : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (writeFirst ? ", met by a write" : ", met by a read"));
            // The rounds share their paths, so links, copies and locks of the last one are cleared
            // first. Removing the configuration home removes links in it, not their targets.
            fs::remove_all(home.configHome());
            fs::remove_all(dotfiles);
            fs::create_directories(home.storeFolder());
            fs::create_directories(dotfiles / "kept");
            // The links dangle for now; the file at their end is written next.
            for (const auto& [at, to] : c.links)
                fs::create_symlink(to, at);
            writeText(c.file, "{ not json");
            ::chmod(c.file.c_str(), 0600);

            testing::internal::CaptureStderr();
            if (writeFirst)
                EXPECT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "B", dword(2)));
            else
                EXPECT_FALSE(store.readValue(user, "SOFTWARE\\Quorlan", "A"));
            const std::string report = testing::internal::GetCapturedStderr();
            // The copy is looked for beside the real file. In the registry folder it would be
            // parted from the dotfiles the user keeps.
            const auto copies = damagedCopies(c.file.parent_path());
            ASSERT_EQ(copies.size(), 1u) << report;
            EXPECT_EQ(TestSupport::readFileText(copies[0]), "{ not json");
            // The report names the document by its path in the settings folder, and the copy by
            // the place where it really lies. Column 3 is the "n" in "{ not json", the first
            // character that cannot follow an open brace.
            EXPECT_THAT(report, HasSubstr("Settings file \"" + document().string() +
                                          "\" is damaged (not valid "
                                          "JSON: * Line 1, Column 3); kept as \"" +
                                          copies[0].string() + "\""));
            for (const auto& [at, to] : c.links)
                EXPECT_EQ(fs::read_symlink(at), to) << "the link stays";
            // Only the link: neither a copy nor a lock was made on this side.
            EXPECT_THAT(filesIn(home.storeFolder()), ElementsAre("software.json"));

            ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "C", dword(3)));
            // symlink_status does not follow links, so this shows that the end of the chain is a
            // regular file again and not one more link.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.file)));
            EXPECT_THAT(TestSupport::readFileText(c.file), HasSubstr("\"C\""));
            EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "C"), dword(3));
            // When a write met the damage first, its value went into the fresh document and has to
            // be there still. After a read, B was never written.
            EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "B"),
                      writeFirst ? std::optional(dword(2)) : std::nullopt);
            EXPECT_THAT(filesIn(home.storeFolder()), ElementsAre("software.json"));
        }
    }
}

TEST_F(FileSettingsStoreTest, ReportCarriesNoControlBytesFromTheFile) {
    writeText(document(), R"({"name": "SOFTWARE", "keys": {"\u001b[2J": []}})");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.readValue(user, "SOFTWARE", "A"));
    const std::string report = testing::internal::GetCapturedStderr();
    // The control byte is shown as "?" and the printable rest of the name is kept.
    EXPECT_THAT(report, HasSubstr("?[2J"));
    EXPECT_EQ(report.find('\x1b'), std::string::npos);
}

// Here the write is the first to meet the damage. It must neither merge into the old text nor
// overwrite it: the old file is kept aside and the new document holds B alone.
TEST_F(FileSettingsStoreTest, WriteOverDamagedDocumentKeepsTheOldOneAside) {
    writeText(document(), "{ broken");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "B", dword(2)));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("is damaged"));

    const auto copies = damagedCopies(home.storeFolder());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(TestSupport::readFileText(copies[0]), "{ broken");
    EXPECT_THAT(store.values(user, "SOFTWARE\\Quorlan"), ElementsAre("B"));
}

TEST_F(FileSettingsStoreTest, KeptCopiesAreNeverOverwritten) {
    // Two damaged documents within the same second must still give two copies.
    for (const char* content : {"first", "second", "third"}) {
        // Each read moves the document away, so every round starts with a new file under the same
        // name.
        writeText(document(), content);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(store.readValue(user, "SOFTWARE", "A"));
        testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> contents;
    for (const auto& copy : damagedCopies(home.storeFolder()))
        contents.push_back(TestSupport::readFileText(copy));
    // The contents are compared and not the names, and sorted because the names need not follow
    // the order in which the copies were made.
    std::sort(contents.begin(), contents.end());
    EXPECT_THAT(contents, ElementsAre("first", "second", "third"));
}

TEST_F(FileSettingsStoreTest, OversizedDocumentIsDamaged) {
    // Trailing spaces are allowed in JSON, so this document of a little over 17 MiB would parse.
    // Its size alone makes it damaged.
    writeText(document(), validDocument + std::string(17 * 1024 * 1024, ' '));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.readValue(user, "SOFTWARE\\Quorlan", "A"));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("larger than"));
    EXPECT_EQ(damagedCopies(home.storeFolder()).size(), 1u);
}

// A key path names at most 64 keys: one that long is stored and reads back
// from its file, on a host's thread of 64 KiB too; a longer one is refused,
// since its document could not be read back.
TEST_F(FileSettingsStoreTest, KeyPathsUpTo64KeysAreStoredAndLongerOnesRefused) {
    // The limit from both sides: 64 keys are stored, 65 are refused. A refused write must also
    // leave no trace for the read that follows.
    ASSERT_TRUE(store.writeValue(user, TestSupport::deepKeyPath(64), "A", dword(1)));
    EXPECT_FALSE(store.writeValue(user, TestSupport::deepKeyPath(65), "A", dword(2)));
    EXPECT_FALSE(store.readValue(user, TestSupport::deepKeyPath(65), "A"));

    // Read from the file, not from what this process wrote.
    const std::string written = TestSupport::readFileText(document());
    // The text is put back as a new file, so the store cannot answer from what it remembers of its
    // own write and has to parse. The counter below confirms that it did, exactly once.
    fs::remove(document());
    writeText(document(), written);
    const std::uint64_t parsedBefore = FileSettingsStore::documentsParsed();
    std::optional<SettingsValue> read;
    // The result is carried out by reference and used only after the call has returned.
    TestSupport::runOnSmallStack([&] { read = store.readValue(user, TestSupport::deepKeyPath(64), "A"); });
    EXPECT_EQ(read, dword(1));
    EXPECT_EQ(FileSettingsStore::documentsParsed(), parsedBefore + 1);
    EXPECT_TRUE(damagedCopies(home.storeFolder()).empty());
}

// A document nested deeper than 64 keys is damaged however deep it goes,
// and a host's thread of 64 KiB that reads it sets it aside as any other.
TEST_F(FileSettingsStoreTest, DocumentsNestedDeeperAreDamagedOnASmallStackToo) {
    std::optional<SettingsValue> read;
    // 65 is the first depth past the limit. 5000 shows that the depth is noticed while reading,
    // since a parser that went all the way down first could run out of a 64 KiB stack.
    for (const std::size_t keys : {std::size_t{65}, std::size_t{5000}}) {
        SCOPED_TRACE(keys);
        writeText(document(), TestSupport::deepSettingsDocument(keys));
        testing::internal::CaptureStderr();
        TestSupport::runOnSmallStack([&] { read = store.readValue(user, "SOFTWARE", "A"); });
        EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("is damaged (nested more than"));
        EXPECT_FALSE(read);
        EXPECT_FALSE(fs::exists(document()));
    }
    // Two rounds, two copies: the second did not replace the first.
    EXPECT_EQ(damagedCopies(home.storeFolder()).size(), 2u);
}

TEST_F(FileSettingsStoreTest, UnreadableDocumentIsLeftAloneAndNotReplaced) {
    // A directory under the document's name cannot be read as a file, not even by root, whom a
    // mode of 0000 would not stop. That is different from damage: what cannot be read is not known
    // to be wrong, so it is neither moved aside nor replaced.
    fs::create_directories(document());
    EXPECT_FALSE(store.readValue(user, "SOFTWARE\\Quorlan", "A"));
    EXPECT_FALSE(store.writeValue(user, "SOFTWARE\\Quorlan", "A", dword(1)));
    EXPECT_TRUE(fs::is_directory(document()));
    EXPECT_TRUE(damagedCopies(home.storeFolder()).empty());
}

TEST_F(FileSettingsStoreTest, ListingTheRootSkipsDamagedDocuments) {
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE", "A", dword(1)));
    ASSERT_TRUE(store.writeValue(user, "Environment", "A", dword(1)));
    // A third document beside two good ones. Listing the root has to open each document for the
    // spelling of its name, so it meets this one, reports it and still returns the others, sorted
    // by folded name.
    writeText(home.storeFolder() / "broken.json", "nope");
    testing::internal::CaptureStderr();
    EXPECT_THAT(store.subkeys(user, ""), ElementsAre("Environment", "SOFTWARE"));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("broken.json"));
}

TEST_F(FileSettingsStoreTest, ALeftoverTemporaryFileIsNeverFollowed) {
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE", "A", dword(1)));
    // The link has the look of a temporary file left by a write. Opening that name for writing
    // would follow the link and overwrite a file outside the settings folder.
    const fs::path outside = home.root() / "outside";
    writeText(outside, "keep me");
    fs::create_symlink(outside, home.storeFolder() / "software.json.tmp");

    ASSERT_TRUE(store.writeValue(user, "SOFTWARE", "B", dword(2)));
    EXPECT_EQ(TestSupport::readFileText(outside), "keep me");
    EXPECT_THAT(filesIn(home.storeFolder()),
                ElementsAre("software.json", "software.json.tmp", "software.lock"))
        << "the leftover is neither followed nor removed, and nothing else is left";
    EXPECT_EQ(store.readValue(user, "SOFTWARE", "A"), dword(1));
}

// A FIFO (or a link to one) under the document's name is unreadable and is
// never waited on: opened for reading the ordinary way, it would wait for a
// writer for good. The checks run in a child process that an alarm ends if
// the store waits after all.
TEST_F(FileSettingsStoreTest, AFifoIsUnreadableAndNeverWaitedOn) {
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "a link to a FIFO" : "a FIFO");
        // Clears what the first round left, the FIFO under the document's name included, so the
        // second can put a link there.
        fs::remove_all(home.storeFolder());
        fs::create_directories(home.storeFolder());
        const fs::path fifo = throughLink ? home.root() / "elsewhere.fifo" : document();
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        if (throughLink)
            fs::create_symlink(fifo, document());

        // The child inherits the fixture, its store and the environment, so it works on the same
        // folder as the parent.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(60);
            // Each way into the document is tried: read, write, a listing of values, and the root
            // listing, which opens every document for its name.
            const bool unreadable = !store.readValue(user, "SOFTWARE\\Quorlan", "A") &&
                                    !store.writeValue(user, "SOFTWARE\\Quorlan", "A", dword(1)) &&
                                    store.values(user, "SOFTWARE").empty() && store.subkeys(user, "").empty();
            // Leaves without running destructors or exit handlers. The fixture's temporary home
            // belongs to the parent, which still needs it.
            std::_Exit(unreadable ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child ended by the alarm has a signal and no exit status, and that is how a store
        // stuck on the FIFO shows itself.
        ASSERT_TRUE(WIFEXITED(status))
            << "the store waited on the FIFO until signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the FIFO did not read as unreadable";
        EXPECT_TRUE(fs::is_fifo(fifo)) << "left alone";
        EXPECT_TRUE(damagedCopies(home.storeFolder()).empty());
    }
}

using TestSupport::HeldLock;

// While another process holds the lock, writes give up once the store's lock
// wait is over, say so once, and leave the document as it was; reads take no
// lock and go on. Nothing here depends on how fast the machine is beyond the
// wait running out.
TEST_F(FileSettingsStoreTest, AHeldLockFailsWritesAfterTheWaitAndSaysSoOnce) {
    // A short wait keeps the test quick. The first write happens before the lock is taken
    // elsewhere, so that there is a value to protect and a lock file to hold.
    FileSettingsStore brief(std::chrono::milliseconds(100));
    ASSERT_TRUE(brief.writeValue(user, "SOFTWARE\\Quorlan", "A", dword(1)));
    const std::string before = TestSupport::readFileText(document());
    HeldLock held(home.storeFolder() / "software.lock");

    testing::internal::CaptureStderr();
    // Three changes run out of their wait one after the other, a delete among them, and together
    // they give a single report.
    EXPECT_FALSE(brief.writeValue(user, "SOFTWARE\\Quorlan", "A", dword(2)));
    EXPECT_FALSE(brief.deleteValue(user, "SOFTWARE\\Quorlan", "A"));
    EXPECT_FALSE(brief.writeValue(user, "SOFTWARE\\Quorlan", "B", dword(3)));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(TestSupport::occurrences(said, "is locked by another process"), 1) << said;
    EXPECT_THAT(said, HasSubstr(document().string()));
    // Compared as text, which would reveal even a rewrite that changed no value.
    EXPECT_EQ(TestSupport::readFileText(document()), before);
    EXPECT_EQ(brief.readValue(user, "SOFTWARE\\Quorlan", "A"), dword(1)) << "reads take no lock";

    // Giving up must not be final: once the lock is free, the same store writes again.
    held.release();
    EXPECT_TRUE(brief.writeValue(user, "SOFTWARE\\Quorlan", "A", dword(4)));
    EXPECT_EQ(brief.readValue(user, "SOFTWARE\\Quorlan", "A"), dword(4));
}

// A holder that shows nothing for over a second (its disk slow to sync, or
// itself without a processor on a loaded machine) is waited for, not taken
// for stuck: what this write brings is kept.
TEST_F(FileSettingsStoreTest, AWriteWaitsForAHolderSilentForOverASecond) {
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "A", dword(1)));
    HeldLock held(home.storeFolder() / "software.lock");
    // A plain bool is enough, as the main thread reads it only after the join, which orders it
    // after the writer's last step.
    bool written = false;
    std::thread writer([&] { written = store.writeValue(user, "SOFTWARE\\Quorlan", "A", dword(2)); });
    // Holds the lock for 1.5 seconds while the writer waits. The store made by default has to be
    // more patient than that.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    held.release();
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "A"), dword(2));
}

// A damaged document is set aside under the lock; while another process
// holds it the document stays where it is and reads as defaults.
TEST_F(FileSettingsStoreTest, ADamagedDocumentUnderAHeldLockReadsAsDefaults) {
    FileSettingsStore brief(std::chrono::milliseconds(100));
    // Also makes the folder, which has to exist before the lock in it can be held.
    writeText(document(), "not json");
    HeldLock held(home.storeFolder() / "software.lock");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(brief.readValue(user, "SOFTWARE\\Quorlan", "A"));
    const std::string said = testing::internal::GetCapturedStderr();
    // Two things are said: the lock could not be had, and the damaged document therefore stays
    // where it is. Moving it without the lock could carry off a document the holder has just
    // written.
    EXPECT_THAT(said, HasSubstr("is locked by another process"));
    EXPECT_THAT(said, HasSubstr("cannot be moved aside"));
    EXPECT_EQ(TestSupport::readFileText(document()), "not json");
    EXPECT_TRUE(damagedCopies(home.storeFolder()).empty());
}

// ------------------------------------------------------------ concurrency

TEST_F(FileSettingsStoreTest, ThreadsWritingOneKeyLoseNothing) {
    // 4 threads of 25 writes each make 100 names, "t0-0" to "t3-24". Every write reads, changes
    // and replaces the same document, so a gap in the locking would drop another thread's values
    // and show up in the count.
    constexpr int threadCount = 4;
    constexpr int writesEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t] {
            // A store for each thread, so the writers meet at the document and its lock and not in
            // a shared object.
            FileSettingsStore own;
            for (int i = 0; i < writesEach; ++i)
                own.writeValue(user, "SOFTWARE\\Quorlan", "t" + std::to_string(t) + "-" + std::to_string(i),
                               dword(i));
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(store.values(user, "SOFTWARE\\Quorlan").size(), std::size_t(threadCount * writesEach));
    // No temporary file may be left behind by any of the hundred writes.
    EXPECT_THAT(filesIn(home.storeFolder()), ElementsAre("software.json", "software.lock"));
}

TEST_F(FileSettingsStoreTest, AnotherProcessReadsWhatThisOneWrote) {
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "FromTest", dword(4242)));
    // Asks for "fromtest" where "FromTest" was written, so names are folded across processes as
    // well.
    const HelperRun read = runStoreHelper({"read", "SOFTWARE\\Quorlan", "fromtest"});
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.output, "4242\n");

    EXPECT_EQ(runStoreHelper({"write", "SOFTWARE\\Quorlan", "FromHelper", "77"}).status, 0);
    // This process has used the document before, so it has to notice that the helper replaced it.
    // The older value must have survived the helper's write too.
    EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "FromHelper"), dword(77));
    EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "FromTest"), dword(4242));

    // The helper has a status of its own for an absent value, 3, which a caller can tell from a
    // failure to write, which gives 1.
    EXPECT_EQ(runStoreHelper({"read", "SOFTWARE\\Quorlan", "Missing"}).status, 3);
}

// A write killed part way leaves its temporary file. The next process to use
// the folder removes it (here another program's first read), and so does the
// next write of the document.
TEST_F(FileSettingsStoreTest, TemporariesOfKilledWritesGoAtTheNextStartAndTheNextWrite) {
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE", "A", dword(1)));
    const SettingsValue big{SettingsValueType::Binary, std::vector<std::uint8_t>(8192, 7)};
    // The value needs 16384 hex digits, so a limit of 4096 bytes ends the write while its
    // temporary file is still growing. The document itself has not been replaced at that point.
    const auto killedWrite = [&] {
        return TestSupport::killedPartWay(4096, [&] { store.writeValue(user, "SOFTWARE", "Big", big); });
    };
    ASSERT_TRUE(killedWrite()) << "the write was to be killed by its file size limit";
    // Document, lock and the leftover. This also proves the set-up, for without a leftover the
    // checks below would pass for nothing.
    ASSERT_EQ(filesIn(home.storeFolder()).size(), 3u) << "the killed write's temporary file";
    EXPECT_EQ(runStoreHelper({"read", "SOFTWARE", "A"}).output, "1\n");
    EXPECT_THAT(filesIn(home.storeFolder()), ElementsAre("software.json", "software.lock"));

    // Killed a second time to test the other way of cleaning up: this process has used the folder
    // already, so here it is the next write that must remove the leftover.
    ASSERT_TRUE(killedWrite());
    ASSERT_EQ(filesIn(home.storeFolder()).size(), 3u);
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE", "B", dword(2)));
    EXPECT_THAT(filesIn(home.storeFolder()), ElementsAre("software.json", "software.lock"));
    // The interrupted write never took effect, neither in part nor later on when its temporary
    // file was found.
    EXPECT_FALSE(store.readValue(user, "SOFTWARE", "Big"));
}

TEST_F(FileSettingsStoreTest, TwoProcessesWritingOneKeyAtOnceLoseNothing) {
    constexpr int writesEach = 100;
    // Both helpers are started before either is waited for, so their writes and those of this
    // process overlap.
    const pid_t first =
        spawnHelper(KV_SETTINGS_STORE_HELPER,
                    {"write-many", "SOFTWARE\\Quorlan\\Shared", "first", std::to_string(writesEach)}, -1);
    const pid_t second =
        spawnHelper(KV_SETTINGS_STORE_HELPER,
                    {"write-many", "SOFTWARE\\Quorlan\\Shared", "second", std::to_string(writesEach)}, -1);
    // This process writes to the same document meanwhile.
    for (int i = 0; i < writesEach; ++i)
        ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "third" + std::to_string(i), dword(i)));
    ASSERT_EQ(waitForHelper(first), 0);
    ASSERT_EQ(waitForHelper(second), 0);

    // Both helpers write into the same key under different prefixes, so 200 names must be there,
    // while the 100 of this process lie in the parent key. Counting catches lost values, and the
    // loop below also checks each number.
    EXPECT_EQ(store.values(user, "SOFTWARE\\Quorlan\\Shared").size(), std::size_t(2 * writesEach));
    EXPECT_EQ(store.values(user, "SOFTWARE\\Quorlan").size(), std::size_t(writesEach));
    for (int i = 0; i < writesEach; ++i) {
        EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan\\Shared", "first" + std::to_string(i)), dword(i));
        EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan\\Shared", "second" + std::to_string(i)), dword(i));
    }
    EXPECT_THAT(filesIn(home.storeFolder()), ElementsAre("software.json", "software.lock"));
}

// Two settings folders (two sandboxed hosts' configuration homes) whose
// document is the user's link to one dotfile: writers through either name
// lock the dotfile's one lock, so that two processes writing at once lose
// nothing.
TEST_F(FileSettingsStoreTest, TwoFoldersLinkingOneDocumentLoseNothing) {
    constexpr int writesEach = 150;
    const fs::path dotfile = home.root() / "dotfiles" / "software.json";
    fs::create_directories(dotfile.parent_path());
    const fs::path configs[] = {home.root() / "config-a", home.root() / "config-b"};
    fs::create_directories(configs[0] / "quorlan/registry");
    fs::create_directories(configs[1] / "quorlan/registry");
    // One link is absolute and the other relative, and both dangle until the first write creates
    // the dotfile. The lock has to be found from the resolved target, since a lock beside each
    // link would keep the two writers from seeing each other.
    fs::create_symlink(dotfile, configs[0] / "quorlan/registry/software.json");
    fs::create_symlink("../../../dotfiles/software.json", configs[1] / "quorlan/registry/software.json");
    pid_t writers[2];
    for (int i = 0; i < 2; ++i) {
        ::setenv("XDG_CONFIG_HOME", configs[i].c_str(), 1);
        // The environment is set just before each start, so each helper keeps the folder of its
        // own turn. The names it writes begin with "a" or "b". The variable stays on the second
        // folder afterwards, and the reads below go through that link.
        writers[i] = spawnHelper(
            KV_SETTINGS_STORE_HELPER,
            {"write-many", "SOFTWARE\\Quorlan", std::string(1, char('a' + i)), std::to_string(writesEach)},
            -1);
    }
    EXPECT_EQ(waitForHelper(writers[0]), 0);
    EXPECT_EQ(waitForHelper(writers[1]), 0);
    std::vector<std::string> lost;
    for (int i = 0; i < 2 * writesEach; ++i) {
        // Walks both sets in one loop: the remainder picks the writer and the quotient its number,
        // so i = 5 stands for "b2" with the value 2.
        const std::string name = std::string(1, char('a' + i % 2)) + std::to_string(i / 2);
        if (store.readValue(user, "SOFTWARE\\Quorlan", name) != dword(i / 2))
            lost.push_back(name);
    }
    EXPECT_THAT(lost, IsEmpty()) << lost.size() << " of " << 2 * writesEach << " values lost";
    // A single lock beside the dotfile and none beside the links shows that both writers used the
    // same one.
    EXPECT_THAT(filesIn(dotfile.parent_path()), ElementsAre("software.json", "software.lock"));
    EXPECT_THAT(filesIn(configs[0] / "quorlan/registry"), ElementsAre("software.json"));
    EXPECT_THAT(filesIn(configs[1] / "quorlan/registry"), ElementsAre("software.json"));
}

// A snapshot of the configuration folder made with `cp -al` (as hard-link
// backups make) gives the user's link to the dotfile a second name: in the
// settings folder, which only the user may write, the link is still the
// user's own, and a write reaches the dotfile and leaves the link; so does
// deleting the top-level key, which removes the dotfile, not the link.
TEST_F(FileSettingsStoreTest, TheUsersLinkWithASecondNameInTheSettingsFolderIsFollowed) {
    const fs::path dotfile = home.root() / "dotfiles" / "software.json";
    fs::create_directories(dotfile.parent_path());
    fs::create_directories(home.storeFolder());
    fs::create_symlink(dotfile, document());
    // The link dangles until now, and this write creates the dotfile through it.
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE", "A", dword(1)));
    const std::string snapshot =
        "cp -al '" + home.configHome().string() + "' '" + home.root().string() + "/snapshot'";
    ASSERT_EQ(std::system(snapshot.c_str()), 0) << snapshot;
    // Checks the set-up before the store is judged: there has to be a link with two names, or the
    // rest would repeat the plain case.
    struct stat link {};
    ASSERT_EQ(::lstat(document().c_str(), &link), 0);
    ASSERT_TRUE(S_ISLNK(link.st_mode));
    ASSERT_EQ(link.st_nlink, 2u) << "cp -al links the link itself";

    testing::internal::CaptureStderr();
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE", "B", dword(2)));
    // The second name is no cause for a warning here.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(fs::is_symlink(document()));
    EXPECT_THAT(TestSupport::readFileText(dotfile), HasSubstr("\"B\""));
    EXPECT_EQ(store.readValue(user, "SOFTWARE", "A"), dword(1));

    // Deleting the top-level key removes a document, which here is the dotfile. The link stays, so
    // the write after it creates the dotfile anew in the same place.
    ASSERT_TRUE(store.deleteKey(user, "", "SOFTWARE"));
    EXPECT_TRUE(fs::is_symlink(document()));
    EXPECT_FALSE(fs::exists(dotfile));
    ASSERT_TRUE(store.writeValue(user, "SOFTWARE", "C", dword(3)));
    EXPECT_TRUE(fs::is_symlink(document()));
    EXPECT_THAT(TestSupport::readFileText(dotfile), HasSubstr("\"C\""));
    // The link alone, after writes, a delete and another write: the lock was kept beside the
    // dotfile all along.
    EXPECT_THAT(filesIn(home.storeFolder()), ElementsAre("software.json"));
}

// A document of many values in the store's own form.
std::string documentOfValues(int count) {
    // Every entry but the first starts with a comma, so a count of 2 gives "v0" and "v1" with one
    // comma between them, and a count of 0 gives an empty "values" object.
    std::string text = "{\"name\": \"SOFTWARE\", \"keys\": {\"Filler\": {\"values\": {";
    for (int i = 0; i < count; ++i) {
        text += (i ? ", \"v" : "\"v") + std::to_string(i) +
                "\": {\"type\": \"dword\", \"data\": " + std::to_string(i) + "}";
    }
    return text + "}}}}\n";
}

// Sets the access and modification times to the same moment. The assertion leaves this function
// only, and the calling test goes on with the failure noted.
void setModificationTime(const fs::path& path, const struct timespec& time) {
    const struct timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A large document is parsed once however often it is read, and again only
// when it changed: never for this process's own writes, once for another
// process's, and also for a change that left its size and time as they were.
TEST_F(FileSettingsStoreTest, ADocumentIsParsedAgainOnlyWhenItChanged) {
    // Placed by hand and not through the store, so the first read has to parse it. With 20000
    // values, parsing again for each read would be costly.
    writeText(document(), documentOfValues(20000));
    // Written long ago, as such a document usually is.
    setModificationTime(document(), {::time(nullptr) - 3600, 0});
    // The counter covers the whole process and other tests add to it, so its value now is kept and
    // only the difference is looked at.
    const auto parsed = [start = FileSettingsStore::documentsParsed()] {
        return FileSettingsStore::documentsParsed() - start;
    };

    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(store.readValue(user, "SOFTWARE\\Filler", "v" + std::to_string(i * 1000)), dword(i * 1000));
    EXPECT_EQ(parsed(), 1u);

    ASSERT_TRUE(store.writeValue(user, "SOFTWARE\\Quorlan", "Own", dword(7)));
    // Written through a second store object in the same process. What is known about a document is
    // therefore shared by the stores of a process and not held by each one.
    ASSERT_TRUE(FileSettingsStore().writeValue(user, "SOFTWARE\\Quorlan", "Other", dword(8)));
    EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "Own"), dword(7));
    EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "Other"), dword(8));
    EXPECT_EQ(parsed(), 1u) << "what this process wrote is known without parsing";

    // The helper's change is the first that this process did not make itself, and it accounts for
    // the second parse.
    ASSERT_EQ(runStoreHelper({"write", "SOFTWARE\\Quorlan", "Helper", "54321"}).status, 0);
    // A time that is not behind the clock yet: a change in the same tick of
    // the file system's clock could keep it.
    const struct timespec recent = {::time(nullptr) + 3600, 0};
    setModificationTime(document(), recent);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "Helper"), dword(54321));
    EXPECT_EQ(parsed(), 2u);

    // Rewritten in place, with its size and time put back as they were.
    std::string text = TestSupport::readFileText(document());
    const std::string stored = "\"data\" : 54321";
    const std::size_t at = text.find(stored);
    ASSERT_NE(at, std::string::npos) << text.substr(0, 400);
    // Turns 54321 into 54322. The length stays the same, so the file's size gives no hint of the
    // change.
    text[at + stored.size() - 1] = '2';
    {
        // Opened for reading as well as writing, so the file is neither truncated nor replaced and
        // stays the same file under its name. The block closes it before the time is set, as a
        // later flush would move the time again.
        std::fstream file(document(), std::ios::in | std::ios::out | std::ios::binary);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    setModificationTime(document(), recent);
    // Size and modification time are as before, so a store that trusted those two alone would
    // still answer 54321.
    EXPECT_EQ(store.readValue(user, "SOFTWARE\\Quorlan", "Helper"), dword(54322));
    EXPECT_EQ(parsed(), 3u);
}

} // namespace
