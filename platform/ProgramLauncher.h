#pragma once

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
};

// The launcher the shell services use: the system one (posix_spawnp) unless a
// test has put another in its place. Both are safe from any thread.
std::shared_ptr<ProgramLauncher> programLauncher();
// Installs `launcher` (the system one when null) and returns the one it replaced.
std::shared_ptr<ProgramLauncher> setProgramLauncher(std::shared_ptr<ProgramLauncher> launcher);

} // namespace Platform
