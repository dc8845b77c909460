// A layout a developer edits in the resource override folder, as the running
// editor meets it under the X server: the developer console points the
// override at a folder holding a main window layout with a Tamsel combo box
// bound by its key path to the monitor's "Monitor State", and the next
// editor shows the state's name on the combo's face and lists the six states
// in its popup. The face is read from the host's screenshot, the items
// through the fake automation library, the popup from the X server.

#include "AutomationReadyPort.h"
#include "PngFile.h"
#include "support/AutomationClient.h"
#include "support/ChildProcess.h"
#include "support/CommandOutput.h"
#include "support/FileText.h"
#include "support/XDisplayRequired.h"
#include "support/XWindows.h"

#include "platform/SettingsStore.h"
#include "platform/WriteBehind.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace OverrideLayoutOnXTesting {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

const char* const kQuorlan = "SOFTWARE\\Quorlan";
// The combo's place in the editor's frame, as the layout gives it.
constexpr int kComboLeft = 20;
constexpr int kComboTop = 60;
constexpr int kComboWidth = 160;
constexpr int kComboHeight = 21;
// The monitor element's state names, in value order.
const std::vector<std::string> kStateNames = {"Disconnected",        "Connecting",
                                              "Waiting: Qx is busy", "Streaming",
                                              "Requested audio",     "Streaming buffer exhausted"};

// The product's main window layout with one more window: the combo box.
std::string overrideLayout() {
    return "<?xml version=\"1.0\" standalone=\"yes\" ?>\r\n"
           "<KvCanvasLayout-1>\r\n"
           "    <Child Name=\"MainPluginWindow Pulse Overlay Timer\" X=\"0\" Y=\"0\" Width=\"1\" "
           "Height=\"1\" />\r\n"
           "    <Child Name=\"Status\" X=\"90\" Y=\"106\" Width=\"289\" Height=\"23\" />\r\n"
           "    <NewChild Name=\"HostAppText\" Type=\"Tamsel Label\" X=\"3\" Y=\"196\" Width=\"400\" "
           "Height=\"27\">\r\n"
           "        <Property Name=\"Text\" Type=\"String\" Value=\"\" />\r\n"
           "    </NewChild>\r\n"
           "    <NewChild Name=\"StatusText\" Type=\"Tamsel Label\" X=\"3\" Y=\"155\" Width=\"370\" "
           "Height=\"37\">\r\n"
           "        <Property Name=\"Text\" Type=\"String\" Value=\"\" />\r\n"
           "    </NewChild>\r\n"
           "    <NewChild Name=\"State Choice\" Type=\"Tamsel ComboBox\" X=\"" +
           std::to_string(kComboLeft) + "\" Y=\"" + std::to_string(kComboTop) + "\" Width=\"" +
           std::to_string(kComboWidth) + "\" Height=\"" + std::to_string(kComboHeight) +
           "\">\r\n"
           "        <Property Name=\"Controller Key Path\" Type=\"KeyPath\" "
           "Value=\"dsp.Monitor.Monitor State\" />\r\n"
           "    </NewChild>\r\n"
           "</KvCanvasLayout-1>\r\n";
}

