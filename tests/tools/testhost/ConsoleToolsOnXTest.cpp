// The console's developer tools as the test host runs them under the X
// server: "parampanel" lines toggle a top-level window titled "Param
// Panel", 850 x 600 at 100, 100 the first time and where it was closed
// afterwards (its geometry lives in the plug-in's settings store); "perf"
// lines answer with their boxes, found by title and closed with Return.

#include "support/ChildProcess.h"

#include "platform/SettingsStore.h"
#include "platform/WriteBehind.h"
#include "support/FileText.h"
#include "support/StoredSettings.h"
#include "support/XDisplayRequired.h"
#include "support/XWindows.h"

#include <bit>
#include <cstdint>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kGeometryKey = "SOFTWARE\\Quorlan\\De6Redariz\\HostWindowGeometry";
const char* const kGeometryValue = "ParamPanel HostWindow.Geometry";

std::optional<std::string> storedGeometry() {
    return TestSupport::storedText(kGeometryKey, kGeometryValue);
}

void storeGeometry(const std::string& text) {
    ASSERT_TRUE(Platform::settingsStore().writeValue(Platform::SettingsRoot::CurrentUser, kGeometryKey,
                                                     kGeometryValue, TestSupport::textValue(text)));
}

class ConsoleToolsOnX : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() / ("console-tools-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // The test host with the editor open, sent the lines; it runs until
    // stopped.
    std::unique_ptr<ChildProcess> startHost(const std::vector<std::string>& lines) {
        // The host reads what this process stored, once it is on disk.
        Platform::flushWritesBehind(std::chrono::seconds(30));
        std::vector<std::string> arguments{KV_TESTHOST, "--editor"};
        for (const std::string& line : lines)
            arguments.insert(arguments.end(), {"--console", line});
        arguments.push_back(KV_PLUGIN_LIBRARY);
        return std::make_unique<ChildProcess>(arguments, out().string(), (m_folder / "host.err").string());
    }

    std::filesystem::path out() const { return m_folder / "host.out"; }

    // Waits until the host has sent every line (each is handled before the
    // next is sent).
    bool linesSent(ChildProcess& host, int lines) {
        const std::string sent = "sent the console line";
        const auto by = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        for (;;) {
            const std::string text = TestSupport::readFileText(out());
            if (TestSupport::occurrences(text, sent) >= lines)
                return true;
            if (host.waitFor(std::chrono::milliseconds(20)) || std::chrono::steady_clock::now() > by) {
                ADD_FAILURE() << "the host did not send its lines:\n"
                              << text << TestSupport::readFileText(m_folder / "host.err");
                return false;
            }
        }
    }

    // Ends the host as Ctrl-C would: it closes the editor and the panel's
    // window with it.
    void stopHost(ChildProcess& host) {
        host.signal(SIGTERM);
        EXPECT_EQ(host.waitFor(std::chrono::minutes(2)), std::optional<int>(0))
            << TestSupport::readFileText(out()) << TestSupport::readFileText(m_folder / "host.err");
    }

    // xwininfo's account of the panel window once it shows; the failure
    // when it does not.
    static std::string shownPanel() {
        const TestSupport::WindowWait panel = TestSupport::waitForVisibleWindow("Param Panel");
        if (!panel)
            return panel.failure;
        return TestSupport::runProgram({"xwininfo", "-id", panel.id}).output;
    }
    // Whether no panel window shows, asked until none does (the X server may
    // not have taken the host's last requests yet).
    static ::testing::AssertionResult noPanelShown() {
        return TestSupport::waitUntilNoWindowTitled("Param Panel");
    }

    std::filesystem::path m_folder;
};

TEST_F(ConsoleToolsOnX, ParamPanelOpensClosesAndReopensWhereItWas) {
    KV_SKIP_WITHOUT_X_DISPLAY();
    {
        auto host = startHost({"parampanel"});
        ASSERT_TRUE(linesSent(*host, 1));
        const std::string info = shownPanel();
        EXPECT_NE(info.find("Absolute upper-left X:  100\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Absolute upper-left Y:  100\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Width: 850\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Height: 600\n"), std::string::npos) << info;
        stopHost(*host);
    }
    EXPECT_EQ(storedGeometry(), std::optional<std::string>("[(100,100)-(949,699) 850x600]"));

    // As if the developer had moved and sized it before closing it.
    storeGeometry("[(150,120)-(899,619) 750x500]");
    {
        auto host = startHost({"parampanel", "parampanel"});
        ASSERT_TRUE(linesSent(*host, 2));
        EXPECT_TRUE(noPanelShown()) << "the second line closes it";
        stopHost(*host);
    }
    {
        auto host = startHost({"parampanel", "parampanel", "parampanel"});
        ASSERT_TRUE(linesSent(*host, 3));
        const std::string info = shownPanel();
        EXPECT_NE(info.find("Absolute upper-left X:  150\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Absolute upper-left Y:  120\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Width: 750\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Height: 500\n"), std::string::npos) << info;
        stopHost(*host);
    }
    EXPECT_EQ(storedGeometry(), std::optional<std::string>("[(150,120)-(899,619) 750x500]"));
}

// Each line's box comes up over the editor and the host goes on once it is
// closed; the threshold line stores the new threshold.
TEST_F(ConsoleToolsOnX, PerfAnswersWithItsBoxes) {
    KV_SKIP_WITHOUT_X_DISPLAY();
    struct Step {
        const char* line;
        const char* caption;
    };
    // Logging is off in a fresh store: the plug-in's profiler has no results.
    const Step steps[] = {{"perf status", "Perf Usage"},
                          {"perf list", "Profiler List"},
                          {"perf threshold 90", "Perf Usage"},
                          {"perf copylog plugin", "Performance Logged"}};
    std::vector<std::string> lines;
    for (const Step& step : steps)
        lines.push_back(step.line);
    auto host = startHost(lines);
    int sent = 0;
    // "Perf Usage" comes twice: the first box may still be on its way off
    // the screen when the second is awaited.
    std::set<std::string> answered;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        const TestSupport::WindowWait box = TestSupport::waitForVisibleWindow(step.caption, answered);
        ASSERT_TRUE(box) << box.failure;
        answered.insert(box.id);
        ASSERT_TRUE(TestSupport::pressKeysIn(box.id, "Return"));
        ASSERT_TRUE(linesSent(*host, ++sent));
    }
    stopHost(*host);

    const auto threshold = Platform::settingsStore().readValue(Platform::SettingsRoot::CurrentUser,
                                                               "SOFTWARE\\Quorlan", "DropoutThreshold");
    ASSERT_TRUE(threshold);
    ASSERT_EQ(threshold->bytes.size(), 4u);
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i)
        bits |= std::uint32_t(threshold->bytes[i]) << (8 * i);
    EXPECT_EQ(std::bit_cast<float>(bits), 90.0f);
}

} // namespace
