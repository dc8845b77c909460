// The console's parameter panel as the test host opens it under the X
// server: "parampanel" lines toggle a top-level window titled "Param
// Panel", 850 x 600 at 100, 100 the first time and where it was closed
// afterwards (its geometry lives in the plug-in's settings store).

#include "support/ChildProcess.h"
#include "support/CommandOutput.h"

#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using TestSupport::commandOutput;

const char* const kGeometryKey = "SOFTWARE\\Quorlan\\De6Redariz\\HostWindowGeometry";
const char* const kGeometryValue = "ParamPanel HostWindow.Geometry";

bool panelTestsHaveDisplay() {
    if (std::getenv("DISPLAY") && *std::getenv("DISPLAY"))
        return true;
    if (std::getenv("KV_REQUIRE_X"))
        ADD_FAILURE() << "KV_REQUIRE_X is set but DISPLAY is not";
    return false;
}

std::string panelFileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::optional<std::string> storedGeometry() {
    const auto value = Platform::settingsStore().readValue(Platform::SettingsRoot::CurrentUser, kGeometryKey,
                                                           kGeometryValue);
    if (!value || value->type != Platform::SettingsValueType::String)
        return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i + 1 < value->bytes.size(); i += 2) {
        if (value->bytes[i] == 0 && value->bytes[i + 1] == 0)
            break;
        text.push_back(static_cast<char>(value->bytes[i]));
    }
    return text;
}

void storeGeometry(const std::string& text) {
    Platform::SettingsValue value;
    value.type = Platform::SettingsValueType::String;
    for (const char character : text + std::string(1, '\0'))
        value.bytes.insert(value.bytes.end(), {static_cast<std::uint8_t>(character), 0});
    ASSERT_TRUE(Platform::settingsStore().writeValue(Platform::SettingsRoot::CurrentUser, kGeometryKey,
                                                     kGeometryValue, value));
}

class ParamPanelOnX : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() / ("param-panel-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // The test host with the editor open, sent the lines; it runs until
    // stopped.
    std::unique_ptr<ChildProcess> startHost(int lines) {
        std::vector<std::string> arguments{KV_TESTHOST, "--editor"};
        for (int i = 0; i < lines; ++i)
            arguments.insert(arguments.end(), {"--console", "parampanel"});
        arguments.push_back(KV_PLUGIN_LIBRARY);
        return std::make_unique<ChildProcess>(arguments, out().string(), (m_folder / "host.err").string());
    }

    std::filesystem::path out() const { return m_folder / "host.out"; }

    // Waits until the host has sent every line (each is handled before the
    // next is sent).
    bool linesSent(ChildProcess& host, int lines) {
        const std::string sent = "sent the console line \"parampanel\"";
        const auto by = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        for (;;) {
            const std::string text = panelFileText(out());
            int count = 0;
            for (auto at = text.find(sent); at != std::string::npos; at = text.find(sent, at + 1))
                ++count;
            if (count >= lines)
                return true;
            if (host.waitFor(std::chrono::milliseconds(20)) || std::chrono::steady_clock::now() > by) {
                ADD_FAILURE() << "the host did not send its lines:\n"
                              << text << panelFileText(m_folder / "host.err");
                return false;
            }
        }
    }

    // Ends the host as Ctrl-C would: it closes the editor and the panel's
    // window with it.
    void stopHost(ChildProcess& host) {
        host.signal(SIGTERM);
        EXPECT_EQ(host.waitFor(std::chrono::minutes(2)), std::optional<int>(0))
            << panelFileText(out()) << panelFileText(m_folder / "host.err");
    }

    // xwininfo's account of the panel window once it shows.
    static std::string shownPanel() {
        return commandOutput("id=$(timeout 120 xdotool search --sync --onlyvisible --name '^Param Panel$' | "
                             "head -n1) && [ -n \"$id\" ] && xwininfo -id \"$id\"");
    }
    // Whether no panel window shows, asked until none does (the X server may
    // not have taken the host's last requests yet).
    static bool noPanelShown() {
        const auto by = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!commandOutput("xdotool search --onlyvisible --name '^Param Panel$'").empty()) {
            if (std::chrono::steady_clock::now() > by)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    std::filesystem::path m_folder;
};

TEST_F(ParamPanelOnX, ParamPanelOpensClosesAndReopensWhereItWas) {
    if (!panelTestsHaveDisplay())
        GTEST_SKIP() << "no X display (scripts/test.sh runs this under Xvfb)";
    {
        auto host = startHost(1);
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
        auto host = startHost(2);
        ASSERT_TRUE(linesSent(*host, 2));
        EXPECT_TRUE(noPanelShown()) << "the second line closes it";
        stopHost(*host);
    }
    {
        auto host = startHost(3);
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

} // namespace
