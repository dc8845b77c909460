/*
 * Checks the platform's services against the live process: facts about the machine, the clock,
 * thread names, loaded libraries and return addresses. Where there is an independent source, such
 * as /proc/self/exe or the compiler's own return address, the expectation comes from there. The
 * source of the desktop size is shared by the whole process, so the test that installs one takes
 * it out again. The exit test runs its statement in a child process, because that statement ends
 * the process.
 */
#include "platform/CallChain.h"
#include "platform/DynamicLoader.h"
#include "platform/PerformanceCounter.h"
#include "platform/SystemInfo.h"
#include "platform/ThreadControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

TEST(LinuxSystemInfo, DescribesThisProcessAndMachine) {
    const Platform::SystemInfo& system = Platform::systemInfo();
    const auto path = system.executablePath();
    ASSERT_TRUE(path.has_value());
    // The program has to be built under this name. Without a slash, find_last_of gives npos, and
    // npos + 1 wraps to 0, so the whole text would be compared.
    EXPECT_EQ(path->substr(path->find_last_of('/') + 1), "platform_tests");

    EXPECT_FALSE(system.executableVersionText("FileVersion").has_value());
    EXPECT_FALSE(system.executableFixedVersion().has_value());

    const auto processors = system.usableProcessorCount();
    ASSERT_TRUE(processors.has_value());
    EXPECT_GE(*processors, 1u);
    // A process may be held to fewer processors than the machine has, so only the bounds are
    // checked.
    EXPECT_LE(*processors, std::thread::hardware_concurrency());

    const auto memory = system.physicalMemoryBytes();
    ASSERT_TRUE(memory.has_value());
    // The floor of 67,108,864 also catches a wrong unit: 16 GiB counted in KiB would be 16,777,216
    // and fail.
    EXPECT_GT(*memory, 64ull * 1024 * 1024);

    const auto kernel = system.kernelIdentity();
    ASSERT_TRUE(kernel.has_value());
    EXPECT_EQ(kernel->system, "Linux");
    EXPECT_FALSE(kernel->release.empty());
    EXPECT_EQ(system.processArchitecture(), "x86_64");
}

class FixedDesktop : public Platform::DesktopSizeSource {
public:
    std::optional<Platform::DesktopExtent> desktopExtent() const override {
        return Platform::DesktopExtent{2560, 1440};
    }
};

TEST(LinuxSystemInfo, TheDesktopComesFromTheInstalledSource) {
    const Platform::SystemInfo& system = Platform::systemInfo();
    // Holds only while no earlier test has left a source installed.
    EXPECT_FALSE(system.desktopExtent().has_value());
    Platform::setDesktopSizeSource(std::make_shared<FixedDesktop>());
    const auto extent = system.desktopExtent();
    // Taken out before the first ASSERT, which leaves the test when it fails and would let the
    // source stay for the tests that follow.
    Platform::setDesktopSizeSource(nullptr);
    ASSERT_TRUE(extent.has_value());
    EXPECT_EQ(extent->width, 2560);
    EXPECT_EQ(extent->height, 1440);
    EXPECT_FALSE(system.desktopExtent().has_value());
}

