// The system facts a new instance reports with analytics switched on, as the
// test host meets them: the hits reach a collection endpoint on the loopback
// (this test's server) while the instance lives, and the screen's size is
// among them when there is a display, read before any window opens.

#include "support/ChildProcess.h"
#include "support/CommandOutput.h"
#include "support/FileText.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A settings home of its own with analytics on, its hits going to url.
void writeAnalyticsSettings(const std::filesystem::path& configHome, const std::string& url) {
    const std::filesystem::path registry = configHome / "quorlan" / "registry";
    std::filesystem::create_directories(registry);
    std::ofstream(registry / "software.json")
        << R"({"name":"SOFTWARE","values":{},"keys":{"Quorlan":{"values":{},"keys":{"Vu6":{"values":{},)"
        << R"("keys":{"Analytics":{"values":{"EnableAnalytics":{"type":"dword","data":1},)"
        << R"("CollectionEndpoint":{"type":"string","data":")" << url << R"("}},"keys":{}}}}}}}})";
}

// The categories and actions of the hits received, as "category=action".
std::vector<std::string> factsOf(const std::vector<TestSupport::ReceivedRequest>& requests) {
    std::vector<std::string> facts;
    const std::regex field("&ec=([^&]*)&ea=([^&]*)");
    for (const TestSupport::ReceivedRequest& request : requests) {
        std::smatch match;
        if (std::regex_search(request.body, match, field))
            facts.push_back(match[1].str() + "=" + match[2].str());
    }
    return facts;
}

class AnalyticsFacts : public ::testing::Test {
protected:
    // Starts the test host on an instance that lives until the test ends, and
    // waits until the instance exists: its facts are posted by then.
    void startHost() {
        writeAnalyticsSettings(configHome.path(), server.url("/collect"));
        host = std::make_unique<ChildProcess>(
            std::vector<std::string>{KV_TESTHOST, "--create", "--pump-ms", "600000"},
            (output.path() / "out").string(), (output.path() / "err").string());
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (TestSupport::readFileText(output.path() / "out").find("Created an instance") == std::string::npos) {
            ASSERT_LT(std::chrono::steady_clock::now(), giveUp)
                << "the test host made no instance: " << TestSupport::readFileText(output.path() / "err");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::string storedSettings() const {
        return TestSupport::readFileText(configHome.path() / "quorlan" / "registry" / "software.json");
    }

    // The document once it holds what the pattern finds: the host writes its
    // settings behind its calls, soon after them; at most a minute.
    std::string storedSettingsHolding(const std::regex& pattern) const {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string stored = storedSettings();
        while (!std::regex_search(stored, pattern) && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            stored = storedSettings();
        }
        return stored;
    }

    TestSupport::LoopbackHttpServer server;
    TestSupport::TempFolder configHome{"analytics-config"};
    TestSupport::TempFolder output{"analytics-host"};
    ScopedEnvironment config{"XDG_CONFIG_HOME", configHome.path().c_str()};
    std::unique_ptr<ChildProcess> host;
};

TEST_F(AnalyticsFacts, TheScreensSizeIsReportedAtCreationFromTheDisplay) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display (scripts/test.sh runs these under Xvfb)";
    std::smatch size;
    const std::string root = TestSupport::commandOutput("xwininfo -root");
    ASSERT_TRUE(std::regex_search(root, size, std::regex("Width: (\\d+)\\s+Height: (\\d+)"))) << root;
    const std::string width = size[1].str();
    const std::string height = size[2].str();

    startHost();
    ASSERT_TRUE(server.waitForRequests(4)) << "four fact hits";
    const std::vector<std::string> facts = factsOf(server.requests());
    EXPECT_EQ(std::count(facts.begin(), facts.end(), "ScreenResolution=" + width + "%20x%20" + height), 1)
        << ::testing::PrintToString(facts);
    const std::regex storedWidth("\"ScreenWidth\"[^}]*\"data\"\\s*:\\s*" + width + "\\b");
    const std::regex storedHeight("\"ScreenHeight\"[^}]*\"data\"\\s*:\\s*" + height + "\\b");
    const std::string stored = storedSettingsHolding(storedHeight);
    EXPECT_TRUE(std::regex_search(stored, storedWidth)) << stored;
    EXPECT_TRUE(std::regex_search(stored, storedHeight)) << stored;
}

TEST_F(AnalyticsFacts, WithoutADisplayTheScreenIsNotReported) {
    ScopedEnvironment noDisplay("DISPLAY", nullptr);
    startHost();
    ASSERT_TRUE(server.waitForRequests(3)) << "the three other fact hits";
    // The screen comes last and is stored before its hit: none stored, none sent.
    EXPECT_EQ(storedSettings().find("Screen"), std::string::npos) << storedSettings();
    const std::vector<std::string> facts = factsOf(server.requests());
    ASSERT_EQ(facts.size(), 3u) << ::testing::PrintToString(facts);
    for (const std::string& fact : facts)
        EXPECT_EQ(fact.rfind("ScreenResolution", 0), std::string::npos) << fact;
}

} // namespace
