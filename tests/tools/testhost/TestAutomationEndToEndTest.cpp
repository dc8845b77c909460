// The UI test-automation server as a test tool meets it: the fake
// automation library beside a copy of the plug-in's library, the test host
// with the editor open, and requests over the fake's TCP protocol. Boxes
// are found by their titles and answered with keys; what the plug-in
// reported is read back from the fake's log.

#include "AutomationReadyPort.h"
#include "support/AutomationClient.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/XDisplayRequired.h"
#include "support/XWindows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Gives each test a fresh temporary folder and helpers to start the host there, answer its boxes
// and read back what was logged. Control reaches the fake through environment variables, which the
// child host inherits, so a test places the fake and sets the variables before it calls startHost.
// Evidence comes back three ways: replies to the client, the host's two output files and the
// fake's log. The first test drives a long-running host over the protocol and stops it with a
// signal; the other two use a short pump and look at whether the library was accepted or loaded.
class AutomationEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        KV_SKIP_WITHOUT_X_DISPLAY();
        // mkdtemp writes the unique name over the six X's in place, so the pattern has to be a
        // writable string and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-automation-e2e-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Set only once the folder exists. After a skip or a failed mkdtemp it stays empty, which
        // TearDown relies on.
        m_folder = pattern;
        // copy_file does not create parent folders, so this has to come before the copies.
        std::filesystem::create_directories(m_folder / "plugin");
        std::filesystem::copy_file(KV_PLUGIN_LIBRARY, pluginLibrary());
        // The library loads its core from beside it, and the core its window
        // system and fonts.
        std::filesystem::copy_file(KV_PLUGIN_CORE_LIBRARY,
                                   m_folder / "plugin" / std::filesystem::path(KV_PLUGIN_CORE_LIBRARY).filename());
        std::filesystem::copy_file(KV_DESKTOP_MODULE,
                                   m_folder / "plugin" / std::filesystem::path(KV_DESKTOP_MODULE).filename());
        // Just the path is set here, the file is not created:
        // ALibraryOnlyOnTheSearchPathIsNeverLoaded takes its absence as proof that the fake never
        // ran.
        m_log = m_folder / "automation.log";
        ::setenv("KV_FAKE_AUTOMATION_LOG", m_log.c_str(), 1);
    }
    void TearDown() override {
        // The environment belongs to the whole test process, so a version or a refused port left
        // set would reach the host of the next test. Unsetting a name that was never set does no
        // harm.
        for (const char* name : {"KV_FAKE_AUTOMATION_LOG", "KV_FAKE_AUTOMATION_VERSION",
                                 "KV_FAKE_AUTOMATION_REFUSE", "LD_LIBRARY_PATH"})
            ::unsetenv(name);
        // With an error code remove_all reports a failure instead of throwing, so a leftover file
        // cannot fail a test that passed.
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }

    // Serves both as the target of the copy in SetUp and as the host's argument, so the host loads
    // the copy in the temporary folder, whatever the built file is called.
    std::string pluginLibrary() const { return (m_folder / "plugin" / "libDe6Redariz.so").string(); }
    std::string path(const char* name) const { return (m_folder / name).string(); }

    // The fake, as the plug-in looks for it, in the folder given.
    void placeFake(const std::filesystem::path& folder) {
        // Does nothing for "plugin", which SetUp has made, and creates "search" for the last test.
        std::filesystem::create_directories(folder);
        const std::filesystem::path target = folder / "libKvTestAutomation.so";
        std::filesystem::copy_file(KV_FAKE_AUTOMATION_LIBRARY, target);
        std::filesystem::permissions(target, std::filesystem::perms(0755));
    }

    // The host with the editor open, pumping until it is told to stop.
    std::unique_ptr<ChildProcess> startHost(const char* pumpMs) {
        // The pump time decides how a test ends: "600000" is ten minutes, longer than the two
        // minutes the tests wait, so that host has to be signalled; with "300" it finishes by
        // itself.
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{KV_TESTHOST, "--editor", "--pump-ms", pumpMs, pluginLibrary()},
            path("host.out"), path("host.err"));
    }

    std::vector<std::string> logLines() const { return TestSupport::readFileLines(m_log); }

    // Opens both files anew on each call, so a failure message can show what a host that is still
    // running has written so far.
    std::string hostOutput() const {
        std::ifstream out(path("host.out"));
        std::ifstream err(path("host.err"));
        return std::string((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>()) +
               std::string((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    }

    // Presses Return in the box titled so once it shows, and waits until it
    // has gone.
    ::testing::AssertionResult answerBox(const std::string& title) const {
        const TestSupport::WindowWait box = TestSupport::waitForVisibleWindow(title);
        if (!box)
            return ::testing::AssertionFailure() << box.failure << "\n" << hostOutput();
        // A failed key press is returned at once, since waiting for the box to go would then only
        // hide the real cause behind a time-out.
        if (const auto pressed = TestSupport::pressKeysIn(box.id, "Return"); !pressed)
            return pressed;
        return TestSupport::waitUntilWindowGone(box.id, "the box \"" + title + "\" answered with Return");
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_log;
};

TEST_F(AutomationEndToEnd, ATestToolQueriesAndDrivesTheOpenEditor) {
    placeFake(m_folder / "plugin");
    ::setenv("KV_FAKE_AUTOMATION_REFUSE", "54321,54322", 1);
    // Opened before the host starts; read() afterwards gives the port the server settled on.
    AutomationReadyPort ready;
    ASSERT_TRUE(ready.opened());
    const auto host = startHost("600000");
    const std::string port = ready.read();
    // With 54321 and 54322 refused, the third port is the first that can work. This is fatal on a
    // mismatch because the client below connects to that fixed number.
    ASSERT_EQ(port, "54323") << hostOutput();
    AutomationClient client(54323);
    ASSERT_TRUE(client.connected());

    Json::Value fields;
    fields["widget"] = "HostAppText";
    ASSERT_TRUE(client.send("getWidgetInfo", fields));
    std::optional<Json::Value> reply = client.reply();
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->isMember("error")) << (*reply)["error"].asString();
    const std::vector<std::string> info = AutomationClient::values(*reply);
    // Guards the indexing below. Entry 0 is the hierarchy, 1 and 2 are left unchecked, 3 to 7 are
    // the common fields compared here, and the class's own fields start at 8 with the class name.
    ASSERT_GE(info.size(), 10u);
    EXPECT_EQ(info[0], "hierarchy=HostAppText[MainPluginWindow Frame]");
    EXPECT_THAT(std::vector<std::string>(info.begin() + 3, info.end()),
                ElementsAre("width=400", "height=27", "visible=true", "enabled=true", "focus=false",
                            "classname=class UI::Text *", "text="));

    // The class decides the fields after the common ones; windows between
    // the named ones may be left out of the path.
    struct ClassCase {
        const char* path;
        // Runs the opposite way to the path: the path goes from the outer window inwards, the
        // hierarchy from the widget out to the frame. "Plugin Wrapper|Reset Button" thus comes
        // back with "Reset Button" first and the footer, which the path left out, in between.
        const char* hierarchy;
        std::vector<std::string> classFields;
    };
    const ClassCase classes[] = {
        {"Plugin Wrapper|Reset Button",
         "Reset Button|Plugin Wrapper Footer Background|Plugin Wrapper[MainPluginWindow Frame]",
         {"classname=class UI::PushButton *", "isPressed=false"}},
        {"Bypass Button",
         "Bypass Button|Plugin Wrapper Header Background|Plugin Wrapper[MainPluginWindow Frame]",
         {"classname=class UI::OnOffButton *"}},
        {"Logo",
         "Logo|Plugin Wrapper Footer Background|Plugin Wrapper[MainPluginWindow Frame]",
         {"classname=class UI::Window *"}},
    };
    for (const ClassCase& c : classes) {
        SCOPED_TRACE(c.path);
        fields["widget"] = c.path;
        ASSERT_TRUE(client.send("getWidgetInfo", fields));
        reply = client.reply();
        ASSERT_TRUE(reply);
        const std::vector<std::string> values = AutomationClient::values(*reply);
        ASSERT_GE(values.size(), 8u + c.classFields.size() - 1) << (*reply)["error"].asString();
        EXPECT_EQ(values[0], std::string("hierarchy=") + c.hierarchy);
        for (std::size_t i = 0; i < c.classFields.size(); ++i)
            EXPECT_EQ(values[8 + i], c.classFields[i]);
    }

    fields["widget"] = "NoSuch";
    ASSERT_TRUE(client.send("getWidgetInfo", fields));
    reply = client.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["error"].asString(), "Widget not found");
    EXPECT_THAT(AutomationClient::values(*reply), IsEmpty());

    ASSERT_TRUE(client.send("appAutomationRequest"));
    reply = client.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["error"].asString(), "No ApplicationMainWindow has been registered");

    // A command that would end the host is refused without the setting.
    Json::Value crash;
    crash["command"] = "crash2001";
    ASSERT_TRUE(client.send("executeConsoleCommand", crash));
    reply = client.reply();
    ASSERT_TRUE(reply);
    EXPECT_THAT((*reply)["error"].asString(), HasSubstr("EnableCrashCommands"));

    // An answer here also shows that the refused crash command left the host running.
    ASSERT_TRUE(client.send("getPluginInfo"));
    reply = client.reply();
    ASSERT_TRUE(reply) << "the host ended";
    const std::vector<std::string> plugin = AutomationClient::values(*reply);
    // The count is exact, but just the first six values are compared; the last two are not pinned.
    ASSERT_EQ(plugin.size(), 8u);
    EXPECT_THAT(std::vector<std::string>(plugin.begin(), plugin.begin() + 6),
                ElementsAre("CodeModDate=20130823", "CodeBranch=qx3", "BuildNumber=2340",
                            "FullName=De 6 Redariz", "ShortName=De6Redariz", "VersionNumber=6100"));

    // A console line whose box the tool answers: the reply follows the box.
    Json::Value help;
    help["command"] = "help nosuch";
    ASSERT_TRUE(client.send("executeConsoleCommand", help));
    // Has to stand between the request and its reply: reading the reply first would wait for a box
    // that nobody answers.
    EXPECT_TRUE(answerBox("Console Command Help"));
    reply = client.reply();
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->isMember("error"));

    EXPECT_TRUE(host->signal(SIGTERM));
    EXPECT_EQ(host->waitFor(std::chrono::minutes(2)), std::optional<int>(0)) << hostOutput();

    // Read after the host has exited, so the log holds its last lines too.
    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 5u);
    // Each port tried leaves one "start" line, ending in 1 for the two refused ports and in 0 for
    // the one that was taken.
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 5),
                ElementsAre("version", "create", "start PLG:De6Redariz 54321 1",
                            "start PLG:De6Redariz 54322 1", "start PLG:De6Redariz 54323 0"));
    // ElementsAre fixes the order of registration as well as the names, so a new or moved request
    // has to be entered here.
    EXPECT_THAT(AutomationClient::registrations(lines),
                ElementsAre("appAutomationRequest", "windowAutomationRequest", "pluginAutomationRequest",
                            "dualListBoxEnsureVis", "executeConsoleCommand", "fileExplorerViewEnsureVis",
                            "getWidgetInfo", "getMenuBarInfo", "getPluginInfo", "getMetaDataTags"));
    EXPECT_THAT(lines, Contains("dialog Console Command Help|\"nosuch\" is not a console command.|Buttons"));
    EXPECT_THAT(lines, Contains("event DLOG Dismissed|\"nosuch\" is not a console command.|0"));
}

