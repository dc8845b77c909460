/*
 * Starts real programs to check what launching and watching report, then checks the parts of the
 * launcher interface that need no program at all. The last test swaps the launcher that
 * programLauncher() gives out and leaves the system's own in place again, as later callers share
 * it.
 */
#include "platform/linux/PosixProgramLauncher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Only harmless programs are started here; nothing opens a document.
TEST(PosixProgramLauncher, StartsAProgramFoundOnPath) {
    Platform::PosixProgramLauncher launcher;
    EXPECT_TRUE(launcher.launch({"true"}));
    EXPECT_TRUE(launcher.launch({"true", "--ignored", "; not a shell"}));
}

TEST(PosixProgramLauncher, MissingProgramOrArgumentsFail) {
    Platform::PosixProgramLauncher launcher;
    EXPECT_FALSE(launcher.launch({"kv-no-such-program-here"}));
    EXPECT_FALSE(launcher.launch({}));
    EXPECT_FALSE(launcher.launch({""}));
}

// The exit cases get a grace no machine runs out of, the running one a grace
// far shorter than the program's run.
TEST(PosixProgramLauncher, WatchingTellsAFailingProgramFromAStartedOne) {
    struct Case {
        std::vector<std::string> arguments;
        int graceMs;
        bool expected;
    };
    // A program that ends within the grace is judged by its exit: status 0 counts as started,
    // status 3 or death by signal 9 as failed. sleep 5 is still running after 10 ms, so it counts
    // as started.
    const Case cases[] = {
        {{"true"}, 600'000, true},
        {{"false"}, 600'000, false},
        {{"sh", "-c", "exit 3"}, 600'000, false},
        {{"sh", "-c", "kill -9 $$"}, 600'000, false},
        {{"sleep", "5"}, 10, true},
        {{"kv-no-such-program-here"}, 600'000, false},
        {{}, 600'000, false},
    };
    Platform::PosixProgramLauncher launcher;
    for (const Case& c : cases) {
        EXPECT_EQ(launcher.launchAndWatch(c.arguments, std::chrono::milliseconds(c.graceMs)), c.expected)
            << (c.arguments.empty() ? "(none)" : c.arguments.back());
    }
}

TEST(ProgramLauncher, WatchingFallsBackToLaunch) {
    class Counting : public Platform::ProgramLauncher {
    public:
        bool launch(const std::vector<std::string>&) override {
            ++launched;
            return true;
        }
        int launched = 0;
    };
    Counting launcher;
    // Counting overrides launch() alone, so the base class's launchAndWatch has to come back to
    // it, once.
    EXPECT_TRUE(launcher.launchAndWatch({"x"}, std::chrono::milliseconds(1)));
    EXPECT_EQ(launcher.launched, 1);
}

TEST(ProgramLauncher, ReplacementAndRestore) {
    class Never : public Platform::ProgramLauncher {
    public:
        bool launch(const std::vector<std::string>&) override { return false; }
    };
    const auto fake = std::make_shared<Never>();
    const auto system = Platform::setProgramLauncher(fake);
    EXPECT_EQ(Platform::programLauncher(), fake);
    // Each call returns the launcher it replaces; null brings the system's back, so the first
    // call's result is current again.
    EXPECT_EQ(Platform::setProgramLauncher(nullptr), fake);
    EXPECT_EQ(Platform::programLauncher(), system);
}

} // namespace
