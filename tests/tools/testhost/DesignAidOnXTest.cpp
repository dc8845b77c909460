// The design aid of the plug-in's editor as a developer meets it under the X
// server: the test host opens the editor, xdotool types the design-mode keys
// into it and clicks in it, and the design aid's status texts are read from
// the host's stderr, where the aid writes them while KV_DESIGN_AID_TRACE is
// set. What the aid stores must outlive the instance.

#include "support/AutomationClient.h"
#include "support/ChildProcess.h"
#include "support/CommandOutput.h"
#include "support/CompiledLocale.h"
#include "support/ScopedEnvironment.h"

#include "platform/SettingsStore.h"
#include "platform/WriteBehind.h"
#include "support/FileText.h"
#include "support/StoredSettings.h"
#include "support/XDisplayRequired.h"
#include "support/XWindows.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using TestSupport::commandOutput;
using TestSupport::storedText;

const char* const kQuorlan = "SOFTWARE\\Quorlan";
const char* const kAidGeometryKey = "SOFTWARE\\Quorlan\\HostWindowGeometry";
const char* const kAidGeometryValue = "Design Aid Host Window.Geometry";

bool stored(const char* key, const char* name) {
    return Platform::settingsStore().readValue(Platform::SettingsRoot::CurrentUser, key, name).has_value();
}

class DesignAidOnX : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() / ("design-aid-x-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        Platform::SettingsStore& store = Platform::settingsStore();
        for (const char* name : {"RuntimeDesignEnable", "PreventRuntimeDesign", "DesignAidVisible",
                                 "DesignSnapToGuides", "DesignAidGuideImageOpacity"})
            store.deleteValue(Platform::SettingsRoot::CurrentUser, kQuorlan, name);
        store.deleteValue(Platform::SettingsRoot::CurrentUser, kAidGeometryKey, kAidGeometryValue);
        ::setenv("KV_DESIGN_AID_TRACE", "1", 1);
    }
    void TearDown() override {
        ::unsetenv("KV_DESIGN_AID_TRACE");
        ::unsetenv("KV_FAKE_AUTOMATION_LOG");
        std::filesystem::remove_all(m_folder);
    }

    void setSwitch(const char* name, std::uint32_t value) {
        Platform::settingsStore().writeValue(Platform::SettingsRoot::CurrentUser, kQuorlan, name,
                                             TestSupport::dwordValue(value));
    }

    // The test host with the editor open until it is stopped; answers the
    // editor's window once the host has printed it.
    std::string startHost(const std::string& library = KV_PLUGIN_LIBRARY) {
        // The host reads what this process stored, once it is on disk.
        Platform::flushWritesBehind(std::chrono::seconds(30));
        m_host = std::make_unique<ChildProcess>(std::vector<std::string>{KV_TESTHOST, "--editor", library},
                                                path("host.out"), path("host.err"));
        std::smatch found;
        const std::regex opened("Opened the editor: window (0x[0-9a-f]+)");
        std::string out;
        const bool seen = waitUntil([&] {
            out = TestSupport::readFileText(path("host.out"));
            return std::regex_search(out, found, opened);
        });
        if (!seen) {
            ADD_FAILURE() << "the editor did not open\n" << out << TestSupport::readFileText(path("host.err"));
            return "";
        }
        const std::string editor = std::to_string(std::stoull(found[1].str(), nullptr, 16));
        // Keys reach the editor once its window is on the screen.
        const bool viewable =
            waitUntil([&] { return TestSupport::windowViewable(editor) == std::optional<bool>(true); });
        EXPECT_TRUE(viewable) << "the editor's window was never shown";
        return editor;
    }
    // Stops the host, which closes the editor and deletes the instance.
    void stopHost() {
        ASSERT_TRUE(m_host);
        m_host->signal(SIGTERM);
        const auto status = m_host->waitFor(std::chrono::minutes(2));
        EXPECT_EQ(status, std::optional<int>(0))
            << TestSupport::readFileText(path("host.out")) << TestSupport::readFileText(path("host.err"));
    }

    // Keys typed into the editor.
    static void typeInto(const std::string& window, const std::string& keys) {
        commandOutput("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key --clearmodifiers " +
                      keys + " 2>/dev/null");
    }
    static void holdModifiersAndType(const std::string& window, const std::string& key) {
        commandOutput("xdotool windowfocus --sync " + window +
                      " 2>/dev/null; xdotool keydown ctrl+shift+alt " + "2>/dev/null; xdotool key " + key +
                      " 2>/dev/null");
    }
    // Ctrl+Shift+Alt+D in the editor. The switch reads the modifiers as
    // they are when the editor gets to the key, so they stay down until
    // design mode answered.
    ::testing::AssertionResult switchDesignModeOn(const std::string& editor) {
        holdModifiersAndType(editor, "d");
        const bool answered = traced("design aid: name \"No selection\"");
        commandOutput("xdotool keyup ctrl+shift+alt 2>/dev/null");
        if (!answered)
            return ::testing::AssertionFailure() << "design mode did not answer\n"
                                                 << TestSupport::readFileText(path("host.err"));
        return ::testing::AssertionSuccess();
    }
    // The design aid's window once it shows.
    static ::testing::AssertionResult designAidShown() {
        const TestSupport::WindowWait aid = TestSupport::waitForVisibleWindow("Design Aid");
        if (!aid)
            return ::testing::AssertionFailure() << aid.failure;
        return ::testing::AssertionSuccess();
    }

    // Whether the design aid has written the line; waits for it.
    bool traced(const std::string& line) {
        return waitUntil([&] { return TestSupport::readFileText(path("host.err")).find(line) != std::string::npos; });
    }
    static bool waitUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + TestSupport::kWindowBound;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    std::string path(const std::string& name) const { return (m_folder / name).string(); }

    std::filesystem::path m_folder;
    std::unique_ptr<ChildProcess> m_host;
};

