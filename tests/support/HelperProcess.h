#pragma once

#include "support/SpawnArguments.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

extern char** environ;

// A helper program of the tests run to its end, with this process's
// environment (so it finds the same temporary settings folders): for the
// tests that check what a second process sees.

// Its exit status (-1 when it could not start or did not exit normally) and
// everything it printed.
struct HelperRun {
    int status = -1;
    std::string output;
};

// Starts the program; its standard output goes to outputFd unless that is
// negative. -1 when it cannot start.
inline pid_t spawnHelper(const std::string& program, const std::vector<std::string>& arguments,
                         int outputFd = -1) {
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = TestSupport::spawnArguments(argvStrings);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status of a started helper, once it has ended; -1 when it did not
// start or did not exit normally.
inline int waitForHelper(pid_t pid) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Runs the program to its end and collects what it printed.
inline HelperRun runHelper(const std::string& program, const std::vector<std::string>& arguments) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = spawnHelper(program, arguments, fds[1]);
    close(fds[1]);
    HelperRun run;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, std::size_t(n));
    close(fds[0]);
    run.status = waitForHelper(pid);
    return run;
}
