#pragma once

#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/XWindows.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

// An Xvfb of the test's own (local connections only, no cookie), for the
// tests whose server goes away under its clients, or that need what the
// shared displays do not offer (other depths, two screens, a client limit):
// the test's display stays with the other tests. Ended with the object.
class OwnXServer {
public:
    // On a free display number, or on `number` (that of a server stopped
    // before: its clients find the new one under the same name); `options`
    // follow the server's own (its screens, -maxclients).
    explicit OwnXServer(const std::filesystem::path& folder, std::optional<int> number = std::nullopt,
                        const std::vector<std::string>& options = {"-screen", "0", "1024x768x24"}) {
        const std::string name = number ? std::to_string(*number) : "free";
        const std::string numberFile = (folder / ("xvfb-" + name + ".display")).string();
        std::vector<std::string> arguments{"/usr/bin/env", "Xvfb"};
        if (number)
            arguments.push_back(":" + std::to_string(*number));
        else
            arguments.insert(arguments.end(), {"-displayfd", "1"});
        arguments.insert(arguments.end(), {"-nolisten", "tcp", "-noreset"});
        arguments.insert(arguments.end(), options.begin(), options.end());
        m_server = std::make_unique<ChildProcess>(arguments, numberFile,
                                                  (folder / ("xvfb-" + name + ".log")).string());
        const auto deadline = std::chrono::steady_clock::now() + kWindowBound;
        if (!number) {
            std::string text;
            while ((text = readFileText(numberFile)).find('\n') == std::string::npos) {
                if (std::chrono::steady_clock::now() > deadline ||
                    m_server->waitFor(std::chrono::milliseconds(0)))
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            number = std::stoi(text);
        }
        m_number = *number;
        m_display = ":" + std::to_string(m_number);
        // A server on a number given answers once it listens.
        while (runProgram({"xdpyinfo", "-display", m_display}).status != 0) {
            if (std::chrono::steady_clock::now() > deadline ||
                m_server->waitFor(std::chrono::milliseconds(0))) {
                m_display.clear();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    bool ready() const { return !m_display.empty(); }
    const std::string& display() const { return m_display; }
    int number() const { return m_number; }

    // Sends the signal and waits until the server has ended.
    bool stop(int signal) {
        return m_server->signal(signal) && m_server->waitFor(std::chrono::seconds(60)).has_value();
    }

private:
    std::unique_ptr<ChildProcess> m_server;
    std::string m_display;
    int m_number = -1;
};

} // namespace TestSupport
