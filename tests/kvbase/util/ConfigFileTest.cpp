/*
 * Checks how ConfigFile maps names to keys and values in the settings store, and which types and
 * sizes its setters write and its getters accept. Tests reach the store from two sides: through a
 * ConfigFile, and through the fixture's stored and plant, which take an exact key path and value
 * name, so that neither side is judged only by itself. Two parameterized suites hold the tables
 * for typed reads and for naming; single tests cover listing, deleting, copying, the machine root
 * and a write from another process.
 */
#include "kvbase/util/ConfigFile.h"
#include "platform/WriteBehind.h"

#include "support/TempSettingsHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Platform::SettingsRoot;
using Platform::SettingsValue;
using Platform::SettingsValueType;
using testing::ElementsAre;
using testing::IsEmpty;
using Util::ConfigFile;

// The root that stored and plant use; a ConfigFile built without a root writes to the same one.
constexpr auto user = SettingsRoot::CurrentUser;

// Lays each unit out low byte first, the way the store keeps text. No terminator is added: callers
// pass a final 0 when they want one, so {u'H', u'i', 0} gives 48 00 69 00 00 00, and text without
// a terminator can be made too.
std::vector<std::uint8_t> utf16(std::initializer_list<char16_t> units) {
    std::vector<std::uint8_t> bytes;
    for (char16_t u : units) {
        bytes.push_back(std::uint8_t(u & 0xFF));
        bytes.push_back(std::uint8_t(u >> 8));
    }
    return bytes;
}

std::vector<std::uint8_t> bytesOf(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return {std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16), std::uint8_t(bits >> 24)};
}

class ConfigFileTest : public testing::Test {
protected:
    // What the store holds, bypassing ConfigFile's own naming rules.
    static std::optional<SettingsValue> stored(const std::string& keyPath, const std::string& name) {
        // An empty optional means the value does not exist, which differs from a value that exists
        // with no bytes.
        return Platform::settingsStore().readValue(user, keyPath, name);
    }
    // Returns void because ASSERT_TRUE needs that. A failed write marks the test as failed but
    // leaves only this function, so the calling test runs on.
    static void plant(const std::string& keyPath, const std::string& name, SettingsValue value) {
        ASSERT_TRUE(Platform::settingsStore().writeValue(user, keyPath, name, value));
    }

    // Must stay declared before config: members are built in order and destroyed in reverse, so
    // the temporary home exists for as long as config does.
    TempSettingsHome home;
    ConfigFile config{"SOFTWARE/Quorlan"};
};

TEST_F(ConfigFileTest, KeyPathUsesBackslashes) {
    // Forward slashes turn into backslashes, backslashes stay, and a trailing separator is kept
    // rather than trimmed.
    EXPECT_EQ(config.keyPath(), "SOFTWARE\\Quorlan");
    EXPECT_EQ(ConfigFile("SOFTWARE/Maker/Product/").keyPath(), "SOFTWARE\\Maker\\Product\\");
    EXPECT_EQ(ConfigFile("Software\\Microsoft\\Fonts", SettingsRoot::LocalMachine).keyPath(),
              "Software\\Microsoft\\Fonts");
}

// ------------------------------------------------------------ values

TEST_F(ConfigFileTest, EveryTypeComesBackThroughAnotherObject) {
    // The values are chosen to expose narrowing and sign mistakes: 4000000000 does not fit a
    // signed 32-bit int, and the 64-bit number has its top bit set. -0.15625 is exact in binary,
    // so plain equality is enough, and the last character of the text needs a surrogate pair in
    // UTF-16.
    ASSERT_TRUE(config.setUInt("UInt", 4000000000u));
    ASSERT_TRUE(config.setInt("Int", -5));
    ASSERT_TRUE(config.setUInt64("UInt64", 0xFEDCBA9876543210ull));
    ASSERT_TRUE(config.setBool("Bool", true));
    config.setFloat("Float", -0.15625f);
    ASSERT_TRUE(config.setString("String", "caf\xC3\xA9 \xF0\x9F\x8E\xB5"));
    ASSERT_TRUE(config.setBinary("Binary", std::vector<std::uint8_t>{0, 1, 0xFE, 0xFF}));

    // A second object for the same path shows that the values come from the store and not from
    // something config remembers.
    const ConfigFile other("SOFTWARE/Quorlan");
    EXPECT_EQ(other.getUInt("UInt", 0), 4000000000u);
    EXPECT_EQ(other.getInt("Int", 0), -5);
    EXPECT_EQ(other.getUInt64("UInt64", 0), 0xFEDCBA9876543210ull);
    EXPECT_TRUE(other.getBool("Bool", false));
    EXPECT_EQ(other.getFloat("Float", 0.0f), -0.15625f);
    EXPECT_EQ(other.getString("String", "default"), "caf\xC3\xA9 \xF0\x9F\x8E\xB5");
    std::vector<std::uint8_t> binary;
    other.getBinary("Binary", binary);
    EXPECT_THAT(binary, ElementsAre(0, 1, 0xFE, 0xFF));
}

