#pragma once

#include <functional>

namespace UI::Native {

// Runs the calling thread's run loop until a condition holds: the modal
// loop of message boxes and text entry, and the main loop of an application
// with a registered main window. Everything else of the thread (timers,
// painting, other windows' events) keeps running meanwhile.
//
// While it waits for the next event it lets go of the locks the thread
// registered with Atomic::InputWaitLocks (the instance's user-interface
// lock), and takes them back before it runs anything.
//
// Threads: the user-interface thread whose run loop it pumps; depth() and
// endLoopsDeeperThan() count and end that thread's loops only.
class ModalLoop {
public:
    // Returns once `done` answers true; it is asked after every round. Also
    // returns when endLoopsDeeperThan() ended it, with `done` still false:
    // its caller treats that as its owner going (a cancelled entry).
    static void runUntil(const std::function<bool()>& done);

    // The loops running on this thread, each inside the one before.
    static int depth();
    // Ends every loop of this thread deeper than `depth` after its current
    // round, the innermost first: what keeps code on the stack above that
    // point unwinds (an instance deleted while its text entry is open). A
    // loop started deeper before they have all returned ends at once too.
    static void endLoopsDeeperThan(int depth);

    // The application's main loop: runs until quit() (also a quit asked
    // before it started) and answers the exit code.
    static int runMain();
    static void quit(int exitCode);
};

} // namespace UI::Native