TEST_F(DesignAidOnX, DesignModeOpensTheAidWhichFollowsTheSelectionAndKeepsItsSettings) {
    KV_SKIP_WITHOUT_X_DISPLAY();
    setSwitch("RuntimeDesignEnable", 1);
    const std::string editor = startHost();
    ASSERT_FALSE(editor.empty());

    EXPECT_TRUE(switchDesignModeOn(editor));
    EXPECT_TRUE(designAidShown());

    commandOutput("xdotool mousemove --window " + editor + " 100 115 click 1 2>/dev/null");
    // The status picture sits at 73, 90 or 95 by the monitor's state, which
    // depends on whether an editor answers on the machine's port.
    const std::regex selected(
        "design aid: name \"Status\" pointer \"0x[0-9A-F]{16}\" info \"Status \\[(73|90|95),106 289x23\\]\"");
    EXPECT_TRUE(waitUntil([&] { return std::regex_search(TestSupport::readFileText(path("host.err")), selected); }))
        << TestSupport::readFileText(path("host.err"));
    EXPECT_TRUE(std::regex_search(TestSupport::readFileText(path("host.err")), selected)) << TestSupport::readFileText(path("host.err"));

    // H hides the aid and shows it again.
    typeInto(editor, "h");
    EXPECT_TRUE(TestSupport::waitUntilNoWindowTitled("Design Aid")) << "H left the design aid shown";
    typeInto(editor, "h");
    EXPECT_TRUE(designAidShown()) << "H did not show the design aid again";
    // G turns snapping off.
    typeInto(editor, "g");
    EXPECT_TRUE(traced("Snap to guides turned off")) << TestSupport::readFileText(path("host.err"));

    stopHost();
    const std::optional<std::string> geometry = storedText(kAidGeometryKey, kAidGeometryValue);
    ASSERT_TRUE(geometry.has_value()) << "the design aid's geometry was not stored";
    EXPECT_TRUE(
        std::regex_match(*geometry, std::regex("\\[\\(-?\\d+,-?\\d+\\)-\\(-?\\d+,-?\\d+\\) \\d+x\\d+\\]")))
        << *geometry;
    EXPECT_TRUE(stored(kQuorlan, "DesignAidVisible"));
    EXPECT_TRUE(stored(kQuorlan, "DesignSnapToGuides"));
}