TEST_F(ConfigFileTest, SettersStoreTheRegistryTypesAndSizes) {
    ASSERT_TRUE(config.setString("Empty", ""));
    ASSERT_TRUE(config.setString("Text", "Hi"));
    ASSERT_TRUE(config.setBool("True", true));
    ASSERT_TRUE(config.setBool("False", false));
    ASSERT_TRUE(config.setInt("Minus", -2));
    ASSERT_TRUE(config.setUInt64("Wide", 1));
    config.setFloat("Float", 1.0f);
    ASSERT_TRUE(config.setBinary("NoBytes", std::vector<std::uint8_t>{}));

    const std::string key = "SOFTWARE\\Quorlan";
    // An empty text is stored as its two-byte terminator alone, not as zero bytes.
    EXPECT_EQ(stored(key, "Empty"), (SettingsValue{SettingsValueType::String, {0, 0}}));
    EXPECT_EQ(stored(key, "Text"), (SettingsValue{SettingsValueType::String, utf16({u'H', u'i', 0})}));
    EXPECT_EQ(stored(key, "True"), (SettingsValue{SettingsValueType::DWord, {1, 0, 0, 0}}));
    EXPECT_EQ(stored(key, "False"), (SettingsValue{SettingsValueType::DWord, {0, 0, 0, 0}}));
    // Signed numbers share the DWord type as two's complement: -2 is 0xFFFFFFFE, low byte first.
    EXPECT_EQ(stored(key, "Minus"), (SettingsValue{SettingsValueType::DWord, {0xFE, 0xFF, 0xFF, 0xFF}}));
    EXPECT_EQ(stored(key, "Wide"), (SettingsValue{SettingsValueType::QWord, {1, 0, 0, 0, 0, 0, 0, 0}}));
    // Floats have no type of their own and go in as four binary bytes; 1.0f is 0x3F800000.
    EXPECT_EQ(stored(key, "Float"), (SettingsValue{SettingsValueType::Binary, {0, 0, 0x80, 0x3F}}));
    EXPECT_EQ(stored(key, "NoBytes"), (SettingsValue{SettingsValueType::Binary, {}}));
}

// What each getter makes of one stored value; nothing means "the default".
struct TypedReadCase {
    // Also serves as the test's name suffix, which GoogleTest limits to letters, digits and
    // underscores, without repeats.
    const char* label;
    SettingsValue value;
    // Left empty unless a case sets it, so each case names just the getters that accept its value,
    // and the rest are checked for falling back.
    std::optional<std::string> asString = std::nullopt;
    std::optional<float> asFloat = std::nullopt;
    std::optional<bool> asBool = std::nullopt;
    std::optional<unsigned int> asUInt = std::nullopt;
    std::optional<int> asInt = std::nullopt;
    std::optional<std::uint64_t> asUInt64 = std::nullopt;
    // getBinary takes no default, so an empty optional here means that the vector ends up empty.
    std::optional<std::vector<std::uint8_t>> asBinary = std::nullopt;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TypedReadCase& c, std::ostream* os) {
    *os << c.label;
}

class ConfigFileTypedRead : public ConfigFileTest, public testing::WithParamInterface<TypedReadCase> {};

