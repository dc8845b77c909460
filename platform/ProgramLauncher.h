#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// Starts a program from an argument vector, never through a shell, so no
// character of an argument is interpreted. arguments[0] is the program, looked
// up on PATH. The caller does not wait for it to finish.
//
// Any thread may call launch().
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // True when the program was started.
    virtual bool launch(const std::vector<std::string>& arguments) = 0;
    // Starts the program like launch() and watches it for up to `grace`:
    // true when it started and either exited with status 0 in that time or
    // still runs at its end. For an opener whose failure shows only in its
    // exit status (xdg-open with nothing to open the URL). The caller waits
    // for at most `grace`. By default, launch() alone.
    virtual bool launchAndWatch(const std::vector<std::string>& arguments, std::chrono::milliseconds grace) {
        (void)grace;
        return launch(arguments);
    }
};

// The launcher the shell services use: the system one (posix_spawnp) unless a
// test has put another in its place. Both are safe from any thread.
std::shared_ptr<ProgramLauncher> programLauncher();
// Installs `launcher` (the system one when null) and returns the one it replaced.
std::shared_ptr<ProgramLauncher> setProgramLauncher(std::shared_ptr<ProgramLauncher> launcher);

} // namespace Platform
