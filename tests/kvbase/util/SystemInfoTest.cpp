/*
 * Checks the Util functions that report on the host executable, the machine and the operating
 * system, together with rounding and stack capture. Tests fill the optional facts of a fake
 * SystemInfo, pass it to a Util function and compare the answer; a fact left unset stands for one
 * the system could not supply, so many tests begin with the fallback value. Calls that omit the
 * fake ask the real system and so depend on the machine and on how the test program is built. The
 * stack tests instead compare a capture with the return addresses that two helper functions note
 * for themselves.
 */
#include "kvbase/util/SystemInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace {

// Facts as the test states them; everything absent unless set.
class FakeSystemInfo : public Platform::SystemInfo {
public:
    std::optional<std::string> path;
    std::map<std::string, std::string> versionTexts;
    std::optional<std::array<std::uint16_t, 4>> fixedVersion;
    std::optional<unsigned int> processors;
    std::optional<std::uint64_t> memory;
    std::optional<Platform::DesktopExtent> desktop;
    std::optional<Platform::KernelIdentity> kernel;
    std::string architecture = "x86_64";

    std::optional<std::string> executablePath() const override { return path; }
    // A name missing from the map gives nullopt, while a name stored with "" gives a present but
    // empty text. The description test needs both forms.
    std::optional<std::string> executableVersionText(const std::string& name) const override {
        const auto found = versionTexts.find(name);
        if (found == versionTexts.end())
            return std::nullopt;
        return found->second;
    }
    std::optional<std::array<std::uint16_t, 4>> executableFixedVersion() const override {
        return fixedVersion;
    }
    std::optional<unsigned int> usableProcessorCount() const override { return processors; }
    std::optional<std::uint64_t> physicalMemoryBytes() const override { return memory; }
    std::optional<Platform::DesktopExtent> desktopExtent() const override { return desktop; }
    std::optional<Platform::KernelIdentity> kernelIdentity() const override { return kernel; }
    std::string processArchitecture() const override { return architecture; }
};

TEST(SystemInfoHost, FileNameIsTheLastComponentOfTheExecutablePath) {
    FakeSystemInfo system;
    EXPECT_TRUE(Util::processFileName(system).isNull());
    // The spaces show that only the slash separates components: the name is "Host App", not "App".
    system.path = "/opt/Some Host/bin/Host App";
    EXPECT_EQ(Util::processFileName(system), "Host App");
}

TEST(SystemInfoHost, DescriptionFallsBackToTheFileName) {
    FakeSystemInfo system;
    system.path = "/usr/bin/hostapp";
    EXPECT_EQ(Util::moduleDescription(system), "hostapp");
    // A description that is present but empty counts the same as one that is absent.
    system.versionTexts["FileDescription"] = "";
    EXPECT_EQ(Util::moduleDescription(system), "hostapp");
    system.versionTexts["FileDescription"] = "Host Application";
    EXPECT_EQ(Util::moduleDescription(system), "Host Application");
}

TEST(SystemInfoHost, VersionFromTheTextOrTheFixedNumbers) {
    FakeSystemInfo system;
    EXPECT_TRUE(Util::moduleVersion(system).isNull());

    system.fixedVersion = std::array<std::uint16_t, 4>{1, 2, 3, 4};
    EXPECT_EQ(Util::moduleVersion(system), "1.2.3.4");

    system.versionTexts["FileVersion"] = "1, 2, 3, 4";
    EXPECT_EQ(Util::moduleVersion(system), "1.2.3.4");
    EXPECT_EQ(Util::versionString("FileVersion", system), "1, 2, 3, 4");
    EXPECT_TRUE(Util::versionString("ProductName", system).isNull());
}

TEST(SystemInfoHost, ThisSystemsExecutablesCarryNoVersion) {
    // The expected name is that of the test program itself, so renaming that build target means
    // changing it here too.
    EXPECT_EQ(Util::processFileName(), "kvbase_tests");
    EXPECT_TRUE(Util::moduleVersion().isNull());
    EXPECT_EQ(Util::moduleDescription(), "kvbase_tests");
}