TEST_P(ConfigFileTypedRead, GettersAcceptOnlyTheirTypeAndSize) {
    const TypedReadCase& c = GetParam();
    // Planted directly because the setters cannot write a type with the wrong number of bytes.
    plant("SOFTWARE\\Quorlan", "V", c.value);

    // None of these defaults equals a result expected in the table below, so a getter that falls
    // back by mistake cannot pass for one that read the value.
    const String stringDefault("default");
    const float floatDefault = 123.5f;
    const unsigned int uintDefault = 0xA5A5A5A5u;
    const int intDefault = -777;
    const std::uint64_t uint64Default = 0x0102030405060708ull;

    const String text = config.getString("V", stringDefault);
    EXPECT_EQ(text, c.asString ? String(*c.asString) : stringDefault);
    // Holds for every case, including text stored with no bytes at all, which reads as empty but
    // not null.
    EXPECT_FALSE(text.isNull());
    const float number = config.getFloat("V", floatDefault);
    // Compared as bits, because float equality would take 0.0f and -0.0f for the same number.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(number),
              std::bit_cast<std::uint32_t>(c.asFloat.value_or(floatDefault)));
    // Both defaults, so that a stored false cannot hide behind a default.
    EXPECT_EQ(config.getBool("V", true), c.asBool.value_or(true));
    // For DWordZero the pair must give false both times; for a value of another type the results
    // follow the defaults, true and then false.
    EXPECT_EQ(config.getBool("V", false), c.asBool.value_or(false));
    EXPECT_EQ(config.getUInt("V", uintDefault), c.asUInt.value_or(uintDefault));
    EXPECT_EQ(config.getInt("V", intDefault), c.asInt.value_or(intDefault));
    EXPECT_EQ(config.getUInt64("V", uint64Default), c.asUInt64.value_or(uint64Default));
    // Starts filled so that a refused read is seen to clear the vector and not leave it alone.
    std::vector<std::uint8_t> binary{9, 9, 9};
    config.getBinary("V", binary);
    EXPECT_EQ(binary, c.asBinary.value_or(std::vector<std::uint8_t>{}));
}

// Gives the expected float for a binary value too short to fill one, which is easier to state as
// bits than as a decimal number.
float floatOfBits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

using Bytes = std::vector<std::uint8_t>;
constexpr auto dwordType = SettingsValueType::DWord;
constexpr auto qwordType = SettingsValueType::QWord;
constexpr auto binaryType = SettingsValueType::Binary;
constexpr auto stringType = SettingsValueType::String;

// Numbers need their exact type and size: a DWord of three or eight bytes gives the defaults.
// Floats are lenient: a longer binary value gives its first four bytes, and a shorter one is
// filled up with zeros, so AB CD reads as 0x0000CDAB. Text drops an odd last byte, stops at its
// first NUL and needs no terminator; the pair D83C DFB5 becomes the four bytes F0 9F 8E B5.
// Expandable text is refused by every getter, getString included.
INSTANTIATE_TEST_SUITE_P(
    StoredValues, ConfigFileTypedRead,
    testing::Values(
        TypedReadCase{.label = "DWordTwo",
                      .value = {dwordType, {2, 0, 0, 0}},
                      .asBool = true,
                      .asUInt = 2u,
                      .asInt = 2},
        TypedReadCase{.label = "DWordZero",
                      .value = {dwordType, {0, 0, 0, 0}},
                      .asBool = false,
                      .asUInt = 0u,
                      .asInt = 0},
        TypedReadCase{.label = "DWordHighBit",
                      .value = {dwordType, {0xFE, 0xFF, 0xFF, 0xFF}},
                      .asBool = true,
                      .asUInt = 0xFFFFFFFEu,
                      .asInt = -2},
        TypedReadCase{.label = "DWordOfThreeBytes", .value = {dwordType, {1, 0, 0}}},
        TypedReadCase{.label = "DWordOfEightBytes", .value = {dwordType, Bytes(8, 1)}},
        TypedReadCase{.label = "QWord",
                      .value = {qwordType, {1, 2, 3, 4, 5, 6, 7, 0x80}},
                      .asUInt64 = 0x8007060504030201ull},
        TypedReadCase{.label = "QWordOfFourBytes", .value = {qwordType, {1, 0, 0, 0}}},
        TypedReadCase{.label = "BinaryFloat",
                      .value = {binaryType, bytesOf(1.5f)},
                      .asFloat = 1.5f,
                      .asBinary = bytesOf(1.5f)},
        TypedReadCase{.label = "BinaryLongerThanAFloat",
                      .value = {binaryType, {0, 0, 0xC0, 0x3F, 0xAA, 0xBB}},
                      .asFloat = 1.5f,
                      .asBinary = Bytes{0, 0, 0xC0, 0x3F, 0xAA, 0xBB}},
        TypedReadCase{.label = "BinaryShorterThanAFloat",
                      .value = {binaryType, {0xAB, 0xCD}},
                      .asFloat = floatOfBits(0x0000CDABu),
                      .asBinary = Bytes{0xAB, 0xCD}},
        TypedReadCase{
            .label = "EmptyBinary", .value = {binaryType, {}}, .asFloat = 0.0f, .asBinary = Bytes{}},
        TypedReadCase{.label = "Text", .value = {stringType, utf16({u'H', u'i', 0})}, .asString = "Hi"},
        TypedReadCase{.label = "TextOfNoBytes", .value = {stringType, {}}, .asString = ""},
        TypedReadCase{
            .label = "TextOfOddSize", .value = {stringType, {'H', 0, 'i', 0, '!'}}, .asString = "Hi"},
        TypedReadCase{
            .label = "TextWithoutTerminator", .value = {stringType, utf16({u'A', u'B'})}, .asString = "AB"},
        TypedReadCase{.label = "TextWithInnerTerminator",
                      .value = {stringType, utf16({u'A', 0, u'B', 0})},
                      .asString = "A"},
        TypedReadCase{.label = "TextBeyondTheBasicPlane",
                      .value = {stringType, utf16({0xD83C, 0xDFB5, 0})},
                      .asString = "\xF0\x9F\x8E\xB5"},
        TypedReadCase{.label = "ExpandText",
                      .value = {SettingsValueType::ExpandString, utf16({u'%', u'X', u'%', 0})}}),
    [](const testing::TestParamInfo<TypedReadCase>& info) { return std::string(info.param.label); });

