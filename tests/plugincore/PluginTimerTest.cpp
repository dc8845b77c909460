/*
 * Checks what a plugin instance does on a timer tick, how it answers the host's selectors, and how
 * stored settings decide its language, paths, data folder and analytics. Tests write to the
 * ConfigFile store that the instance reads, or set Knobs, and then call the instance directly or
 * through the host dispatcher. What it did shows in counters and call logs, on stderr, in folder
 * modes, or in the requests that reach a local HTTP server.
 */
#include "PluginStateFixture.h"
#include "support/FileText.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedUmask.h"
#include "support/UnprivilegedUser.h"

#include "analytics/AnalyticsManager.h"
#include "analytics/AnalyticsSetup.h"
#include "kvbase/util/ConfigFile.h"
#include "plugincore/HostCallbackDispatcher.h"

#include <filesystem>
#include <iostream>

using namespace PluginStateTesting;

namespace {

// The settings store of the instance under test. Its last two parts come back as folder names in
// the default install path and in the data folder.
const String kPluginStore("SOFTWARE/Fake Maker/FakeCode");

class PluginTimerTest : public PluginInstanceTest {
protected:
    // The record is untyped because each selector expects a record type of its own; the caller
    // must pair them correctly.
    std::int32_t select(std::uint32_t selector, std::int32_t context, void* record) {
        return HostCallbackDispatcher::dispatch(1079, selector, context, &plugin(), record);
    }
};

} // namespace

TEST_F(PluginTimerTest, TickDoesNothingUntilTheInstanceIsActive) {
    create();
    // Compared with a count taken beforehand, since creation may already have idled the set.
    const int idles = transform().set->idleCount;
    plugin().timerTick();
    EXPECT_EQ(idles, transform().set->idleCount);
    EXPECT_TRUE(context().calls.empty());
    EXPECT_TRUE(transform().calls.empty());
}

TEST_F(PluginTimerTest, TickIdlesTheSetThenTheTransformThenTheContext) {
    create();
    plugin().activate();
    // The first tick takes over what creation left for it.
    plugin().timerTick();
    // Emptied only after the first tick, so that leftovers of creation do not mix with the steady
    // behaviour checked below.
    transform().calls.clear();
    context().calls.clear();
    const int idles = transform().set->idleCount;
    const int updates = transform().set->updateCount;
    // Two ticks tell work done on each tick from work done once. Comparing the whole logs also
    // shows that nothing else was called.
    plugin().timerTick();
    plugin().timerTick();
    EXPECT_EQ(idles + 2, transform().set->idleCount);
    EXPECT_EQ((std::vector<std::string>{"onIdle", "onIdle"}), transform().calls);
    EXPECT_EQ((std::vector<std::string>{"idle", "idle"}), context().calls);
    EXPECT_EQ(updates, transform().set->updateCount) << "no controller update without a change";

    // A processing-side request for a controller refresh is deferred to the tick.
    plugin().RequestControllerRefresh();
    // The request alone leaves the count as it was; the next tick does the update.
    EXPECT_EQ(updates, transform().set->updateCount);
    plugin().timerTick();
    EXPECT_EQ(updates + 1, transform().set->updateCount);
}

TEST_F(PluginTimerTest, LanguageCodeIsTheStoredKnownCodeOrEnglish) {
    create();
    Util::ConfigFile store(kPluginStore);
    const struct {
        const char* stored;
        const char* expected;
    } cases[] = {{nullptr, "en"}, {"de", "de"}, {"JA", "JA"}, {"xx", "en"}, {"", "en"}};
    // The instance exists before the loop and its answer follows each change, so the code is
    // looked up at the call. Case does not matter for recognising a code, and it comes back as
    // stored: JA stays JA. An unknown, empty or absent one gives en.
    for (const auto& c : cases) {
        // A null entry removes the value, which is a different case from storing an empty text.
        if (c.stored)
            store.setString(String("Lang"), String(c.stored));
        else
            store.deleteValue(String("Lang"));
        EXPECT_EQ(String(c.expected), plugin().languageCode()) << (c.stored ? c.stored : "(none)");
    }
}

