/*
 * Checks how the host program is recognised from the file name of the running executable. Each
 * test builds a fake system around a path of its choice and passes it to the detection functions,
 * which reduce the path to its last component and match that to a numeric kind. The kind then
 * leads to a display name, and 36 is the kind that stands for no match and has no name.
 */
#include "plugincore/HostDetection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Only the path varies; the other answers are fixed or empty, so no result depends on the machine
// that runs the tests.
class FakeSystem : public Platform::SystemInfo {
public:
    explicit FakeSystem(std::optional<std::string> path)
        : m_path(std::move(path)) {}
    std::optional<std::string> executablePath() const override { return m_path; }
    std::optional<std::string> executableVersionText(const std::string&) const override {
        return std::nullopt;
    }
    std::optional<std::array<std::uint16_t, 4>> executableFixedVersion() const override {
        return std::nullopt;
    }
    std::optional<unsigned int> usableProcessorCount() const override { return 1; }
    std::optional<std::uint64_t> physicalMemoryBytes() const override { return std::nullopt; }
    std::optional<Platform::DesktopExtent> desktopExtent() const override { return std::nullopt; }
    std::optional<Platform::KernelIdentity> kernelIdentity() const override { return std::nullopt; }
    std::string processArchitecture() const override { return "x86_64"; }

private:
    std::optional<std::string> m_path;
};

TEST(HostDetection, TheFirstMatchingRuleGivesTheKind) {
    // Rows whose names could fit several rules pin the order: "Pro Tools DP.exe" must give 0,
    // though "ProTools.exe" gives 2. Reordering the rules can therefore change these numbers.
    const struct {
        const char* fileName;
        int kind;
    } cases[] = {
        {"ProTools.exe", 2},
        {"Pro Tools Dev.exe", 2},
        {"dpapp.exe", 0},
        {"Pro Tools DP.exe", 0}, // "dp" comes before everything
        {"Digital Performer", 0},
        {"WaveLab Elements.exe", 11},
        {"Wave Editor.exe", 9},
        {"Samplitude.exe", 25},
        {"Sample Editor.exe", 8},
        {"Reaper.exe", 24},
        {"reaper", 24},
        {"QxEditor.exe", 35},
        {"notepad.exe", 36},
        {"", 36},
        {"DSM_Server.exe", 4},
        {"Logic Pro X", 17},
        {"Logic Express", 18},
        {"Ableton Live 11", 20},
        {"PluginHooksSA.exe", 31},
        {"VSTBridge64.exe", 33},
        {"gtest_runner_otest", 34},
        {"xctest", 34},
        {"DaVinci Resolve", 29},
        {"auval", 30},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostDetection::hostKindOfFileName(String(c.fileName)), c.kind) << c.fileName;
}

TEST(HostDetection, UsesTheFileNameOfTheProcessExecutable) {
    EXPECT_EQ(HostDetection::detectHost(FakeSystem("/opt/hosts/Reaper.exe")), 24);
    // Only the last component counts: the folder names no host.
    EXPECT_EQ(HostDetection::detectHost(FakeSystem("/opt/cubase/notepad")), 36);
    // A system that cannot tell its path gives the same kind as an unknown name, not an error.
    EXPECT_EQ(HostDetection::detectHost(FakeSystem(std::nullopt)), 36);
}

TEST(HostDetection, DisplayNamesComeFromTheTable) {
    EXPECT_EQ(HostDetection::hostDisplayName(FakeSystem("/x/ProTools.exe")),
              checked_value<String>(String("Pro Tools")));
    EXPECT_FALSE(HostDetection::hostDisplayName(FakeSystem("/x/notepad.exe")).valid);
    EXPECT_EQ(HostDetection::hostKindName(35), checked_value<String>(String("Qx")));
    EXPECT_EQ(HostDetection::hostKindName(34), checked_value<String>(String("gtest (unit tests)")));
    // 36 is a kind detection really returns, while -1 and 37 lie just outside the range on either
    // side; all three must give an invalid value.
    EXPECT_FALSE(HostDetection::hostKindName(36).valid);
    EXPECT_FALSE(HostDetection::hostKindName(-1).valid);
    EXPECT_FALSE(HostDetection::hostKindName(37).valid);
}

TEST(HostDetection, TheVersionTextIsAlwaysValid) {
    // The fake offers neither a version text nor a fixed version, so the result is valid but holds
    // a null string: a caller has to test isNull() to learn that no version was found.
    const auto version = HostDetection::hostVersionText(FakeSystem("/x/Reaper"));
    EXPECT_TRUE(version.valid);
    EXPECT_TRUE(version.value.isNull());
}

} // namespace
