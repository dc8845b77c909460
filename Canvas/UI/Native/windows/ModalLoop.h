#pragma once

#include <functional>

namespace UI::Native {

// Runs the calling thread's run loop until a condition holds: the modal
// loop of message boxes and text entry, and the main loop of an application
// with a registered main window. Everything else of the thread (timers,
// painting, other windows' events) keeps running meanwhile.
//
// Threads: the user-interface thread whose run loop it pumps.
class ModalLoop {
public:
    // Returns once `done` answers true; it is asked after every round.
    static void runUntil(const std::function<bool()>& done);

    // The application's main loop: runs until quit() (also a quit asked
    // before it started) and answers the exit code.
    static int runMain();
    static void quit(int exitCode);
};

} // namespace UI::Native
