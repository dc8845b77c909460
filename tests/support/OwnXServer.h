#pragma once

#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/XWindows.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// An Xvfb of a test's own, for what the shared displays do not offer: other
// depths, two screens, a client limit. It takes a free display number
// (-displayfd), local connections only, and ends with the object. Started
// through env, which finds it on the PATH.
class OwnXServer {
public:
    // The options after the server's own (screens, -maxclients); its
    // files go into the folder under the name.
    OwnXServer(const std::filesystem::path& folder, const std::string& name,
               const std::vector<std::string>& options) {
        const std::filesystem::path displayFile = folder / (name + ".display");
        std::vector<std::string> arguments{"/usr/bin/env", "Xvfb", "-displayfd", "1",
                                           "-nolisten",    "tcp",  "-noreset"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        m_server = std::make_unique<ChildProcess>(arguments, displayFile.string(),
                                                  (folder / (name + ".log")).string());
        // The number comes once the server takes connections.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (TestSupport::readFileText(displayFile).find('\n') == std::string::npos) {
            if (m_server->waitFor(std::chrono::milliseconds(20)) || std::chrono::steady_clock::now() > bound)
                return;
        }
        const std::string number = TestSupport::readFileText(displayFile);
        m_display = ":" + number.substr(0, number.find('\n'));
    }

    // ":N"; empty when the server did not start.
    const std::string& display() const { return m_display; }

    // Whether Xvfb is there to start.
    static bool available() { return TestSupport::runProgram({"Xvfb", "-help"}).status >= 0; }

private:
    std::unique_ptr<ChildProcess> m_server;
    std::string m_display;
};
