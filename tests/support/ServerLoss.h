#pragma once

#include "support/OwnXServer.h"
#include "support/XWindows.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// For the tests whose X server goes away under a client of theirs.

// In a fixture's SetUp: skips the test when Xvfb cannot be started, or
// fails it when KV_REQUIRE_X says the X tests must run.
#define KV_SKIP_WITHOUT_XVFB()                                                                               \
    do {                                                                                                     \
        if (TestSupport::runProgram({"Xvfb", "-help"}).status < 0) {                                         \
            if (std::getenv("KV_REQUIRE_X"))                                                                 \
                FAIL() << "KV_REQUIRE_X is set but Xvfb cannot be started";                                  \
            GTEST_SKIP() << "no Xvfb to start";                                                              \
        }                                                                                                    \
    } while (false)

namespace TestSupport {

// A server that stopAndStartAgain will start again under its name. Not on
// the number -displayfd hands out (the lowest free one): while it is down,
// the server of a test running beside this one would take that name, and
// its clients would reach the wrong server. On a high number of the
// process's own, past those whose lock or socket is there; null when none
// started.
inline std::unique_ptr<OwnXServer> startServerToRestart(const std::filesystem::path& folder) {
    const int first = 1000 + static_cast<int>(getpid() % 2000) * 4;
    for (int number = first; number < first + 64; ++number) {
        const std::string name = std::to_string(number);
        if (std::filesystem::exists("/tmp/.X" + name + "-lock") ||
            std::filesystem::exists("/tmp/.X11-unix/X" + name))
            continue;
        auto server = std::make_unique<OwnXServer>(folder, number);
        if (server->ready())
            return server;
    }
    return nullptr;
}

// Ends the server with the signal, then starts a new one under the same
// name, where its clients find it again.
inline ::testing::AssertionResult stopAndStartAgain(std::unique_ptr<OwnXServer>& server,
                                                    const std::filesystem::path& folder, int signal) {
    const int number = server->number();
    if (!server->stop(signal))
        return ::testing::AssertionFailure() << "the Xvfb on :" << number << " did not end";
    server = std::make_unique<OwnXServer>(folder, number);
    if (!server->ready())
        return ::testing::AssertionFailure() << "no Xvfb again on :" << number;
    return ::testing::AssertionSuccess();
}

} // namespace TestSupport