TEST(MonotonicCounter, CountsNanosecondsForward) {
    const Platform::PerformanceCounter& counter = Platform::monotonicCounter();
    EXPECT_EQ(counter.frequency(), 1'000'000'000);
    const auto first = counter.count();
    const auto second = counter.count();
    ASSERT_TRUE(first && second);
    // Equality is allowed, since two reads may fall within the same step of the clock.
    EXPECT_GE(*second, *first);
}

// Threads of instances a host never deleted read the clock, and threads may
// name themselves, after the exit has destroyed the statics and while the
// host's own exit work runs: neither object is ever destroyed. The handler is
// registered before either is made, so that it runs after their destruction
// would.
TEST(SystemServicesAtExit, TheClockAndTheThreadControlOutliveTheExit) {
    // In this style the child starts the test program anew and does not just go on from a fork, so
    // it has no threads or statics left over from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit([] {
                const bool counted = Platform::monotonicCounter().count().has_value();
                Platform::systemThreadControl().setThreadName(std::nullopt, "after the exit");
                // The status tells the outcome: 0 when the clock still counted, 3 when it did not.
                // Ending here at once replaces the 4 passed to std::exit, so a 4 would mean that
                // this handler never got this far.
                std::_Exit(counted ? 0 : 3);
            });
            (void)Platform::monotonicCounter().count();
            Platform::systemThreadControl().setThreadName(std::nullopt, "before the exit");
            std::exit(4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DynamicLoader, FindsTheModuleOfAnAddress) {
    void* library = Platform::openLibrary("libm.so.6");
    ASSERT_NE(library, nullptr);
    void* cosine = Platform::librarySymbol(library, "cos");
    ASSERT_NE(cosine, nullptr);
    const auto module = Platform::modulePathContaining(cosine);
    ASSERT_TRUE(module.has_value());
    // Only part of the name is compared, because the folder and the full file name differ between
    // systems.
    EXPECT_NE(module->find("libm.so"), std::string::npos) << *module;
    Platform::closeLibrary(library);

    // The program's own code: its file, whatever the working directory.
    const auto program =
        Platform::modulePathContaining(reinterpret_cast<const void*>(&Platform::openLibrary));
    ASSERT_TRUE(program.has_value());
    // The kernel's link names the running file by its absolute path, so an answer built from a
    // relative program name would not match.
    EXPECT_EQ(*program, std::filesystem::read_symlink("/proc/self/exe").string());

    int onTheStack = 0;
    // An address on the stack lies in no loaded file, and the answer has to be empty, not the
    // nearest module.
    EXPECT_FALSE(Platform::modulePathContaining(&onTheStack).has_value());
    EXPECT_FALSE(Platform::modulePathContaining(nullptr).has_value());
    EXPECT_EQ(Platform::openLibrary(""), nullptr);
    EXPECT_EQ(Platform::librarySymbol(nullptr, "cos"), nullptr);
}

// The file of a library loaded by a name that no longer leads to it (a path
// relative to the working directory of the moment), or by an owned load. The
// plug-in finds the files beside it from there.
TEST(DynamicLoader, FindsTheFileOfALibraryLoadedByANameThatNoLongerLeadsToIt) {
    {
        SCOPED_TRACE("relative path");
        // Links are resolved first, because the answer is compared with the resolved path.
        const std::filesystem::path library = std::filesystem::canonical(KV_OWNED_LIBRARY_FIRST);
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(library.parent_path());
        void* handle = Platform::openLibrary("./" + library.filename().string());
        // From here "./" and the file name lead nowhere, so a path worked out only now from the
        // loaded name would be wrong.
        std::filesystem::current_path("/");
        const auto module =
            Platform::modulePathContaining(Platform::librarySymbol(handle, "KvSomethingElse"));
        // The working directory belongs to the whole process. It is put back before the check, and
        // no ASSERT stands in between that could skip this.
        std::filesystem::current_path(before);
        EXPECT_EQ(module.value_or("none"), library.string());
        Platform::closeLibrary(handle);
    }
    {
        SCOPED_TRACE("owned load");
        const std::filesystem::path library = std::filesystem::canonical(KV_OWNED_LIBRARY_SECOND);
        void* handle = Platform::openOwnedLibrary(library.string());
        ASSERT_NE(handle, nullptr);
        const auto module =
            Platform::modulePathContaining(Platform::librarySymbol(handle, "KvDesktopModuleOpen"));
        EXPECT_EQ(module.value_or("none"), library.string());
        Platform::closeLibrary(handle);
    }
}

// Inlined, the function would have no frame of its own, and __builtin_return_address(0) would give
// the return address of the test's body and not a place inside it.
__attribute__((noinline)) int captureFromHere(void** out, int capacity, void** ownReturn) {
    const int count = Platform::callerReturnAddresses(out, capacity, 0);
    *ownReturn = __builtin_return_address(0);
    // An empty statement that the compiler must treat as touching memory, so the stores before it
    // are not moved past it.
    asm volatile("" ::: "memory");
    return count;
}

TEST(CallChain, StartsWhereTheCallersCallerResumes) {
    void* chain[4] = {};
    void* expected = nullptr;
    const int count = captureFromHere(chain, 4, &expected);
    ASSERT_GE(count, 1);
    EXPECT_LE(count, 4);
    // With a last argument of 0 the chain leaves out the place inside captureFromHere and begins
    // where captureFromHere returns to in this test.
    EXPECT_EQ(chain[0], expected);
    // No capacity or no buffer gives a count of 0, and nothing may be written.
    EXPECT_EQ(Platform::callerReturnAddresses(chain, 0, 0), 0);
    EXPECT_EQ(Platform::callerReturnAddresses(nullptr, 4, 0), 0);
}

} // namespace
