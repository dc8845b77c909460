/*
 * Checks how a plugin instance's state is saved, restored and compared as a blob: a 32-bit text
 * length, lowest byte first, then a zlib stream of JSON. The tests reach the instance through its
 * own methods or through selector 31 of the host dispatcher, then look at the parameters and at
 * the call logs of the transform and the context. To make an unusual state, a test saves a good
 * blob, inflates and parses it, edits the tree and packs it again. The instance exists only after
 * create(), so a Knobs value that shapes it is set before that call.
 */
#include "PluginStateFixture.h"

#include "plugincore/HostCallbackDispatcher.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <random>

using namespace PluginStateTesting;

namespace {

// Puts the length word together lowest byte first, so 0x10 0x02 0x00 0x00 gives 528. The blob must
// hold at least four bytes. Each byte is widened to 32 unsigned bits before its shift, so a high
// top byte does not land in the sign bit of an int.
std::uint32_t inflatedLength(const std::vector<std::uint8_t>& blob) {
    return static_cast<std::uint32_t>(blob[0]) | (static_cast<std::uint32_t>(blob[1]) << 8) |
           (static_cast<std::uint32_t>(blob[2]) << 16) | (static_cast<std::uint32_t>(blob[3]) << 24);
}

// The test's own codec, independent of the code under test.
std::string inflateText(const std::vector<std::uint8_t>& blob) {
    std::string text(inflatedLength(blob), '\0');
    // On entry this is the room in the buffer, on return the bytes written. A stream longer than
    // the length word says ends in Z_BUF_ERROR, and a shorter one leaves the count below
    // text.size(), so the two checks together pin the length word exactly.
    uLongf produced = text.size();
    EXPECT_EQ(Z_OK, ::uncompress(reinterpret_cast<Bytef*>(text.data()), &produced, blob.data() + 4,
                                 blob.size() - 4));
    EXPECT_EQ(text.size(), produced);
    return text;
}

// Packs a text as the state is stored, so that edited JSON can be handed to restore. The buffer
// starts at zlib's worst case plus the length word and is trimmed to what compress really wrote.
std::vector<std::uint8_t> blobOf(const std::string& text) {
    std::vector<std::uint8_t> blob(4 + ::compressBound(text.size()));
    uLongf produced = blob.size() - 4;
    EXPECT_EQ(Z_OK, ::compress(blob.data() + 4, &produced, reinterpret_cast<const Bytef*>(text.data()),
                               text.size()));
    blob.resize(4 + produced);
    // The word counts the text before compression, not the stream: 528 characters are stored as
    // 0x10 0x02 0x00 0x00.
    for (int i = 0; i < 4; ++i)
        blob[i] = static_cast<std::uint8_t>(text.size() >> (8 * i));
    return blob;
}

Json::Value parse(const std::string& text) {
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    // The reader is given both ends of the text, so it does not depend on a terminator. A parse
    // error is recorded and the test goes on.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
    return root;
}

std::string write(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    return Json::writeString(builder, value);
}

class PluginStateTest : public PluginInstanceTest {
protected:
    // Follows the host's order: ask for the size, then offer a buffer of exactly that size. A size
    // of 4 would be a length word with no stream behind it. ASSERT macros need a void function, so
    // failures here are recorded without ending the test.
    std::vector<std::uint8_t> save() {
        const std::int32_t size = plugin().stateSize();
        EXPECT_GT(size, 4);
        std::vector<std::uint8_t> blob(static_cast<std::size_t>(size));
        EXPECT_TRUE(plugin().saveState(size, blob.data()));
        return blob;
    }

    // Version 1 takes the ordinary path; passing 0 leads to the transform's legacy reader.
    bool restore(const std::vector<std::uint8_t>& blob, std::int32_t version = 1) {
        return plugin().restoreState(static_cast<std::int32_t>(blob.size()), blob.data(), version);
    }

    // Selector 31 as the host calls it.
    std::int32_t selector31(StateRecord& record) {
        // The returned code only says that the call was handled. Whether the operation itself
        // worked comes back in record.failed, so the tests check both.
        return HostCallbackDispatcher::dispatch(1079, 31, 1, &plugin(), &record);
    }

    std::size_t countOf(const std::vector<std::string>& calls, const std::string& name) {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), name));
    }
};

} // namespace

