#pragma once

#include "support/SpawnArguments.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// For a test program that starts itself again as a child with a flag of its
// own ("--kv-some-child=<text>"): the text after the flag when this process
// was started with it. Read from /proc/self/cmdline, so that a static
// initialiser can run the child's work before the tests' main.
inline std::optional<std::string> childArgument(const std::string& flag) {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string argument;
    while (std::getline(cmdline, argument, '\0')) {
        if (argument.rfind(flag, 0) == 0)
            return argument.substr(flag.size());
    }
    return std::nullopt;
}

// A program the test starts, with its output in files, that never outlives
// the test: the destructor ends it (SIGTERM, then SIGKILL) when it still runs.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& arguments, const std::string& outPath,
                 const std::string& errPath) {
        std::vector<char*> argv = TestSupport::spawnArguments(arguments);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int error = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            throw std::runtime_error("cannot start " + arguments[0]);
    }
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit status once it has ended within the bound; nothing while it runs.
    std::optional<int> waitFor(std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            if (m_status)
                return m_status;
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return m_status;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // True when the signal was sent.
    bool signal(int number) { return ::kill(m_pid, number) == 0; }

    // Asks it to end, and makes it end when it does not within 5 s.
    std::optional<int> stop() {
        if (m_status)
            return m_status;
        ::kill(m_pid, SIGTERM);
        if (auto status = waitFor(std::chrono::seconds(5)))
            return status;
        ::kill(m_pid, SIGKILL);
        return waitFor(std::chrono::seconds(5));
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};
