/*
 * Pins down when a scope guard calls its callable: once at the closing brace, also when an
 * exception unwinds the scope, and not at all after release().
 */
#include "kvbase/util/ScopeExit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(ScopeExit, RunsOnceWhenTheScopeEnds) {
    int runs = 0;
    {
        Util::ScopeExit guard([&] { ++runs; });
        EXPECT_EQ(runs, 0);
    }
    EXPECT_EQ(runs, 1);
}

TEST(ScopeExit, RunsWhenTheScopeIsLeftByAnException) {
    bool ran = false;
    EXPECT_THROW(
        {
            Util::ScopeExit guard([&] { ran = true; });
            throw std::runtime_error("leaving");
        },
        std::runtime_error);
    EXPECT_TRUE(ran);
}

TEST(ScopeExit, ReleasedGuardDoesNotRun) {
    bool ran = false;
    {
        Util::ScopeExit guard([&] { ran = true; });
        guard.release();
    }
    EXPECT_FALSE(ran);
}

TEST(ScopeExit, GuardsRunInReverseOrderOfTheirMaking) {
    std::string order;
    {
        Util::ScopeExit first([&] { order += "1"; });
        Util::ScopeExit second([&] { order += "2"; });
    }
    // Locals are destroyed in reverse order of construction, so second appends "2" before first
    // appends "1".
    EXPECT_EQ(order, "21");
}

} // namespace
