#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

// In a fixture's SetUp: skips the test when there is no X display, or fails
// it when KV_REQUIRE_X says the display must be there (scripts/test.sh runs
// the X tests under Xvfb and sets it).
#define KV_SKIP_WITHOUT_X_DISPLAY()                                                                  \
    do {                                                                                             \
        if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {                                   \
            if (std::getenv("KV_REQUIRE_X"))                                                         \
                FAIL() << "KV_REQUIRE_X is set but DISPLAY is not";                                  \
            GTEST_SKIP() << "no X display (scripts/test.sh runs these under Xvfb)";                  \
        }                                                                                            \
    } while (false)
