/*
 * Runs the test editor from the command line: parses the options, opens the log, then serves until
 * SIGINT or SIGTERM sets a flag that the server's loop polls. The exit code is 2 for bad
 * arguments, 1 when the log or the server fails, and 0 otherwise.
 */
#include "EditorOptions.h"
#include "EditorServer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The type a signal handler may portably write; the handler does nothing else.
volatile std::sig_atomic_t g_stopRequested = 0;

extern "C" void requestStop(int) {
    g_stopRequested = 1;
}

} // namespace

int main(int argc, char** argv) {
    const auto parsed = TestEditor::EditorOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::cerr << "testeditor: " << parsed.error << "\nTry 'testeditor --help'.\n";
        return 2;
    }
    const TestEditor::EditorOptions& options = parsed.options;
    if (options.help) {
        std::cout << TestEditor::EditorOptions::usage();
        return 0;
    }

    std::ofstream logFile;
    if (!options.logPath.empty()) {
        // Appends, so the lines of earlier runs survive.
        logFile.open(options.logPath, std::ios::out | std::ios::app);
        if (!logFile) {
            std::cerr << "testeditor: cannot open log file '" << options.logPath
                      << "': " << std::strerror(errno) << "\n";
            return 1;
        }
    }
    // Status messages go to std::cerr, which keeps them out of a log written to standard output.
    std::ostream& log = options.logPath.empty() ? std::cout : logFile;

    // Installed before the server exists, so a signal during start-up is remembered until run
    // asks.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    try {
        TestEditor::EditorServer server(options, log);
        std::cerr << "testeditor: listening on " << server.endpoint() << "\n";
        server.run([] { return g_stopRequested != 0; });
        std::cerr << "testeditor: stopped after " << server.requestCount() << " requests\n";
    } catch (const std::exception& e) {
        std::cerr << "testeditor: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