TEST_F(PluginTimerTest, HelpFilePathFollowsTheDefinitionTheLanguageAndTheInstallFolder) {
    // The %LANGUAGE part is replaced by the language code, here de.
    Knobs::helpFile = String("HTML Help/%LANGUAGE/Default.htm");
    create();
    Util::ConfigFile store(kPluginStore);
    store.setString(String("Lang"), String("de"));
    // No InstallPath is stored yet, so the folder is built from /opt and the names in the store's
    // key.
    EXPECT_EQ(String("/opt/Fake Maker/FakeCode/HTML Help/de/Default.htm"), plugin().helpFilePath());

    store.setString(String("InstallPath"), String("/srv/kv"));
    EXPECT_EQ(String("/srv/kv/HTML Help/de/Default.htm"), plugin().helpFilePath());
    // With or without a slash at the end of the stored folder, the joined path has exactly one.
    store.setString(String("InstallPath"), String("/srv/kv/"));
    EXPECT_EQ(String("/srv/kv/HTML Help/de/Default.htm"), plugin().helpFilePath());

    // A full path given by the definition wins over the one joined from folder, file and language.
    Knobs::helpFilePath = String("/usr/share/doc/help.htm");
    EXPECT_EQ(String("/usr/share/doc/help.htm"), plugin().helpFilePath());
    Knobs::helpFilePath = String();
    // With neither a path nor a file name the answer is empty, not the bare install folder.
    Knobs::helpFile = String("");
    EXPECT_TRUE(plugin().helpFilePath().isEmpty());
}

// Made the user's alone whatever the umask, and so made again when an
// earlier run left its own folders open to others; the data home above them
// is the user's to set.
TEST_F(PluginTimerTest, DataFolderIsMadeInTheUsersDataHomeForTheUserAlone) {
    create();
    const std::filesystem::path data = m_home.root() / "data";
    const std::filesystem::path expected = data / "Fake Maker" / "FakeCode";
    using TestSupport::modeOf;
    for (const mode_t mask : TestSupport::kUsualUmasks) {
        SCOPED_TRACE(mask);
        // The folders must be gone before each round, because a umask acts only on folders being
        // made.
        std::filesystem::remove_all(data);
        const TestSupport::ScopedUmask umask(mask);
        // The returned path ends in a slash; the directory checks below use the path without it.
        EXPECT_EQ(String(expected.string() + "/"), plugin().dataFolder());
        EXPECT_TRUE(std::filesystem::is_directory(expected));
        for (const std::filesystem::path& made : {data, expected.parent_path(), expected})
            EXPECT_EQ(modeOf(made), 0700u) << made;
    }
    ::chmod(data.c_str(), 0755);
    ::chmod(expected.parent_path().c_str(), 0777);
    ::chmod(expected.c_str(), 0755);
    // The data home now has mode 0755, the maker's folder 0777 and the instance's own folder 0755.
    // Only the one that others could write is reported, yet both folders below the data home go
    // back to 0700.
    testing::internal::CaptureStderr();
    plugin().dataFolder();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data folder " + expected.parent_path().string() +
                  " (mode 0777) could be written by other users; it is now this user's alone.\n");
    // The data home keeps the 0755 it was given: the user's own choice of mode is left alone.
    EXPECT_EQ(modeOf(data), 0755u);
    EXPECT_EQ(modeOf(expected.parent_path()), 0700u);
    EXPECT_EQ(modeOf(expected), 0700u);
}

