#pragma once

#include "platform/ProgramLauncher.h"

#include <mutex>
#include <sys/types.h>
#include <vector>

namespace Platform {

// Starts programs with posix_spawnp. The child gets the default signal
// dispositions and an empty signal mask whatever the host set up, and none of
// the host's file descriptors beyond standard input, output and error.
//
// The launcher does not wait for its children: a program such as xdg-open may
// run until the document's viewer closes. Finished children are reaped without
// blocking at the next launch and when the launcher is destroyed.
class PosixProgramLauncher : public ProgramLauncher {
public:
    PosixProgramLauncher() = default;
    ~PosixProgramLauncher() override;
    PosixProgramLauncher(const PosixProgramLauncher&) = delete;
    PosixProgramLauncher& operator=(const PosixProgramLauncher&) = delete;

    bool launch(const std::vector<std::string>& arguments) override;
    // Waits for the child on a pidfd (or, where the kernel has none, looks
    // at it every 10 ms); a child still running at the end of the grace is
    // kept to be reaped later. A host that ignores SIGCHLD leaves no exit
    // status to read: a child that started then counts as a success.
    bool launchAndWatch(const std::vector<std::string>& arguments, std::chrono::milliseconds grace) override;

private:
    bool spawn(const std::vector<std::string>& arguments, pid_t& child);
    void reapFinished();

    std::mutex m_mutex;
    std::vector<pid_t> m_children;
};

} // namespace Platform