TEST_F(PluginStateTest, BlobIsTheTextLengthThenZlibOfTheTypedJsonDictionary) {
    create();
    const std::vector<std::uint8_t> blob = save();
    const std::string text = inflateText(blob);
    ASSERT_FALSE(text.empty());
    EXPECT_NE('\0', text.back()) << "the stored text carries no terminator";

    const Json::Value root = parse(text);
    // jsoncpp returns member names sorted, so the list is alphabetical. Comparing the whole list
    // also shows that no session identity and no default mark is written in this setup.
    EXPECT_EQ((std::vector<std::string>{"Context State", "DSP State", "Major Version", "Minor Version"}),
              root.getMemberNames());
    for (const char* key : {"Major Version", "Minor Version"}) {
        EXPECT_EQ("UInt", root[key]["Type"].asString()) << key;
        EXPECT_EQ(1u, root[key]["Value"].asUInt()) << key;
    }
    EXPECT_EQ("Dictionary", root["Context State"]["Type"].asString());
    EXPECT_EQ("Dictionary", root["DSP State"]["Type"].asString());
    const Json::Value& elements = root["DSP State"]["Value"]["DSP Elements"];
    EXPECT_EQ("Dictionary", elements["Type"].asString());
    EXPECT_TRUE(elements["Value"].isMember("Main")) << text;
}

TEST_F(PluginStateTest, SessionHistoryScopeAddsTheSessionIdentity) {
    // Set before create(), so that the instance comes up with this scope.
    Knobs::historyScope = 2;
    create();
    const Json::Value root = parse(inflateText(save()));
    ASSERT_TRUE(root.isMember("Session UUID"));
    EXPECT_EQ("String", root["Session UUID"]["Type"].asString());
    const std::string uuid = root["Session UUID"]["Value"].asString();
    // The text form of a UUID is 32 hex digits and four hyphens.
    EXPECT_EQ(36u, uuid.size());
    EXPECT_EQ(plugin().sessionIdentity().toString().toStdString(), uuid);
    EXPECT_FALSE(root.isMember("PT Default State")) << "only under host kind 2";
}

TEST_F(PluginStateTest, SizeQueryThenCopyOfExactlyThatSize) {
    create();
    StateRecord query{};
    // Operation 0 asks for the size, 2 copies the state out and 3, used further down, restores it.
    query.operation = 0;
    ASSERT_EQ(HostCallbackOk, selector31(query));
    ASSERT_GT(query.size, 4);

    // One byte too few and one too many are both refused. The buffer is one byte larger than the
    // state, so a wrongly accepted longer offer would still fit, and the 0xEE fill would show the
    // write.
    for (std::int32_t offered : {query.size - 1, query.size + 1}) {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(query.size) + 1, 0xEE);
        StateRecord copy{};
        copy.operation = 2;
        copy.size = offered;
        copy.bytes = buffer.data();
        EXPECT_EQ(HostCallbackOk, selector31(copy)) << offered;
        EXPECT_EQ(1, copy.failed) << offered;
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xEE; }))
            << "a failed copy leaves the buffer untouched: " << offered;
    }

    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(query.size));
    StateRecord copy{};
    copy.operation = 2;
    copy.size = query.size;
    copy.bytes = buffer.data();
    EXPECT_EQ(HostCallbackOk, selector31(copy));
    EXPECT_EQ(0, copy.failed);
    EXPECT_EQ(static_cast<std::uint32_t>(inflateText(buffer).size()), inflatedLength(buffer));
    // The log has not been cleared since creation, so a count of one also shows that the size
    // query did not announce a save of this size.
    EXPECT_EQ(1u, countOf(transform().calls, "beforeSaveState " + std::to_string(query.size)));
}

TEST_F(PluginStateTest, RestoreBringsBackWhatWasSavedAndComparesWithinTolerance) {
    create();
    hostSet("Gain", 3.5f);
    hostSet("Enabled", 0.0f);
    hostSet("Monitor State", 4.0f);
    const std::vector<std::uint8_t> blob = save();

    // All three values move away from the saved ones, so the checks after the restore can pass
    // only if it wrote each of them.
    hostSet("Gain", -10.0f);
    hostSet("Enabled", 1.0f);
    hostSet("Monitor State", 1.0f);
    transform().calls.clear();
    ASSERT_TRUE(restore(blob));
    EXPECT_FLOAT_EQ(3.5f, gain());
    EXPECT_FALSE(enabled());
    EXPECT_EQ(4u, monitorState());
    // Three parameters change, yet the transform hears of it once, and the context gets its state
    // once.
    EXPECT_EQ(1u, countOf(transform().calls, "afterStateChange"));
    EXPECT_EQ(1u, countOf(context().calls, "setState"));

    bool equal = false;
    // There are two answers: the return value says whether the blob could be read, and the last
    // argument says whether the state matches within the tolerance.
    EXPECT_TRUE(plugin().compareState(static_cast<std::int32_t>(blob.size()), blob.data(), 0.0f, equal));
    EXPECT_TRUE(equal);
    // Gain is now 0.25 away from the saved 3.5, which lies inside a tolerance of 0.5 and outside
    // one of 0.1.
    hostSet("Gain", 3.75f);
    EXPECT_TRUE(plugin().compareState(static_cast<std::int32_t>(blob.size()), blob.data(), 0.5f, equal));
    EXPECT_TRUE(equal);
    EXPECT_TRUE(plugin().compareState(static_cast<std::int32_t>(blob.size()), blob.data(), 0.1f, equal));
    EXPECT_FALSE(equal);
    EXPECT_FLOAT_EQ(3.75f, gain()) << "comparing changes nothing";
}