class OverrideLayoutOnX : public ::testing::Test {
protected:
    void SetUp() override {
        KV_SKIP_WITHOUT_X_DISPLAY();
        std::string pattern = (fs::temp_directory_path() / "kv-override-combo-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        fs::create_directories(m_folder / "override" / "UI" / "Layout");
        std::ofstream(m_folder / "override" / "UI" / "Layout" / "Layout_MainWindow.layout", std::ios::binary)
            << overrideLayout();
        fs::create_directories(m_folder / "plugin");
        fs::copy_file(KV_PLUGIN_LIBRARY, pluginLibrary());
        // The library loads its core from beside it, and the core its window
        // system and fonts.
        fs::copy_file(KV_PLUGIN_CORE_LIBRARY, m_folder / "plugin" / fs::path(KV_PLUGIN_CORE_LIBRARY).filename());
        fs::copy_file(KV_DESKTOP_MODULE, m_folder / "plugin" / fs::path(KV_DESKTOP_MODULE).filename());
        fs::copy_file(KV_FAKE_AUTOMATION_LIBRARY, m_folder / "plugin" / "libKvTestAutomation.so");
        fs::permissions(m_folder / "plugin" / "libKvTestAutomation.so", fs::perms(0755));
        ::setenv("KV_FAKE_AUTOMATION_LOG", path("automation.log").c_str(), 1);
    }
    void TearDown() override {
        // The other tests of the program meet the product's own layouts.
        Platform::SettingsStore& store = Platform::settingsStore();
        for (const std::string& name : store.values(Platform::SettingsRoot::CurrentUser, kQuorlan))
            if (name.rfind("ResourceOverridePath.", 0) == 0)
                store.deleteValue(Platform::SettingsRoot::CurrentUser, kQuorlan, name);
        Platform::flushWritesBehind(std::chrono::seconds(30));
        ::unsetenv("KV_FAKE_AUTOMATION_LOG");
        std::error_code ignored;
        if (!m_folder.empty())
            fs::remove_all(m_folder, ignored);
    }

    std::string pluginLibrary() const { return (m_folder / "plugin" / "libDe6Redariz.so").string(); }
    std::string path(const char* name) const { return (m_folder / name).string(); }
    std::string hostOutput() const {
        return TestSupport::readFileText(path("host.out")) + TestSupport::readFileText(path("host.err"));
    }

    fs::path m_folder;
};

// The share of the face's text area that differs clearly from the face's
// own commonest colour: text drawn there, or nothing.
double textCoverage(const std::vector<std::uint32_t>& pixels, int width, int height) {
    std::map<std::uint32_t, int> counts;
    std::vector<std::uint32_t> area;
    // Inside the border, left of the arrow area.
    for (int y = kComboTop + 3; y < kComboTop + kComboHeight - 3 && y < height; ++y)
        for (int x = kComboLeft + 3; x < kComboLeft + kComboWidth - 30 && x < width; ++x) {
            const std::uint32_t pixel = pixels[static_cast<std::size_t>(y * width + x)] & 0xFFFFFFu;
            area.push_back(pixel);
            ++counts[pixel];
        }
    if (area.empty())
        return 0.0;
    const std::uint32_t face =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    const auto far = [face](std::uint32_t pixel) {
        int difference = 0;
        for (int shift = 0; shift <= 16; shift += 8)
            difference += std::abs(static_cast<int>((pixel >> shift) & 0xFFu) -
                                   static_cast<int>((face >> shift) & 0xFFu));
        return difference > 96;
    };
    return static_cast<double>(std::count_if(area.begin(), area.end(), far)) /
           static_cast<double>(area.size());
}

TEST_F(OverrideLayoutOnX, AComboBoundByKeyPathShowsTheMonitorStateAndListsTheStates) {
    const std::string overrideFolder = (m_folder / "override").string();
    // The developer's way to the override: the console, in an editor first.
    {
        ChildProcess setUp({KV_TESTHOST, "--editor", "--pump-ms", "1", "--console", "enabledesign",
                            "--console", "resourcedir " + overrideFolder, pluginLibrary()},
                           path("host.out"), path("host.err"));
        ASSERT_EQ(setUp.waitFor(std::chrono::minutes(2)), std::optional<int>(0)) << hostOutput();
    }

    AutomationReadyPort ready;
    ASSERT_TRUE(ready.opened());
    ChildProcess host(
        {KV_TESTHOST, "--editor", "--pump-ms", "600000", "--screenshot", path("face.png"), pluginLibrary()},
        path("host.out"), path("host.err"));
    const std::string port = ready.read();
    ASSERT_FALSE(port.empty()) << hostOutput();

    // The face names the state the element is in.
    ASSERT_TRUE(TestSupport::Detail::pollUntil(
        TestSupport::kWindowBound,
        [&] {
            return TestSupport::readFileText(path("host.out")).find("Wrote " + path("face.png")) !=
                   std::string::npos;
        }))
        << "no screenshot\n"
        << hostOutput();
    std::vector<std::uint32_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    ASSERT_TRUE(TestHost::readArgbPng(path("face.png"), pixels, width, height));
    EXPECT_GT(textCoverage(pixels, width, height), 0.03) << "the combo's face is empty";

    AutomationClient client(static_cast<std::uint16_t>(std::stoi(port)));
    ASSERT_TRUE(client.connected());
    Json::Value fields;
    fields["widget"] = "State Choice";
    ASSERT_TRUE(client.send("getWidgetInfo", fields));
    const std::optional<Json::Value> reply = client.reply();
    ASSERT_TRUE(reply) << hostOutput();
    ASSERT_FALSE(reply->isMember("error")) << (*reply)["error"].asString();
    std::vector<std::string> items;
    std::string caption;
    for (const std::string& value : AutomationClient::values(*reply)) {
        if (value.rfind("item=", 0) == 0)
            items.push_back(value.substr(5));
        else if (value.rfind("caption=", 0) == 0)
            caption = value.substr(8);
    }
    EXPECT_THAT(items, ElementsAreArray(kStateNames));
    EXPECT_NE(std::find(kStateNames.begin(), kStateNames.end(), caption), kStateNames.end()) << caption;

    // A click on the face opens the list below it.
    const std::regex opened("Opened the editor: window (0x[0-9a-f]+)");
    std::smatch found;
    const std::string out = TestSupport::readFileText(path("host.out"));
    ASSERT_TRUE(std::regex_search(out, found, opened)) << out;
    const std::string editor = std::to_string(std::stoull(found[1].str(), nullptr, 16));
    TestSupport::commandOutput("xdotool mousemove --window " + editor + " " +
                               std::to_string(kComboLeft + kComboWidth / 2) + " " +
                               std::to_string(kComboTop + kComboHeight / 2) + " click 1 2>/dev/null");
    const TestSupport::WindowWait popup = TestSupport::waitForVisibleWindow("State Choice Popup");
    EXPECT_TRUE(popup) << popup.failure << "\n" << hostOutput();

    EXPECT_TRUE(host.signal(SIGTERM));
    EXPECT_EQ(host.waitFor(std::chrono::minutes(2)), std::optional<int>(0)) << hostOutput();
}

} // namespace
} // namespace OverrideLayoutOnXTesting