TEST_F(ConfigFileTest, MissingValuesGiveTheDefaults) {
    // A null default comes back null, which lets a caller tell a missing text from an empty one.
    const String text = config.getString("Missing", String());
    EXPECT_TRUE(text.isNull());
    EXPECT_EQ(config.getString("Missing", "fallback"), "fallback");
    EXPECT_EQ(config.getFloat("Missing", 2.5f), 2.5f);
    EXPECT_TRUE(config.getBool("Missing", true));
    EXPECT_EQ(config.getUInt("Missing", 7u), 7u);
    EXPECT_EQ(config.getInt("Missing", -7), -7);
    EXPECT_EQ(config.getUInt64("Missing", 1ull << 40), 1ull << 40);

    std::vector<std::uint8_t> binary{1, 2, 3};
    // With no default to fall back on, a missing value still empties the vector, so the 1, 2, 3
    // must be gone.
    config.getBinary("Missing", binary);
    EXPECT_THAT(binary, IsEmpty());
}

TEST_F(ConfigFileTest, EmptyStoredTextIsNotNull) {
    ASSERT_TRUE(config.setString("Empty", ""));
    // The default is null on purpose: a result that is not null can only have come from the stored
    // empty text.
    const String text = config.getString("Empty", String());
    EXPECT_FALSE(text.isNull());
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(ConfigFileTest, BadBinaryArgumentsAreRefused) {
    const std::uint8_t bytes[] = {1, 2};
    // Both a negative size and a null pointer with a size above zero are refused, and the checks
    // on the store show that no value is left behind under either name.
    EXPECT_FALSE(config.setBinary("Negative", bytes, -1));
    EXPECT_FALSE(config.setBinary("NoData", nullptr, 2));
    EXPECT_FALSE(stored("SOFTWARE\\Quorlan", "Negative"));
    EXPECT_FALSE(stored("SOFTWARE\\Quorlan", "NoData"));
    EXPECT_TRUE(config.setBinary("Two", bytes, 2));
    EXPECT_EQ(stored("SOFTWARE\\Quorlan", "Two"), (SettingsValue{SettingsValueType::Binary, {1, 2}}));
}

// The vector form goes through the virtual pointer-and-size form.
class RecordingConfigFile : public ConfigFile {
public:
    using ConfigFile::ConfigFile;
    using ConfigFile::setBinary;
    // Declaring this override hides the base's other setBinary overloads, so the using-declaration
    // above is needed for the vector form to be callable on this class. The call is recorded and
    // then passed on, so the value is still written.
    bool setBinary(const String& name, const void* data, std::int32_t size) override {
        calls.push_back({data, size});
        return ConfigFile::setBinary(name, data, size);
    }
    // The pointers are kept only for comparison; they say nothing about how long the data lives.
    std::vector<std::pair<const void*, std::int32_t>> calls;
};

TEST_F(ConfigFileTest, VectorFormOfSetBinaryForwardsThroughTheVirtualForm) {
    RecordingConfigFile recording("SOFTWARE/Quorlan");
    const std::vector<std::uint8_t> bytes{5, 6, 7};
    EXPECT_TRUE(recording.setBinary("Three", bytes));
    EXPECT_TRUE(recording.setBinary("None", std::vector<std::uint8_t>{}));
    ASSERT_EQ(recording.calls.size(), 2u);
    // The very pointer of the vector arrives, so the bytes are not copied on the way.
    EXPECT_EQ(recording.calls[0], (std::pair<const void*, std::int32_t>{bytes.data(), 3}));
    // An empty vector arrives as a null pointer with size 0. That pair has to be accepted, unlike
    // a null pointer with a size above zero.
    EXPECT_EQ(recording.calls[1], (std::pair<const void*, std::int32_t>{nullptr, 0}));
}

// ------------------------------------------------------------ names

struct NamingCase {
    const char* label;
    // Given to the constructor as it stands, with forward slashes and perhaps a trailing one.
    const char* storeKeyPath;
    // Relative to storeKeyPath, and may hold both separators and escaped slashes.
    const char* name;
    const char* keyPath; // where the value lands in the store
    // What remains after the last separator, with escapes resolved; empty for a key's unnamed
    // value.
    const char* valueName;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const NamingCase& c, std::ostream* os) {
    *os << c.label;
}

class ConfigFileNaming : public ConfigFileTest, public testing::WithParamInterface<NamingCase> {};

TEST_P(ConfigFileNaming, NameAddressesItsKeyAndValue) {
    const NamingCase& c = GetParam();
    ConfigFile named(c.storeKeyPath);
    // Each step pairs ConfigFile with direct access to the store: a write through the name must
    // land at the exact place, a value planted there must be read through the name, and a delete
    // must remove it from there.
    ASSERT_TRUE(named.setUInt(c.name, 42));
    EXPECT_EQ(stored(c.keyPath, c.valueName), (SettingsValue{SettingsValueType::DWord, {42, 0, 0, 0}}));

    // 43 rather than 42, so that a read which returned the number written earlier would fail.
    plant(c.keyPath, c.valueName, {SettingsValueType::DWord, {43, 0, 0, 0}});
    EXPECT_EQ(named.getUInt(c.name, 0), 43u);
    EXPECT_TRUE(named.deleteValue(c.name));
    EXPECT_FALSE(stored(c.keyPath, c.valueName));
}

// The last separator that is not escaped, slash or backslash, splits the key from the value name,
// and "\\/" in the C++ source stands for a literal slash. So a\/b/c means value c in key a/b,
// while a\/b alone is the value a/b in the object's own key. A name ending in a separator, or an
// empty one, addresses the unnamed value. A trailing slash on the store's key path does not double
// the separator.
INSTANTIATE_TEST_SUITE_P(
    Names, ConfigFileNaming,
    testing::Values(
        NamingCase{"Plain", "SOFTWARE/Quorlan", "Left", "SOFTWARE\\Quorlan", "Left"},
        NamingCase{"RelativeKey", "SOFTWARE/Quorlan", "Window/Left", "SOFTWARE\\Quorlan\\Window", "Left"},
        NamingCase{"BackslashSeparator", "SOFTWARE/Quorlan", "Window\\Left", "SOFTWARE\\Quorlan\\Window",
                   "Left"},
        NamingCase{"DeeperKey", "SOFTWARE/Quorlan", "A/B/C", "SOFTWARE\\Quorlan\\A\\B", "C"},
        NamingCase{"KeyPathEndingInSlash", "SOFTWARE/Quorlan/", "Window/Left", "SOFTWARE\\Quorlan\\Window",
                   "Left"},
        NamingCase{"EscapedSlashInValueName", "SOFTWARE/Quorlan", "a\\/b", "SOFTWARE\\Quorlan", "a/b"},
        NamingCase{"EscapedSlashInKeyName", "SOFTWARE/Quorlan", "a\\/b/c", "SOFTWARE\\Quorlan\\a/b", "c"},
        NamingCase{"UnnamedValue", "SOFTWARE/Quorlan", "Window/", "SOFTWARE\\Quorlan\\Window", ""},
        NamingCase{"UnnamedValueOfOwnKey", "SOFTWARE/Quorlan", "", "SOFTWARE\\Quorlan", ""}),
    [](const testing::TestParamInfo<NamingCase>& info) { return std::string(info.param.label); });

TEST_F(ConfigFileTest, NamesIgnoreCase) {
    ASSERT_TRUE(config.setUInt("Window/Left", 10));
    EXPECT_EQ(ConfigFile("software/quorlan").getUInt("WINDOW/left", 0), 10u);
    // Spelled differently, this still overwrites the first value. The listing below shows a single
    // entry, and it keeps the spelling it was created with.
    ASSERT_TRUE(config.setUInt("window/LEFT", 11));
    std::vector<String> names;
    config.values(names, "Window");
    EXPECT_THAT(names, ElementsAre("Left"));
}

// ------------------------------------------------------------ listing and deleting

TEST_F(ConfigFileTest, ListingsClearTheOutputFirst) {
    ASSERT_TRUE(config.setUInt("Window/Left", 1));
    ASSERT_TRUE(config.setUInt("Window/Top", 2));
    // Writing a nested value creates the keys on its way, so Palette exists although it has no
    // value of its own.
    ASSERT_TRUE(config.setUInt("Palette/Entries/Red", 3));
    ASSERT_TRUE(config.setUInt("Own", 4));

    std::vector<String> names{"stale"};
    // A null path lists the object's own key.
    config.subkeys(names, String());
    // Only direct children are listed, so Entries is missing here. The order matters to
    // ElementsAre: Palette comes first although Window was written first.
    EXPECT_THAT(names, ElementsAre("Palette", "Window"));
    config.values(names, String());
    EXPECT_THAT(names, ElementsAre("Own"));
    config.values(names, "Window");
    EXPECT_THAT(names, ElementsAre("Left", "Top"));
    config.subkeys(names, "Palette");
    EXPECT_THAT(names, ElementsAre("Entries"));
    config.values(names, "Palette\\Entries");
    EXPECT_THAT(names, ElementsAre("Red"));

    // The output must be cleared for a key that does not exist as well, or the caller would take
    // the old names for its contents.
    names = {"stale"};
    config.subkeys(names, "Nowhere");
    EXPECT_THAT(names, IsEmpty());
    names = {"stale"};
    ConfigFile("SOFTWARE/Nothing").values(names, String());
    EXPECT_THAT(names, IsEmpty());
}

TEST_F(ConfigFileTest, RelativeListingPathKeepsEscapedSlashes) {
    ASSERT_TRUE(config.setUInt("a\\/b/Value", 1));
    std::vector<String> names;
    config.subkeys(names, String());
    // The name is listed without its escape. A caller who passes it on as a path has to escape the
    // slash again, as the next call does, or it would mean key b inside key a.
    EXPECT_THAT(names, ElementsAre("a/b"));
    config.values(names, "a\\/b");
    EXPECT_THAT(names, ElementsAre("Value"));
}

TEST_F(ConfigFileTest, DeleteKeyRefusesAKeyWithSubkeys) {
    ASSERT_TRUE(config.setUInt("Window/Inner/Value", 1));
    ASSERT_TRUE(config.setUInt("Window/Left", 2));

    // A refusal must leave everything in place, which is why a value of the key is read right
    // after it.
    EXPECT_FALSE(config.deleteKey("Window"));
    EXPECT_EQ(config.getUInt("Window/Left", 0), 2u);

    // Keys have to go from the innermost outwards. Window still holds the value Left when it is
    // deleted, so only subkeys block a deletion, not values.
    EXPECT_TRUE(config.deleteKey("Window/Inner"));
    EXPECT_TRUE(config.deleteKey("Window"));
    EXPECT_EQ(config.getUInt("Window/Left", 0), 0u);
    // Deleting what is already gone reports false, for keys and values alike.
    EXPECT_FALSE(config.deleteKey("Window"));
    EXPECT_FALSE(config.deleteValue("Window/Left"));
}

// ------------------------------------------------------------ copying

TEST_F(ConfigFileTest, CopyValueKeepsTypeAndBytes) {
    ConfigFile source("SOFTWARE/Source");
    // A text with half a unit at its end and a two-byte DWord are values the typed getters would
    // cut or refuse. They arrive unchanged only if the copy moves the type and raw bytes without
    // interpreting them.
    plant("SOFTWARE\\Source\\Sub", "Odd", {SettingsValueType::String, {'A', 0, 'B'}});
    plant("SOFTWARE\\Source\\Sub", "Short", {SettingsValueType::DWord, {1, 2}});
    ASSERT_TRUE(source.setUInt64("Sub/Wide", 99));

    // The one relative name is applied to both sides, so the value lands under the same subkey of
    // the target.
    for (const char* name : {"Sub/Odd", "Sub/Short", "Sub/Wide"})
        config.copyValue(name, source);

    EXPECT_EQ(stored("SOFTWARE\\Quorlan\\Sub", "Odd"),
              (SettingsValue{SettingsValueType::String, {'A', 0, 'B'}}));
    EXPECT_EQ(stored("SOFTWARE\\Quorlan\\Sub", "Short"), (SettingsValue{SettingsValueType::DWord, {1, 2}}));
    EXPECT_EQ(config.getUInt64("Sub/Wide", 0), 99u);

    // A value missing in the source creates nothing in the target, not even an empty value.
    config.copyValue("Sub/Missing", source);
    EXPECT_FALSE(stored("SOFTWARE\\Quorlan\\Sub", "Missing"));
}

// ------------------------------------------------------------ roots and processes

TEST_F(ConfigFileTest, MachineRootReadsDefaultsAndRefusesWrites) {
    ConfigFile fonts("Software/Microsoft/Windows NT/CurrentVersion/Fonts", SettingsRoot::LocalMachine);
    std::vector<String> names{"stale"};
    fonts.values(names, String());
    EXPECT_THAT(names, IsEmpty());
    // Refused writes are reported through the result, and the read below shows that nothing was
    // kept.
    EXPECT_FALSE(fonts.setUInt("A", 1));
    EXPECT_FALSE(fonts.setString("B", "x"));
    EXPECT_EQ(fonts.getUInt("A", 5u), 5u);
    EXPECT_FALSE(fonts.deleteValue("A"));

    ConfigFile machine("SOFTWARE/Quorlan", SettingsRoot::LocalMachine);
    // Same path, other root: the value written for the user must not show through the machine
    // root, so the read there gives its default.
    ASSERT_TRUE(config.setUInt("Shared", 1));
    EXPECT_EQ(machine.getUInt("Shared", 9u), 9u);
    // The copy itself gives no sign of a refusal here; only the read afterwards shows that nothing
    // was written.
    machine.copyValue("Shared", config);
    EXPECT_EQ(machine.getUInt("Shared", 9u), 9u);
    // Copying from the machine root finds nothing to copy.
    ConfigFile target("SOFTWARE/Target");
    target.copyValue("Shared", machine);
    EXPECT_EQ(target.getUInt("Shared", 9u), 9u);
}

TEST_F(ConfigFileTest, ValueWrittenInAChildProcessIsReadHere) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit. If it returned from here, it would carry on as a second
    // copy of the test program and run the remaining tests.
    if (child == 0) {
        // Written behind: a child that ends with _exit, skipping the exit's
        // handlers, waits for the disk first.
        ConfigFile writer("SOFTWARE/Quorlan");
        // The conditions run from left to right, so the flush comes after both writes and covers
        // them. The exit status is 0 only if both were accepted and reached the disk within 30
        // seconds; it is the child's only way to report a failure to the parent.
        _exit(writer.setString("FromChild", "hello") && writer.setUInt("Count", 3) &&
                      Platform::flushWritesBehind(std::chrono::seconds(30))
                  ? 0
                  : 1);
    }
    int status = 0;
    // Waiting here puts the reads below after the child's writes. WIFEXITED then tells a normal
    // end from a death by signal, for which the exit status would mean nothing.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // config was built before the fork, so an object that already exists must see what another
    // process has written since.
    EXPECT_EQ(config.getString("FromChild", String()), "hello");
    EXPECT_EQ(config.getUInt("Count", 0), 3u);
}

} // namespace