TEST_F(PluginStateTest, DefaultStateHoldsTheDefaultsAndFitsTheHistorySize) {
    create();
    // The gain is moved off its default first, so restoring the blob to 0 shows that it holds the
    // defaults and not the current values.
    hostSet("Gain", 7.0f);
    const std::uint32_t size = plugin().historyDefaultStateSize();
    std::vector<std::uint8_t> blob(size);
    ASSERT_TRUE(plugin().saveStateVariant(static_cast<std::int32_t>(size), blob.data()));
    const Json::Value root = parse(inflateText(blob));
    EXPECT_FALSE(root.isMember("PT Default State"));
    ASSERT_TRUE(restore(blob));
    EXPECT_FLOAT_EQ(0.0f, gain());
    EXPECT_TRUE(enabled());
}

TEST_F(PluginStateTest, BadBlobsRestoreNothingAndReportFailure) {
    create();
    hostSet("Gain", 2.0f);
    const std::vector<std::uint8_t> good = save();
    const std::string text = inflateText(good);

    std::vector<std::uint8_t> longer = good;
    // The length is now off by one. Should the low byte be 255 it wraps to 0, which is still a
    // wrong length.
    longer[0] = static_cast<std::uint8_t>(longer[0] + 1);
    std::vector<std::uint8_t> huge = good;
    // A top byte of 0x7F claims a text of at least 0x7F000000 bytes, close to 2 GiB, for a small
    // stream.
    huge[3] = 0x7F;
    std::vector<std::uint8_t> damaged = good;
    // XOR with a value other than zero is sure to change the byte. Where the stream still decodes,
    // zlib's closing checksum is there to catch the difference.
    damaged[good.size() / 2] ^= 0x55;
    // Five bytes take away the four-byte checksum at the end of the zlib stream and one byte
    // before it.
    std::vector<std::uint8_t> cut(good.begin(), good.end() - 5);
    // Valid, and a few kilobytes compressed, but longer than any state.
    const std::vector<std::uint8_t> oversized = blobOf(text + std::string(4u * 1024u * 1024u, ' '));

    // The flag forces a null pointer, since data() of an empty vector may or may not be null.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> blob;
        bool nullBytes;
    };
    // The first three blobs are too short to hold a stream at all. In the last, the added spaces
    // are valid JSON whitespace and the length word is right, so only the size can be the reason
    // to refuse it.
    const Case cases[] = {
        {"null bytes, size 0", {}, true},
        {"three bytes", {1, 0, 0}, false},
        {"length word only", {0, 0, 0, 0}, false},
        {"length larger than the text", longer, false},
        {"length beyond what zlib could expand", huge, false},
        {"damaged stream", damaged, false},
        {"cut stream", cut, false},
        {"text past the size cap", oversized, false},
    };
    // The blobs were made with a gain of 2, so a restore that failed halfway would show here as a
    // changed value.
    hostSet("Gain", -4.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transform().calls.clear();
        context().calls.clear();
        StateRecord record{};
        record.operation = 3;
        record.size = static_cast<std::int32_t>(c.blob.size());
        record.bytes = c.nullBytes ? nullptr : const_cast<std::uint8_t*>(c.blob.data());
        record.version = 1;
        EXPECT_EQ(HostCallbackOk, selector31(record));
        EXPECT_EQ(1, record.failed);
        EXPECT_FLOAT_EQ(-4.0f, gain());
        EXPECT_TRUE(transform().calls.empty());
        EXPECT_TRUE(context().calls.empty());

        // Comparing must refuse the same blobs; only the return value counts here, not what is
        // left in equal.
        bool equal = true;
        EXPECT_FALSE(plugin().compareState(record.size, record.bytes, 0.0f, equal));
    }
}

