#pragma once

#include "support/SpawnArguments.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// Windows of the X display as a user meets them, found and watched with
// xdotool and xwininfo: for the tests that drive another process's windows
// (the test host's editor, its boxes and tools) and cannot hear that
// process's events.
//
// Each wait asks again until what it waits for holds or its bound runs
// out, and then says what it waited for. xdotool ends at the first X
// error, and a search meets one whenever a window goes away while it looks
// at it (a box closing, a tool window replaced): a search that failed so
// is asked again, never taken for "no such window".
namespace TestSupport {

// How long a window may take to come or go. A sanitized test host on two
// loaded cores shows its first box within about 10 s of its start; a
// passing run never waits this out.
inline constexpr std::chrono::seconds kWindowBound{90};

// How long one X tool may run before it is stopped: most only ask the
// server, but xclip waits for the selection's owner, a slow host.
inline constexpr std::chrono::seconds kToolBound{60};

struct ProgramRun {
    // The exit status; -1 when it did not start, was stopped at its bound
    // or ended on a signal.
    int status = -1;
    bool timedOut = false;
    std::string output;
    std::string errors;
};

// Runs a program found on PATH with the arguments, without a shell, and
// collects what it writes; stopped (SIGKILL) when it runs past the bound.
inline ProgramRun runProgram(const std::vector<std::string>& arguments,
                             std::chrono::milliseconds bound = kToolBound) {
    ProgramRun run;
    int out[2];
    int err[2];
    if (arguments.empty() || ::pipe2(out, O_CLOEXEC) != 0)
        return run;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    std::vector<char*> argv = spawnArguments(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        run.errors = "cannot start " + arguments[0];
        return run;
    }

    const auto deadline = std::chrono::steady_clock::now() + bound;
    pollfd ends[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&run.output, &run.errors};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(ends, 2, static_cast<int>(std::min<long long>(left.count(), 1000))) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (ends[i].fd < 0 || !(ends[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t got = ::read(ends[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(ends[i].fd);
                ends[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& end : ends) {
        if (end.fd >= 0)
            ::close(end.fd);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!run.timedOut && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

// The title as an extended regular expression that matches it alone.
inline std::string exactTitlePattern(const std::string& title) {
    std::string pattern = "^";
    for (const char c : title) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

// The viewable windows titled exactly so, as decimal ids; nothing when the
// search could not tell (it failed part-way).
inline std::optional<std::vector<std::string>> visibleWindowsTitled(const std::string& title) {
    // xdotool matches names without regard to case: each find is checked.
    const ProgramRun search =
        runProgram({"xdotool", "search", "--onlyvisible", "--name", exactTitlePattern(title)});
    if (search.status == 1 && search.output.empty() && search.errors.empty())
        return std::vector<std::string>{};
    if (search.status != 0)
        return std::nullopt;
    std::vector<std::string> ids;
    std::size_t begin = 0;
    while (begin < search.output.size()) {
        const std::size_t end = std::min(search.output.find('\n', begin), search.output.size());
        const std::string id = search.output.substr(begin, end - begin);
        begin = end + 1;
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const ProgramRun name = runProgram({"xdotool", "getwindowname", id});
        if (name.status != 0)
            return std::nullopt;
        if (name.output == title + "\n")
            ids.push_back(id);
    }
    return ids;
}

// A window waited for: its decimal id, or, when it did not come, what was
// waited for.
struct WindowWait {
    std::string id;
    std::string failure;

    explicit operator bool() const { return !id.empty(); }
};

namespace Detail {

inline std::string secondsText(std::chrono::milliseconds bound) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(bound.count()) / 1000.0);
    return text;
}

// Asks `ready` until it answers true, or the bound runs out; `ready`
// answers false also while it cannot tell. Each question starts programs,
// which take the cores from the process awaited: the pause between them
// grows from 10 ms to 100 ms.
template <typename Ready>
bool pollUntil(std::chrono::milliseconds bound, Ready&& ready) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::chrono::milliseconds pause(10);
    for (;;) {
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
}

} // namespace Detail

// Waits until a viewable window titled exactly `title` shows that is none
// of `handled` (windows answered before, which may still be on their way
// off the screen while the next of the same title is awaited).
inline WindowWait waitForVisibleWindow(const std::string& title, const std::set<std::string>& handled = {},
                                       std::chrono::milliseconds bound = kWindowBound) {
    WindowWait found;
    Detail::pollUntil(bound, [&] {
        const auto ids = visibleWindowsTitled(title);
        if (!ids)
            return false;
        for (const std::string& id : *ids) {
            if (!handled.count(id)) {
                found.id = id;
                return true;
            }
        }
        return false;
    });
    if (!found)
        found.failure =
            "no window titled \"" + title + "\"" +
            (handled.empty() ? std::string()
                             : " other than the " + std::to_string(handled.size()) + " handled before") +
            " was shown within " + Detail::secondsText(bound);
    return found;
}

// Whether the window is viewable: false once it is unmapped or destroyed;
// nothing when xwininfo could not tell.
inline std::optional<bool> windowViewable(const std::string& id) {
    const ProgramRun info = runProgram({"xwininfo", "-id", id});
    if (info.status == 0)
        return info.output.find("Map State: IsViewable") != std::string::npos;
    if (info.errors.find("No such window") != std::string::npos ||
        info.errors.find("BadWindow") != std::string::npos)
        return false;
    return std::nullopt;
}

// Waits until the window is no longer viewable (unmapped or destroyed);
// `what` names it in the failure.
inline ::testing::AssertionResult waitUntilWindowGone(const std::string& id, const std::string& what,
                                                      std::chrono::milliseconds bound = kWindowBound) {
    if (Detail::pollUntil(bound, [&] { return windowViewable(id) == std::optional<bool>(false); }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << what << " (window " << id << ") was still shown after " << Detail::secondsText(bound);
}

// Waits until no viewable window is titled exactly `title`.
inline ::testing::AssertionResult waitUntilNoWindowTitled(const std::string& title,
                                                          std::chrono::milliseconds bound = kWindowBound) {
    if (Detail::pollUntil(bound, [&] {
            const auto ids = visibleWindowsTitled(title);
            return ids && ids->empty();
        }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "a window titled \"" << title << "\" was still shown after " << Detail::secondsText(bound);
}

// Gives the window the keyboard focus, then presses the keys (xdotool's
// names, separated by spaces) through the server (XTEST) as a user's
// keyboard would. Sent to the window itself (xdotool key --window), a key
// would be a synthetic event whenever the focus had moved meanwhile, and a
// key that closes the window would lose its release.
inline ::testing::AssertionResult pressKeysIn(const std::string& id, const std::string& keys) {
    const ProgramRun focus = runProgram({"xdotool", "windowfocus", "--sync", id});
    if (focus.status != 0)
        return ::testing::AssertionFailure()
               << "window " << id << " did not take the focus: " << focus.errors;
    std::vector<std::string> arguments{"xdotool", "key"};
    std::size_t begin = 0;
    while (begin < keys.size()) {
        const std::size_t end = std::min(keys.find(' ', begin), keys.size());
        if (end > begin)
            arguments.push_back(keys.substr(begin, end - begin));
        begin = end + 1;
    }
    const ProgramRun pressed = runProgram(arguments);
    if (pressed.status != 0)
        return ::testing::AssertionFailure() << "xdotool could not press " << keys << ": " << pressed.errors;
    return ::testing::AssertionSuccess();
}

} // namespace TestSupport
