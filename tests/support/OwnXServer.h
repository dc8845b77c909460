#pragma once

#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/XWindows.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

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

// An Xvfb of the test's own (local connections only, no cookie), for the
// tests whose server goes away under its clients: the test's display stays
// with the other tests. Ended with the object.
class OwnXServer {
public:
    // On a free display number; ready() tells whether it runs.
    explicit OwnXServer(const std::filesystem::path& folder)
        : m_folder(folder) {
        start(std::nullopt);
    }

    bool ready() const { return !m_display.empty(); }
    const std::string& display() const { return m_display; }

    // Ends the server with the signal, then starts a new one under the same
    // name, where its clients find it again; false when either fails.
    bool stopAndStartAgain(int signal) {
        if (!m_server->signal(signal) || !m_server->waitFor(std::chrono::seconds(60)))
            return false;
        start(m_number);
        return ready();
    }

private:
    void start(std::optional<int> number) {
        m_display.clear();
        const std::string name = number ? std::to_string(*number) : "free";
        const std::string numberFile = (m_folder / ("xvfb-" + name + ".display")).string();
        std::vector<std::string> arguments{"/usr/bin/env", "Xvfb"};
        if (number)
            arguments.push_back(":" + std::to_string(*number));
        else
            arguments.insert(arguments.end(), {"-displayfd", "1"});
        arguments.insert(arguments.end(), {"-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24"});
        m_server = std::make_unique<ChildProcess>(arguments, numberFile,
                                                  (m_folder / ("xvfb-" + name + ".log")).string());
        const auto deadline = std::chrono::steady_clock::now() + kWindowBound;
        const auto startFailed = [&] {
            return std::chrono::steady_clock::now() > deadline ||
                   m_server->waitFor(std::chrono::milliseconds(0)).has_value();
        };
        if (!number) {
            std::string text;
            while ((text = readFileText(numberFile)).find('\n') == std::string::npos) {
                if (startFailed())
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            number = std::stoi(text);
        }
        m_number = *number;
        // A server on a number given answers once it listens.
        const std::string display = ":" + std::to_string(m_number);
        while (runProgram({"xdpyinfo", "-display", display}).status != 0) {
            if (startFailed())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_display = display;
    }

    std::filesystem::path m_folder;
    std::unique_ptr<ChildProcess> m_server;
    std::string m_display;
    int m_number = -1;
};

} // namespace TestSupport