TEST_F(PluginStateTest, OlderVersionGoesToTheTransformsLegacyReader) {
    create();
    const std::vector<std::uint8_t> blob = save();
    // With version 0 the result is whatever the transform's reader answers, here false until
    // legacyAnswer is set.
    EXPECT_FALSE(restore(blob, 0)) << "the transform's answer";
    EXPECT_EQ(1u, countOf(transform().calls, "restoreLegacyState 0"));
    // The legacy reader gets the inflated text without the length word, so unpacking comes before
    // the choice by version.
    EXPECT_EQ(inflateText(blob), std::string(transform().legacyBytes.begin(), transform().legacyBytes.end()));
    transform().legacyAnswer = true;
    EXPECT_TRUE(restore(blob, 0));
}

TEST_F(PluginStateTest, VersionKeysDecideWhatIsRestored) {
    create();
    hostSet("Gain", 5.0f);
    // The saved state holds a gain of 5 while the live one goes to 1, so each check below can tell
    // an applied state from an ignored one.
    Json::Value root = parse(inflateText(save()));
    hostSet("Gain", 1.0f);

    // A later major version: nothing, and success.
    Json::Value later = root;
    // One above the saved major version of 1.
    later["Major Version"]["Value"] = 2;
    EXPECT_TRUE(restore(blobOf(write(later))));
    EXPECT_FLOAT_EQ(1.0f, gain());
    EXPECT_TRUE(context().calls.empty());

    // No version keys: the whole dictionary is the DSP state.
    const Json::Value legacy = root["DSP State"]["Value"];
    EXPECT_TRUE(restore(blobOf(write(legacy))));
    EXPECT_FLOAT_EQ(5.0f, gain());

    // Text that does not parse: an empty dictionary, nothing changes.
    hostSet("Gain", 1.0f);
    // A sound blob around bad JSON counts as success, unlike a bad zlib stream, which is a
    // failure.
    EXPECT_TRUE(restore(blobOf("{ not json")));
    EXPECT_FLOAT_EQ(1.0f, gain());

    // A text stored with a final NUL that the length counts still reads.
    std::string withNul = write(root);
    // blobOf counts the added NUL, so the length word and the stream still agree.
    withNul.push_back('\0');
    EXPECT_TRUE(restore(blobOf(withNul)));
    EXPECT_FLOAT_EQ(5.0f, gain());
}

// A state may name one element many times over; only the last of its
// records is applied, so such a state costs one element's restore.
TEST_F(PluginStateTest, ManyRecordsOfOneElementAreAppliedOnce) {
    create();
    Json::Value root = parse(inflateText(save()));
    Json::Value& elements = root["DSP State"]["Value"]["DSP Elements"]["Value"];
    ASSERT_TRUE(elements.isMember("Main")) << write(root);
    const Json::Value original = elements["Main"];
    constexpr int kRecords = 5000;
    for (int i = 0; i < kRecords; ++i) {
        Json::Value copy = original;
        copy["Value"]["Param Version"]["Value"] = 99;
        // The gains run from -1 to -50 and start over; the last record has i = 4999, and 4999 % 50
        // = 49 gives -50.
        copy["Value"]["Gain"]["Value"] = -1.0 - i % 50;
        char key[16];
        // The zero padding makes the sorted key order the same as the number order. In byte order
        // 'k' also comes after 'M', so k04999 is the last record, behind Main itself.
        std::snprintf(key, sizeof key, "k%05d", i);
        elements[key] = copy;
    }
    const std::vector<std::uint8_t> blob = blobOf(write(root));
    hostSet("Gain", 1.0f);
    element().upgrades = 0;
    ASSERT_TRUE(restore(blob));
    // The state now holds 5001 records of this element, and the counter shows that the work was
    // done for one of them.
    EXPECT_EQ(element().upgrades, 1);
    EXPECT_FLOAT_EQ(gain(), -1.0f - (kRecords - 1) % 50) << "the last record wins";

    bool equal = false;
    // The gain is now -50, which differs from Main's own record, so the comparison must pick the
    // same last record as the restore did.
    EXPECT_TRUE(plugin().compareState(static_cast<std::int32_t>(blob.size()), blob.data(), 0.0f, equal));
    EXPECT_TRUE(equal) << "compared against the record that was applied";
}

