/*
 * Starts other programs with posix_spawnp and collects their exit statuses, so that finished
 * children do not pile up as zombies in the host process. Both launch calls go through spawn; a
 * child that is not waited for to its end joins m_children, under m_mutex, and is collected at a
 * later spawn or in the destructor. The free functions at the end hand out the launcher in use and
 * let a caller put another in its place.
 */
#include "platform/linux/PosixProgramLauncher.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>

extern char** environ;

namespace Platform {
namespace {

// Guards g_launcher, where null stands for the system launcher.
std::mutex g_launcherMutex;
std::shared_ptr<ProgramLauncher> g_launcher;

std::shared_ptr<ProgramLauncher> systemLauncher() {
    static const std::shared_ptr<ProgramLauncher> launcher = std::make_shared<PosixProgramLauncher>();
    return launcher;
}

// Owns the spawn attributes and file actions for one call.
class SpawnSetup {
public:
    SpawnSetup() {
        // Each init is recorded by itself, because the destructor may only destroy what was
        // initialised.
        m_attributesReady = posix_spawnattr_init(&m_attributes) == 0;
        m_actionsReady = posix_spawn_file_actions_init(&m_actions) == 0;
    }
    ~SpawnSetup() {
        if (m_attributesReady) {
            posix_spawnattr_destroy(&m_attributes);
        }
        if (m_actionsReady) {
            posix_spawn_file_actions_destroy(&m_actions);
        }
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool prepare() {
        if (!m_attributesReady || !m_actionsReady) {
            return false;
        }
        // A host may block signals or ignore SIGCHLD and the like; the
        // program it opens should not inherit that.
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        // The two set calls only store the signal sets; without the flags the child would ignore
        // them.
        if (posix_spawnattr_setsigmask(&m_attributes, &none) != 0 ||
            posix_spawnattr_setsigdefault(&m_attributes, &all) != 0 ||
            posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0) {
            return false;
        }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // The host's sockets and files are none of the program's business.
        if (posix_spawn_file_actions_addclosefrom_np(&m_actions, 3) != 0) {
            return false;
        }
#endif
        return true;
    }

    const posix_spawnattr_t* attributes() const {
        return &m_attributes;
    }
    const posix_spawn_file_actions_t* actions() const {
        return &m_actions;
    }

private:
    posix_spawnattr_t m_attributes{};
    posix_spawn_file_actions_t m_actions{};
    bool m_attributesReady = false;
    bool m_actionsReady = false;
};

int waitBlocking(pid_t child, int& status) {
    pid_t result = 0;
    do {
        result = waitpid(child, &status, 0);
    } while (result < 0 && errno == EINTR);
    return result;
}

// The child's wait status when it ended within the grace; nothing while it
// still runs.
std::optional<int> waitForExit(pid_t child, std::chrono::milliseconds grace) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + grace;
    // Called by number, so no C library wrapper is needed. The descriptor becomes readable when
    // the child ends, which lets poll sleep for the whole grace; where the call fails, the loop
    // below asks every 10 ms instead.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (pidfd >= 0) {
        int ready = 0;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd entry{pidfd, POLLIN, 0};
            // The time left is worked out again after each interrupting signal, so signals cannot
            // stretch the grace. Once it is used up the timeout is 0, which still looks once.
            ready = poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
            if (ready >= 0 || errno != EINTR)
                break;
        }
        close(pidfd);
        // A timeout and a failed poll both count as still running; the caller then keeps the child
        // for later collection.
        if (ready <= 0)
            return std::nullopt;
    } else {
        for (;;) {
            int status = 0;
            const pid_t result = waitpid(child, &status, WNOHANG);
            if (result == child)
                return status;
            // A status of 0 reads as a normal exit with code 0, so launchAndWatch reports success
            // when the real status is lost.
            if (result < 0 && errno != EINTR)
                return 0; // ECHILD: the host reaps its children itself
            if (Clock::now() >= deadline)
                return std::nullopt;
            const timespec step{0, 10'000'000};
            nanosleep(&step, nullptr);
        }
    }
    int status = 0;
    if (waitBlocking(child, status) != child)
        return 0; // ECHILD: the host reaps its children itself
    return status;
}

} // namespace

// Collects only what has already ended; programs still running are neither waited for nor stopped.
PosixProgramLauncher::~PosixProgramLauncher() {
    reapFinished();
}

bool PosixProgramLauncher::launch(const std::vector<std::string>& arguments) {
    pid_t child = 0;
    if (!spawn(arguments, child))
        return false;
    // Taken only after spawn has returned: spawn locks the same mutex, which is not recursive.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_children.push_back(child);
    return true;
}

bool PosixProgramLauncher::launchAndWatch(const std::vector<std::string>& arguments,
                                          std::chrono::milliseconds grace) {
    pid_t child = 0;
    if (!spawn(arguments, child))
        return false;
    const std::optional<int> status = waitForExit(child, grace);
    // Still running after the grace counts as a successful start.
    if (!status) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_children.push_back(child);
        return true;
    }
    // Exit code 0 within the grace gives true; exit code 1 or death by a signal gives false.
    return WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

bool PosixProgramLauncher::spawn(const std::vector<std::string>& arguments, pid_t& child) {
    if (arguments.empty() || arguments.front().empty()) {
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        // The pointers lead into the caller's strings, which outlive the spawn call; the cast only
        // meets its signature, as it does not write to them.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (!setup.prepare()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        reapFinished();
    }
    // A name without a slash is looked up in PATH. The call returns an error number instead of
    // setting errno, so 0 is success.
    return posix_spawnp(&child, argv[0], setup.actions(), setup.attributes(), argv.data(), environ) == 0;
}

void PosixProgramLauncher::reapFinished() {
    // Takes no lock itself, so spawn holds m_mutex around it. A child still running gives 0 from
    // waitpid and stays in the list, as does one whose call was interrupted.
    m_children.erase(std::remove_if(m_children.begin(), m_children.end(),
                                    [](pid_t child) {
                                        int status = 0;
                                        const pid_t result = waitpid(child, &status, WNOHANG);
                                        // ECHILD: the host reaped it for us.
                                        return result == child || (result < 0 && errno != EINTR);
                                    }),
                     m_children.end());
}

std::shared_ptr<ProgramLauncher> programLauncher() {
    std::lock_guard<std::mutex> lock(g_launcherMutex);
    // The caller shares ownership, so a launcher replaced meanwhile lives on until the caller lets
    // go of it.
    return g_launcher ? g_launcher : systemLauncher();
}

std::shared_ptr<ProgramLauncher> setProgramLauncher(std::shared_ptr<ProgramLauncher> launcher) {
    std::lock_guard<std::mutex> lock(g_launcherMutex);
    // Never null, so the caller can pass it back later to restore what was in use. Passing null
    // brings back the system launcher.
    std::shared_ptr<ProgramLauncher> previous = g_launcher ? g_launcher : systemLauncher();
    g_launcher = std::move(launcher);
    return previous;
}

} // namespace Platform