// "version" as the whole log shows that the plug-in asked for the version and stopped there: no
// "create" and no "start" follow.
TEST_F(AutomationEndToEnd, ALibraryOfVersionThreeIsRefusedWithABox) {
    placeFake(m_folder / "plugin");
    ::setenv("KV_FAKE_AUTOMATION_VERSION", "3", 1);
    const auto host = startHost("300");
    EXPECT_TRUE(answerBox("KvTestAutomation Error")) << hostOutput();
    EXPECT_EQ(host->waitFor(std::chrono::minutes(2)), std::optional<int>(0)) << hostOutput();
    EXPECT_THAT(logLines(), ElementsAre("version"));
}

// Only the plug-in's own folder counts: a library the loader's search path
// would find is never loaded.
TEST_F(AutomationEndToEnd, ALibraryOnlyOnTheSearchPathIsNeverLoaded) {
    // The loader reads LD_LIBRARY_PATH when a process starts, so it has to be set before startHost
    // and takes effect in the host, not in this program.
    placeFake(m_folder / "search");
    ::setenv("LD_LIBRARY_PATH", (m_folder / "search").c_str(), 1);
    const auto host = startHost("300");
    EXPECT_EQ(host->waitFor(std::chrono::minutes(2)), std::optional<int>(0)) << hostOutput();
    EXPECT_FALSE(std::filesystem::exists(m_log)) << "the fake was loaded";
}

} // namespace