TEST_F(PluginStateTest, DefaultStateMarkChoosesTheContextsDefaultRestore) {
    create();
    Json::Value root = parse(inflateText(save()));
    // operator[] creates the missing member, and the mark takes the same Type and Value form as
    // the other entries.
    root["PT Default State"]["Type"] = "Bool";
    root["PT Default State"]["Value"] = true;
    ASSERT_TRUE(restore(blobOf(write(root))));
    EXPECT_EQ((std::vector<std::string>{"setDefaultState"}), context().calls);

    context().calls.clear();
    // A mark that is present but false counts as no mark: the context gets the ordinary setState.
    root["PT Default State"]["Value"] = false;
    ASSERT_TRUE(restore(blobOf(write(root))));
    EXPECT_EQ((std::vector<std::string>{"setState"}), context().calls);
}

TEST_F(PluginStateTest, AnotherSessionIdentityMovesTheHistoryOnce) {
    Knobs::historyScope = 2;
    create();
    int changes = 0;
    Trackable observer;
    plugin().sessionChanged().connect([&] { ++changes; }, observer.trackableInternals());
    const std::vector<std::uint8_t> own = save();
    // A blob with the instance's own identity must not raise the signal.
    ASSERT_TRUE(restore(own));
    EXPECT_EQ(0, changes);

    Json::Value root = parse(inflateText(own));
    const std::string other = "0123ABCD-4567-89AB-CDEF-0123456789AB";
    root["Session UUID"]["Value"] = other;
    // Taken before the restore, since the history path follows the session identity.
    const String oldPath = plugin().historyFilePath();
    ASSERT_TRUE(restore(blobOf(write(root))));
    EXPECT_EQ(1, changes);
    EXPECT_EQ(String(other), plugin().sessionIdentity().toString());
    EXPECT_NE(oldPath, plugin().historyFilePath());
    // The identity already matches on the second restore, so the count stays at 1.
    ASSERT_TRUE(restore(blobOf(write(root))));
    EXPECT_EQ(1, changes);
}

// Random and mutated blobs and state texts, seeded: restore never crashes,
// and a failed restore changes nothing at all.
TEST_F(PluginStateTest, SeededFuzzOfRestore) {
    create();
    hostSet("Gain", 6.0f);
    hostSet("Monitor State", 2.0f);
    const std::vector<std::uint8_t> good = save();
    const std::string goodText = inflateText(good);
    // The standard fixes the output of this generator for a given seed, so a failing round can be
    // repeated. Plain remainders are used because the results of the library's distributions may
    // differ between implementations.
    std::mt19937 random(918273);

    for (int round = 0; round < 600; ++round) {
        std::vector<std::uint8_t> blob;
        switch (round % 4) {
        case 0:
            // Lengths run from 0 to 47, which includes blobs too short for a length word.
            blob.resize(random() % 48);
            for (auto& b : blob)
                b = static_cast<std::uint8_t>(random());
            break;
        case 1:
            blob = good;
            // The mask lies between 1 and 255, so the chosen byte is sure to change.
            blob[random() % blob.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
            break;
        case 2:
            blob = good;
            // The new length runs from 0 to seven bytes past the good blob: a shorter one cuts the
            // stream, a longer one appends copies of one random byte.
            blob.resize(random() % (good.size() + 8), static_cast<std::uint8_t>(random()));
            break;
        default: {
            // A well-formed blob around a damaged text.
            std::string text = goodText;
            // One to four characters are replaced by printable ASCII, codes 32 to 126. The blob
            // itself stays sound, so the damage reaches the JSON reader and the code behind it.
            for (int k = 1 + random() % 4; k > 0; --k)
                text[random() % text.size()] = static_cast<char>(32 + random() % 95);
            blob = blobOf(text);
            break;
        }
        }
        // Reset in each round, since an earlier one may have restored something. Both values
        // differ from the saved 6 and 2, so a failed restore that wrote anything would show.
        hostSet("Gain", -20.0f);
        hostSet("Monitor State", 1.0f);
        transform().calls.clear();
        const bool restored = restore(blob);
        // Either result is allowed, since some damage still leaves a readable state. A failure
        // must leave no trace; a success must notify once and keep the values in range, even when
        // the damaged text holds a number outside it.
        if (!restored) {
            ASSERT_FLOAT_EQ(-20.0f, gain()) << round;
            ASSERT_EQ(1u, monitorState()) << round;
            ASSERT_TRUE(transform().calls.empty()) << round;
        } else {
            ASSERT_EQ(1u, countOf(transform().calls, "afterStateChange")) << round;
            ASSERT_GE(gain(), -60.0f) << round;
            ASSERT_LE(gain(), 12.0f) << round;
            ASSERT_LE(monitorState(), 5u) << round;
        }
    }
}