// Under Pashto's locale the decimal separator is U+066B, two bytes: the
// guide image's opacity opens in its entry as "20\u066B0", and Return
// without typing confirms the same 20. Nothing is stored: the opacity is
// written only when it changes.
TEST_F(DesignAidOnX, UnderATwoByteDecimalSeparatorAnUnchangedEntryKeepsTheOpacity) {
    KV_SKIP_WITHOUT_X_DISPLAY();
    const TestSupport::CompiledLocale pashto("ps_AF");
    ASSERT_TRUE(pashto) << "localedef could not make " << pashto.name();
    const ScopedEnvironment locale({{"LOCPATH", pashto.folder().c_str()}, {"LC_ALL", pashto.name().c_str()}});
    setSwitch("RuntimeDesignEnable", 1);
    const std::string editor = startHost();
    ASSERT_FALSE(editor.empty());
    EXPECT_TRUE(switchDesignModeOn(editor));
    const TestSupport::WindowWait aid = TestSupport::waitForVisibleWindow("Design Aid");
    ASSERT_TRUE(aid) << aid.failure;

    // A click on the opacity slider's thumb, at 20 of 100, gives it the
    // aid's focus (the aid's rows keep their places from its top on the
    // screens of the tests), and F2 opens its entry.
    commandOutput("xdotool windowfocus --sync " + aid.id + " mousemove --window " + aid.id +
                  " 45 660 click 1 key F2 2>/dev/null");
    const TestSupport::WindowWait entry = TestSupport::waitForVisibleWindow("Text Entry");
    ASSERT_TRUE(entry) << entry.failure << "\n" << TestSupport::readFileText(path("host.err"));
    ASSERT_TRUE(TestSupport::pressKeysIn(entry.id, "Return"));
    EXPECT_TRUE(TestSupport::waitUntilWindowGone(entry.id, "the entry confirmed with Return"));
    stopHost();

    const auto opacity = Platform::settingsStore().readValue(Platform::SettingsRoot::CurrentUser, kQuorlan,
                                                             "DesignAidGuideImageOpacity");
    if (opacity) {
        ASSERT_EQ(opacity->bytes.size(), 4u);
        std::uint32_t bits = 0;
        for (int i = 3; i >= 0; --i)
            bits = bits << 8 | opacity->bytes[std::size_t(i)];
        EXPECT_EQ(std::bit_cast<float>(bits), 20.0f) << "the unchanged entry changed the opacity";
    }
}

TEST_F(DesignAidOnX, PreventingRuntimeDesignKeepsTheAidClosed) {
    KV_SKIP_WITHOUT_X_DISPLAY();
    setSwitch("RuntimeDesignEnable", 1);
    setSwitch("PreventRuntimeDesign", 1);
    // Absence is shown after a point at which the aid would be open: the
    // fake automation library beside the plug-in logs the switch's key once
    // the editor has handled it, and each tick of the editor's window polls
    // the library before its frames look at the switch and again after. So
    // the second of two requests in turn is answered after a look that
    // followed the key, where design mode would have opened the aid at once.
    const std::filesystem::path plugin = m_folder / "plugin";
    std::filesystem::create_directories(plugin);
    std::filesystem::copy_file(KV_PLUGIN_LIBRARY, plugin / "libDe6Redariz.so");
    // The library loads its core from beside it, and the core its window
    // system and fonts.
    std::filesystem::copy_file(KV_PLUGIN_CORE_LIBRARY,
                               plugin / std::filesystem::path(KV_PLUGIN_CORE_LIBRARY).filename());
    std::filesystem::copy_file(KV_DESKTOP_MODULE, plugin / std::filesystem::path(KV_DESKTOP_MODULE).filename());
    std::filesystem::copy_file(KV_FAKE_AUTOMATION_LIBRARY, plugin / "libKvTestAutomation.so");
    ::setenv("KV_FAKE_AUTOMATION_LOG", path("automation.log").c_str(), 1);
    const std::string editor = startHost((plugin / "libDe6Redariz.so").string());
    ASSERT_FALSE(editor.empty());
    const std::string log = TestSupport::readFileText(path("automation.log"));
    std::smatch started;
    ASSERT_TRUE(std::regex_search(log, started, std::regex("start \\S+ (\\d+) 0\n"))) << log;
    AutomationClient client(static_cast<std::uint16_t>(std::stoi(started[1].str())));
    ASSERT_TRUE(client.connected());

    holdModifiersAndType(editor, "d");
    EXPECT_TRUE(waitUntil([&] {
        return TestSupport::readFileText(path("automation.log")).find("event KeyboardEvent|KeyPress|68\n") !=
               std::string::npos;
    })) << "the editor did not handle the design-mode key\n"
        << TestSupport::readFileText(path("automation.log"));
    commandOutput("xdotool keyup ctrl+shift+alt 2>/dev/null");
    for (int request = 0; request < 2; ++request) {
        ASSERT_TRUE(client.send("getPluginInfo"));
        ASSERT_TRUE(client.reply()) << "the host's automation server did not answer";
    }
    EXPECT_TRUE(TestSupport::waitUntilNoWindowTitled("Design Aid"));
    stopHost();
    EXPECT_EQ(TestSupport::readFileText(path("host.err")).find("design aid:"), std::string::npos)
        << "no design aid was made";
    EXPECT_FALSE(stored(kAidGeometryKey, kAidGeometryValue));
}

} // namespace
