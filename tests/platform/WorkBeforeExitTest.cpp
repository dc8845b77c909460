#include "platform/WorkBeforeExit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<bool> g_exitBegan{false};
std::atomic<bool> g_workEnded{false};

// Work left for later reaches statics that the exit destroys. The work that
// runs when the exit begins is waited for: it ends only once the exit has
// begun (an exit handler registered after it was admitted, which runs
// first, says so), and the host's own exit work, registered before it was
// left, finds it ended. Work that would begin by then is refused.
TEST(WorkBeforeExit, TheExitWaitsForWorkRunningAndRefusesWorkAfterIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit([] {
                const Platform::WorkBeforeExit late;
                std::_Exit(g_workEnded.load() && !late ? 0 : 3);
            });
            Platform::WorkBeforeExit::expect();
            std::atomic<bool> admitted{false};
            std::thread([&admitted] {
                const Platform::WorkBeforeExit work;
                if (!work)
                    std::_Exit(4);
                admitted = true;
                while (!g_exitBegan.load())
                    std::this_thread::yield();
                g_workEnded = true;
            }).detach();
            while (!admitted.load())
                std::this_thread::yield();
            std::atexit([] { g_exitBegan = true; });
            std::exit(5);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
