#pragma once

#include <ostream>
#include <string>
#include <vector>

// The stand-in host-format wrapper: loads the plug-in library, resolves
// PluginCoreCallback and the run-loop functions, answers the plug-in's calls
// into the wrapper (host name "testhost", gestures and requests logged) and
// drives the library as a wrapper would. run() takes the command-line
// arguments without the program name and answers the exit code.
namespace TestHost {

enum ExitCode : int {
    ExitOk = 0,
    ExitCallFailed = 1, // a selector answered an error, or no instance was made
    ExitUsage = 2,      // bad command line
    ExitLoad = 3,       // the library or one of its symbols could not be loaded
    ExitFile = 4,       // a WAV or state file could not be read or written
};

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// Asks a run that is processing to stop after the block in hand and finish
// as if its time were up (summary, WAV file, state, deletion). Safe to call
// from a signal handler.
void requestStop() noexcept;
// Whether a stop was requested.
bool stopRequested() noexcept;
// The host has its thread back from the plug-in (a call or a round of its
// run loop returned). progress() counts these; a signal handler reads it to
// tell a plug-in that holds the thread (a modal loop waiting for a person)
// from a run that is ending.
void noteProgress() noexcept;
unsigned progress() noexcept;

// The library next to this program: ../lib/libDe6Redariz.so from its folder.
std::string defaultLibraryPath();

} // namespace TestHost