TEST(SystemInfoMachine, ProcessorCountIsAtLeastOne) {
    FakeSystemInfo system;
    EXPECT_EQ(Util::cpuCount(system), 1u);
    // A reported zero is raised to one just like an unknown count, so callers can divide by the
    // result.
    system.processors = 0u;
    EXPECT_EQ(Util::cpuCount(system), 1u);
    system.processors = 96u;
    EXPECT_EQ(Util::cpuCount(system), 96u);
    EXPECT_GE(Util::cpuCount(), 1u);
}

TEST(SystemInfoMachine, MemoryIsInDecimalMegabytesRoundedHalfAway) {
    FakeSystemInfo system;
    EXPECT_EQ(Util::physicalMemoryMB(system), 0);
    // 8589934592 / 1000000 is 8589.93, which rounds to 8590. Dividing by 1024 * 1024 would give
    // 8192.
    system.memory = 8'589'934'592ull;
    EXPECT_EQ(Util::physicalMemoryMB(system), 8590);
    // Exactly 1.5 megabytes, a half, which goes up to 2.
    system.memory = 1'500'000ull;
    EXPECT_EQ(Util::physicalMemoryMB(system), 2);
    EXPECT_GT(Util::physicalMemoryMB(), 0);
}

TEST(SystemInfoMachine, DesktopSizeIsHeightThenWidth) {
    FakeSystemInfo system;
    EXPECT_EQ(Util::desktopSize(system), std::make_pair(0, 0));
    // The extent holds the width first, but the returned pair holds the height first, so 1920 by
    // 1080 comes back as (1080, 1920).
    system.desktop = Platform::DesktopExtent{1920, 1080};
    EXPECT_EQ(Util::desktopSize(system), std::make_pair(1080, 1920));
    // One negative side voids the whole size; the valid 1080 is not reported on its own.
    system.desktop = Platform::DesktopExtent{-1, 1080};
    EXPECT_EQ(Util::desktopSize(system), std::make_pair(0, 0));
}

struct OsCase {
    std::optional<Platform::KernelIdentity> kernel;
    std::string processArchitecture;
    // Picks whose architecture decides the width after the bar: the kernel's machine when true,
    // the process's when false.
    bool native;
    // System name, at most the first two numbers of the release, a bar, then the width.
    const char* expected;
};

class OsName : public ::testing::TestWithParam<OsCase> {};

TEST_P(OsName, NameVersionAndWidth) {
    const OsCase& c = GetParam();
    FakeSystemInfo system;
    system.kernel = c.kernel;
    system.architecture = c.processArchitecture;
    EXPECT_EQ(Util::osName(c.native, system), c.expected);
}

// The release "6.1.0-18-amd64" is cut to 6.1, "5" stays as it is, and "rolling" has no leading
// number, so the version and its space vanish. A machine name that is not recognised, here
// aarch64, gives "32/64?", as does a missing kernel when the native width is asked for.
INSTANTIATE_TEST_SUITE_P(
    Kernels, OsName,
    ::testing::Values(
        OsCase{Platform::KernelIdentity{"Linux", "6.1.0-18-amd64", "x86_64"}, "x86_64", true, "Linux 6.1|64"},
        // A 32-bit process on a 64-bit machine.
        OsCase{Platform::KernelIdentity{"Linux", "6.1.0-18-amd64", "x86_64"}, "i686", false, "Linux 6.1|32"},
        OsCase{Platform::KernelIdentity{"Linux", "6.1.0-18-amd64", "x86_64"}, "i686", true, "Linux 6.1|64"},
        OsCase{Platform::KernelIdentity{"Linux", "5.10.0", "aarch64"}, "aarch64", true, "Linux 5.10|32/64?"},
        OsCase{Platform::KernelIdentity{"Linux", "5", "i686"}, "i686", true, "Linux 5|32"},
        OsCase{Platform::KernelIdentity{"Linux", "rolling", "x86_64"}, "x86_64", true, "Linux|64"},
        OsCase{std::nullopt, "x86_64", false, "Unknown|64"},
        OsCase{std::nullopt, "x86_64", true, "Unknown|32/64?"}));

