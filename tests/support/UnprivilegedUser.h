#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

// The ordinary user a test that runs as root becomes to meet what root's
// rights would let through: folder and file permissions.
constexpr uid_t kUnprivilegedUser = 65534;

// Another user, of no account, whose files and links stand for those that
// someone else placed beside the user's (with a group of the same number).
constexpr uid_t kAnotherUser = 12345;

// Makes the file or link (never its target) another user's: only root can.
inline bool giveToAnotherUser(const std::string& path) {
    return ::geteuid() == 0 && ::lchown(path.c_str(), kAnotherUser, kAnotherUser) == 0;
}

// Runs the call in a child process once `become` has made it another user,
// and answers the text the call gave back ("(the child failed)" when it
// could not become the user or did not end well).
inline std::string inChildProcess(const std::function<bool()>& become,
                                  const std::function<std::string()>& call) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return "(no pipe)";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        if (!become())
            ::_exit(2);
        const std::string text = call();
        const bool sent = ::write(pipe[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(pipe[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "(the child failed)";
    return text;
}

// Runs the call in a child process under an unprivileged user when this
// one is root (whom folder permissions do not stop), and answers the text
// the call gave back.
inline std::string asUnprivilegedUser(const std::function<std::string()>& call) {
    if (::geteuid() != 0)
        return call();
    return inChildProcess([] { return ::setgid(kUnprivilegedUser) == 0 && ::setuid(kUnprivilegedUser) == 0; },
                          call);
}

// Runs the call in a child process as the user, with the primary group and
// only the other groups given: a user of its own with groups of its own,
// which only root can become.
inline std::string asUser(uid_t user, gid_t group, const std::vector<gid_t>& groups,
                          const std::function<std::string()>& call) {
    return inChildProcess(
        [&] {
            return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(group) == 0 &&
                   ::setuid(user) == 0;
        },
        call);
}

} // namespace TestSupport
