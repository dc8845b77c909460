#include "TestHost.h"

#include <csignal>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A message box or prompt of the plug-in holds the thread in the plug-in's
// own modal loop, which waits for a person and never looks at the stop. The
// first signal asks the run to stop; when the plug-in then holds the thread
// in one call for this long, or a second signal comes, the process ends at
// once. A run that is ending keeps getting its thread back and is left to
// end as usual.
constexpr unsigned kStopGraceSeconds = 3;

volatile std::sig_atomic_t g_firstSignal = 0;
// TestHost::progress() when the grace began.
volatile std::sig_atomic_t g_progressMark = 0;

extern "C" void endNow(int) {
    static const char message[] = "testhost: stopped while the plug-in held the thread (a message box or "
                                  "prompt); no summary\n";
    const ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
    static_cast<void>(ignored);
    ::_exit(128 + (g_firstSignal ? static_cast<int>(g_firstSignal) : SIGTERM));
}

extern "C" void graceOver(int signal) {
    const auto now = static_cast<std::sig_atomic_t>(TestHost::progress());
    if (now == g_progressMark)
        endNow(signal);
    g_progressMark = now;
    ::alarm(kStopGraceSeconds);
}

// Ctrl-C ends the run the way its time running out would, so the summary is
// printed and the WAV file is complete.
extern "C" void stopRunning(int signal) {
    if (g_firstSignal)
        endNow(signal);
    g_firstSignal = signal;
    g_progressMark = static_cast<std::sig_atomic_t>(TestHost::progress());
    TestHost::requestStop();
    ::alarm(kStopGraceSeconds);
}

void onSignal(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // As std::signal has it: the host's file writes go on after a signal.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    onSignal(SIGINT, stopRunning);
    onSignal(SIGTERM, stopRunning);
    onSignal(SIGALRM, graceOver);
    const int status = TestHost::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    ::alarm(0);
    return status;
}