TEST(SystemInfoMachine, TheRealKernelIsNamed) {
    // The trailing space matters: it is there only when a version follows the name.
    EXPECT_TRUE(Util::osName(true).startsWith("Linux "));
    // Holds only where the tests are built for an architecture that osName knows as 64-bit.
    EXPECT_TRUE(Util::osName(false).endsWith("|64"));
}

TEST(RoundToInt, HalvesGoAwayFromZero) {
    // Converting a NaN or an out-of-range float to an integer is undefined in C++, so the last
    // three rows pin explicit results: zero, and the nearest limit of the 64-bit range. 1e10f is
    // exact as a float and too large for 32 bits.
    const struct {
        float x;
        std::int64_t expected;
    } cases[] = {{2.5f, 3},
                 {-2.5f, -3},
                 {2.49f, 2},
                 {-2.49f, -2},
                 {0.0f, 0},
                 {-0.4f, 0},
                 {1e10f, 10000000000},
                 {std::numeric_limits<float>::quiet_NaN(), 0},
                 {1e30f, std::numeric_limits<std::int64_t>::max()},
                 {-1e30f, std::numeric_limits<std::int64_t>::min()}};
    for (const auto& c : cases)
        EXPECT_EQ(Util::roundToInt(c.x), c.expected) << c.x;
}

// A chain of real frames: outer calls middle, middle captures. Each notes
// where its own caller resumes, which is what the capture must report.
struct Capture {
    void* addresses[8] = {};
    unsigned int count = 0;
    void* middleReturn = nullptr;
    void* outerReturn = nullptr;
};

// Inlining would merge this frame into outer's and change the chain the tests expect.
__attribute__((noinline)) void middle(Capture& capture, unsigned int capacity, const void* stop) {
    capture.count = Util::captureStackTrace(capacity, capture.addresses, stop);
    capture.middleReturn = __builtin_return_address(0);
    // Emits no instruction, but leaves something to do after the call, so the call cannot become a
    // jump that drops this frame.
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void outer(Capture& capture, unsigned int capacity, const void* stop) {
    middle(capture, capacity, stop);
    capture.outerReturn = __builtin_return_address(0);
    asm volatile("" ::: "memory");
}

TEST(CaptureStackTrace, StartsWhereTheCallersCallerResumes) {
    Capture capture;
    // Room for two addresses and the closing null, which is part of the count. The capture begins
    // with middle's return into outer, not with its own return into middle.
    outer(capture, 3, nullptr);
    ASSERT_EQ(capture.count, 3u);
    EXPECT_EQ(capture.addresses[0], capture.middleReturn);
    EXPECT_EQ(capture.addresses[1], capture.outerReturn);
    EXPECT_EQ(capture.addresses[2], nullptr);
}

TEST(CaptureStackTrace, StopsAfterTheStopAddress) {
    Capture probe;
    // A first run learns the address to stop at. It is the same in the second run because outer
    // has a single call to middle; outerReturn would differ, as the test calls outer from two
    // places.
    outer(probe, 3, nullptr);

    Capture capture;
    capture.addresses[2] = &capture; // must stay untouched
    outer(capture, 8, probe.middleReturn);
    // The stop address is itself recorded, then the null, so two of the eight slots are used.
    ASSERT_EQ(capture.count, 2u);
    EXPECT_EQ(capture.addresses[0], probe.middleReturn);
    EXPECT_EQ(capture.addresses[1], nullptr);
    EXPECT_EQ(capture.addresses[2], &capture);
}

TEST(CaptureStackTrace, TinyCapacities) {
    Capture capture;
    // A non-null value that shows whether the slot is written: capacity 0 must leave it alone,
    // capacity 1 has room only for the closing null.
    capture.addresses[0] = &capture;
    outer(capture, 0, nullptr);
    EXPECT_EQ(capture.count, 0u);
    EXPECT_EQ(capture.addresses[0], &capture);

    outer(capture, 1, nullptr);
    EXPECT_EQ(capture.count, 1u);
    EXPECT_EQ(capture.addresses[0], nullptr);
}

} // namespace