// The data folder is judged as the settings folder is: where another user
// could change what it holds (its data home open to all, the folder become
// another user's), it is not used, and stderr says why once; the string
// cache and the undo history then stay in memory.
TEST_F(PluginTimerTest, ADataFolderOthersCouldChangeIsNotUsed) {
    create();
    const std::filesystem::path data = m_home.root() / "data";
    const std::filesystem::path own = data / "Fake Maker" / "FakeCode";
    const struct {
        const char* label;
        mode_t mode; // of the data home; 0: the folder is given to another user
        const char* why;
    } cases[] = {
        {"the data home open to all", 0777,
         ": the others-write bit of its mode 0777 lets every user write it"},
        {"the folder become another user's", 0, ": it is owned by"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Makes the folder, or finds it usable again after the previous round, so that the refusal
        // below comes from this round's change.
        ASSERT_FALSE(plugin().dataFolder().isNull());
        // A mode opens the data home; a mode of 0 means that the instance's own folder changes
        // owner instead.
        const std::filesystem::path spoiled = c.mode ? data : own;
        if (c.mode) {
            ::chmod(spoiled.c_str(), c.mode);
        } else if (::geteuid() != 0 ||
                   ::chown(spoiled.c_str(), TestSupport::kUnprivilegedUser, uid_t(-1)) != 0) {
            // Printed by hand because GTEST_SKIP would leave the whole test. Nothing has been
            // changed when this is reached, so passing over the reset at the end of the loop is
            // harmless.
            std::cout << "[  SKIPPED ] " << c.label << ": needs root, to give a folder to another user\n";
            continue;
        }
        testing::internal::CaptureStderr();
        EXPECT_TRUE(plugin().dataFolder().isNull());
        // Without a data folder there is no place for a history file, so its path is empty.
        EXPECT_TRUE(plugin().historyFilePath().isEmpty());
        const std::string said = testing::internal::GetCapturedStderr();
        // rfind with position 0 matches only at the start of the text, so this is a prefix test.
        // The rest of the message is left open, such as which user owns the folder.
        EXPECT_EQ(said.rfind("Data folder \"" + own.string() +
                                 "\" is not used, since other users could change what it holds (" +
                                 spoiled.string() + c.why,
                             0),
                  0u)
            << said;
        // Both calls above met the unusable folder, but only the first may report it.
        EXPECT_EQ(TestSupport::occurrences(said, "Data folder"), 1) << "said once";
        ::chmod(data.c_str(), 0700);
        ::chown(own.c_str(), ::geteuid(), uid_t(-1));
    }
}

TEST_F(PluginTimerTest, VersionTextJoinsVersionBuildAndFormat) {
    create();
    // The argument only chooses what stands between the version and the rest: a dot or a line
    // break.
    EXPECT_EQ(String("v1.2.77.WIN64.?"), plugin().versionText(false));
    EXPECT_EQ(String("v1.2.77\nWIN64.?"), plugin().versionText(true));
}

TEST_F(PluginTimerTest, CustomDataCodes) {
    create();
    const std::uint8_t bytes[] = {'h', 'i'};
    // The first two codes are answered without asking the transform; the second gives NoEditor
    // although the transform would accept it. For any other code here the transform's answer
    // decides between Ok and OutOfRange.
    const struct {
        std::uint32_t code;
        bool transformAccepts;
        std::int32_t expected;
        bool reachesTransform;
    } cases[] = {
        {0x8070A002u, false, HostCallbackOk, false},
        {0x695034ADu, true, HostCallbackNoEditor, false},
        {0x12345678u, false, HostCallbackOutOfRange, true},
        {0x12345678u, true, HostCallbackOk, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        transform().calls.clear();
        transform().customAnswer = c.transformAccepts;
        // The record holds a signed code, so 0x8070A002 is stored as a negative number with the
        // same bits.
        CustomDataRecord record{static_cast<std::int32_t>(c.code), 2, bytes};
        EXPECT_EQ(c.expected, select(40, 1, &record));
        // The logged numbers match the context and the byte count passed in. The row's flag is
        // compared with whether that entry is the whole log, so the codes handled earlier must
        // leave it empty.
        EXPECT_EQ(c.reachesTransform, transform().calls == std::vector<std::string>{"customData 1 2"});
    }
}

namespace {
// Global because the hook is a plain function pointer and cannot capture a test's variables. The
// test must clear it before use.
std::vector<std::pair<void*, std::int32_t>> g_settled;
void settleHook(void* userData, void* element, std::int32_t phase) {
    g_settled.emplace_back(element, phase);
}
} // namespace

// The record holds 255 bytes of name and a NUL: a longer key is cut there,
// and a character that would straddle the cut is left out whole.
TEST_F(PluginTimerTest, AnElementNameIsCutOnACharacterBoundary) {
    // In the first row 254 letters and a two-byte character make 256 bytes. A cut at 255 would
    // leave half of the character, so the name ends at 254. In the fourth row the character ends
    // exactly at 255 and stays, and only the b is lost.
    const struct {
        std::string key;
        std::string expected;
    } cases[] = {
        {std::string(254, 'a') + "\xC3\xA9", std::string(254, 'a')},         // 2-byte character at 254
        {std::string(253, 'a') + "\xE2\x82\xAC", std::string(253, 'a')},     // 3-byte character at 253
        {std::string(252, 'a') + "\xF0\x9F\x8E\xB5", std::string(252, 'a')}, // 4-byte character at 252
        {std::string(253, 'a') + "\xC3\xA9" + "b", std::string(253, 'a') + "\xC3\xA9"},
        {std::string(300, 'a'), std::string(255, 'a')},
    };
    for (const auto& c : cases) {
        // The key must be in place before create(), so each row gets an instance of its own.
        Knobs::elementKey = String(c.key);
        create();
        InfoQueryRecord record{};
        // Filled with a byte other than zero, so that a terminator the query did not write would
        // be missed.
        std::memset(record.elementName, 0x7F, sizeof record.elementName);
        record.query = 1;
        record.count = 1;
        record.index = 0;
        ASSERT_EQ(HostCallbackOk, select(37, 1, &record));
        EXPECT_EQ(std::string(record.elementName), c.expected) << c.key.size();
        // Where the name is shorter than 255 bytes this lies behind its terminator, so the query
        // must write the last byte there too.
        EXPECT_EQ(record.elementName[255], '\0');
    }
}

TEST_F(PluginTimerTest, InformationQueriesNameTheElementsAndInstallTheSettleHook) {
    create();
    InfoQueryRecord record{};
    record.query = 0;
    ASSERT_EQ(HostCallbackOk, select(37, 1, &record));
    EXPECT_EQ(1, record.count);

    // The same record is used again on purpose: its count still holds the 1 from the first query,
    // and the name query checks that number.
    record.query = 1;
    record.index = 0;
    ASSERT_EQ(HostCallbackOk, select(37, 1, &record));
    EXPECT_STREQ("Main", record.elementName);
    // Converted to the base class before void, since a base part may lie at another address than
    // the whole object.
    EXPECT_EQ(static_cast<void*>(static_cast<DSP::Element*>(&element())), record.elementAddress);

    // The instance has one element, so a count of 2 is wrong, and so are the indices 1 and -1,
    // just past either end. A refused query must leave the address null.
    for (auto [count, index] : {std::pair{2, 0}, std::pair{1, 1}, std::pair{1, -1}}) {
        InfoQueryRecord bad{};
        bad.query = 1;
        bad.count = count;
        bad.index = index;
        EXPECT_EQ(HostCallbackOutOfRange, select(37, 1, &bad)) << count << " " << index;
        EXPECT_EQ(nullptr, bad.elementAddress);
    }

    // Emptied before the hook is installed, so an entry can only come from this instance's
    // onSettle.
    g_settled.clear();
    InfoQueryRecord hook{};
    hook.query = 2;
    hook.settleHook = &settleHook;
    ASSERT_EQ(HostCallbackOk, select(37, 1, &hook));
    plugin().onSettle();
    EXPECT_FALSE(g_settled.empty());

    // Queries 3 to 5 are accepted with nothing else filled in; 6 is the first number past the
    // known ones.
    for (std::int32_t query : {3, 4, 5}) {
        InfoQueryRecord drawing{};
        drawing.query = query;
        EXPECT_EQ(HostCallbackOk, select(37, 1, &drawing)) << query;
    }
    InfoQueryRecord unknown{};
    unknown.query = 6;
    EXPECT_EQ(HostCallbackOutOfRange, select(37, 1, &unknown));
}

TEST_F(PluginTimerTest, PresetsAreNoneAndHostRequestsGoToTheWrapper) {
    create();
    // Starts at -1, so the 0 checked below must have been written by the call.
    Int32Record count{-1};
    EXPECT_EQ(HostCallbackOk, select(34, 1, &count));
    EXPECT_EQ(0, count.value);
    Int32Record dummy{};
    EXPECT_EQ(HostCallbackOutOfRange, select(35, 1, &dummy));
    EXPECT_EQ(HostCallbackOutOfRange, select(36, 1, &dummy));

    // Creation may already have called the wrapper, so the log is emptied before counting.
    wrapperCalls.clear();
    EXPECT_EQ(0, plugin().requestHost());
    EXPECT_EQ(0, plugin().requestHostFlag(true, 7));
    EXPECT_EQ(0, plugin().requestHostFlag(false, 7));
    ASSERT_EQ(1u, callsOf(WrapperHostRequest).size());
    const std::vector<WrapperCall> flags = callsOf(WrapperHostFlag);
    ASSERT_EQ(2u, flags.size());
    // The flag travels in the context field, true as 1 and false as 0, in the order of the calls.
    EXPECT_EQ(1, flags[0].context);
    EXPECT_EQ(0, flags[1].context);
}

// The analytics dispatcher has tests of its own; here only which store the
// instance reads and whether it switches analytics on.
class PluginAnalyticsTest : public PluginTimerTest {
protected:
    void SetUp() override {
        PluginTimerTest::SetUp();
        // Proxy variables from the environment could send the requests elsewhere than to the local
        // server.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            ::unsetenv(name);
        Knobs::analyticsAllowed = true;
        Knobs::trackingId = String("QX-1");
    }

    // Writes the on switch and the endpoint into one store. The tests call it before create(), so
    // that the instance finds both when it comes up.
    void prepare(const String& keyPath, bool on) {
        Util::ConfigFile store(keyPath);
        store.setBool(String(Analytics::enableAnalyticsValue), on);
        store.setString(String(Analytics::collectionEndpointValue), String(server.url("/collect")));
    }

    // As a member it is still there during TearDown, so requests made at that point can be counted
    // too.
    TestSupport::LoopbackHttpServer server;
};

TEST_F(PluginAnalyticsTest, OffUnlessTheUserSwitchedItOn) {
    prepare(kPluginStore, false);
    create();
    ASSERT_TRUE(plugin().analytics());
    EXPECT_FALSE(plugin().analytics()->isEnabled());
    plugin().deactivate();
    // Called by hand so that a request sent while closing would be seen below. The framework calls
    // it once more after the test, so it must bear a second call.
    TearDown();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(PluginAnalyticsTest, SwitchedOnTheInstanceReportsToTheEndpoint) {
    prepare(kPluginStore, true);
    create();
    ASSERT_TRUE(plugin().analytics()->isEnabled());
    // The request may arrive some time after create() returns, and front() needs at least one.
    ASSERT_TRUE(server.waitForRequests(1));
    const std::string body = server.requests().front().body;
    EXPECT_NE(std::string::npos, body.find("an=FakeCode")) << body;
    // Dots and hyphens are percent-encoded in the body: 1.2.77 becomes 1%2E2%2E77, and QX-1
    // becomes QX%2D1.
    EXPECT_NE(std::string::npos, body.find("av=1%2E2%2E77")) << body;
    EXPECT_NE(std::string::npos, body.find("tid=QX%2D1")) << body;
}

TEST_F(PluginAnalyticsTest, NotAllowedByTheProductStaysOff) {
    // Overrides what SetUp allowed. The store below says on, so staying off shows that the
    // product's setting wins.
    Knobs::analyticsAllowed = false;
    prepare(kPluginStore, true);
    create();
    EXPECT_FALSE(plugin().analytics()->isEnabled());
    TearDown();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(PluginAnalyticsTest, AnalyticsKeyOfTheDefinitionNamesTheStore) {
    const String analyticsKey("SOFTWARE/Fake Maker/Analytics");
    Knobs::analyticsKey = checked_value<String>(analyticsKey);
    // The two stores disagree, so an instance that is enabled must have read the one named by the
    // definition.
    prepare(kPluginStore, false);
    prepare(analyticsKey, true);
    create();
    EXPECT_TRUE(plugin().analytics()->isEnabled());
    // The client id is also kept in the named store, and the plugin's own store stays without one.
    EXPECT_FALSE(
        Util::ConfigFile(analyticsKey).getString(String(Analytics::clientIdValue), String("")).isEmpty());
    EXPECT_TRUE(
        Util::ConfigFile(kPluginStore).getString(String(Analytics::clientIdValue), String("")).isEmpty());
    ASSERT_TRUE(server.waitForRequests(1));
}
