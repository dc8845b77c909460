#pragma once

#include <cstdint>

class PluginCore;

// The checks and locks of the host callback, selector by selector: the api
// version (1), the selector (3), then as the selector requires the instance
// (4), the argument record (5) and the context index (2), in that order;
// then the lock of the selector's context around one operation of the
// instance, or no lock for selectors 0, 1, 7, 37, 38 and 39. Pointers and
// counts inside a record are checked before use (5 for a missing pointer, 6
// for a count out of range). Selectors 3 and 4 serve nothing and answer 6.
// Each selector's rule, record check and handler are one row of the table
// in the source file.
//
// Exceptions from the operations pass through (the lock is released on the
// way out); PluginCoreCallback turns them into codes.
//
// Threads: as the wrapper calls: context 0 on its audio thread, context 1 on
// its user-interface thread, selectors 0 and 1 from the user-interface
// thread. The thread that creates an instance (selector 1) is that
// instance's user-interface thread: its run loop carries the instance's
// timers and its editor's windows, which are made and used there only. When
// that thread has ended, the next thread that makes a call listed below
// (one that needs that thread) adopts the instance: what lived on the ended
// thread's loop moves to the caller's
// (PluginCore::adoptIfUserInterfaceThreadEnded). The state and the
// parameters never adopt: a host's background thread, which runs no loop,
// would take the editor's thread with it.
//
// The calls that reach the editor - the editor (28), key and mouse events
// (29, 30), the parameter under a point (16), and custom data (40) in
// context 1 or with the editor's text code - run there. From any other
// thread such a call is handed to that thread's run loop, after the checks
// and before the lock, and the caller waits, holding no lock of the
// instance, until it has run there (inside KvRunLoopRunDue, or whatever
// else runs that loop). The parameter under a point (16) without an open
// editor is answered at once on the calling thread instead (nothing is
// under it). Refused, with one line on standard error, answering 7 for
// opening the editor and 6 for everything else:
//   - when that thread runs none of the calls handed to it for the whole
//     hand-off bound (it does not run its loop);
//   - at once when the wrapper makes the call from inside another call (from
//     one of the instance's calls into it), whose lock the instance's thread
//     could be waiting for.
// Answered 4 instead when a delete of the instance begins while the call
// waits: it is withdrawn.
// The state (31) runs on the calling thread, whichever it is (hosts save it
// from background threads), under the user-interface lock, which the
// instance's own user-interface work holds too (but for a modal loop's wait
// for input); an open editor on another thread hears of a restore there,
// afterwards.
//
// Only an instance that selector 1 has handed back is reached: a call or a
// delete on any other address (a gone instance, one still being made there,
// one whose making failed) answers 4 and reaches nothing.
//
// A delete (7) is never refused (but from inside another call off the
// instance's thread, as above, which leaves the instance as it was, or
// while another delete of it runs: 4), and once it returns nothing of the
// instance runs or calls the wrapper. Calls
// on the instance are counted while they run (InstanceCalls): from the
// delete's start later ones answer 4, and the delete waits for those of
// other threads still in flight (a block, a state save) before it takes
// anything apart. When they do not end within the bound (the hand-off
// bound, a second at least, counted from the delete's start for all its
// waits together: one is held up in the wrapper on a lock of the host's
// that the deleting thread holds), or the instance's thread neither takes
// the delete nor lets go of its work lock within it, the delete returns
// all the same: the wrapper hears no more of the instance, and the
// last of those calls, or the instance's thread at the end of its loop's
// round (or as the thread ends, when it runs no round first), takes it
// apart. A delete made from inside calls on the instance on the same thread
// (the wrapper deletes from a call-out of one, at any depth of such calls)
// returns at once, and the outermost of them takes the instance apart as it
// returns. From another thread it is handed over as above; when the
// instance's own code is on that thread's stack (a call on
// the instance, or its user-interface code, runs a modal loop - a text
// entry - that took the hand-off), the modal loops begun inside that code
// end first (the entry is cancelled), and the instance is deleted once that
// code has returned, while the caller waits. When that thread takes no call
// for the whole bound (busy outside the plug-in, or ended), the delete runs
// on the calling thread, closing the editor's windows from there: it holds
// the work lock of that thread's run loop (RunLoop::workLock), which that
// thread holds while it runs its loop and while it runs any call here, so
// the thread's window-system connection (Xlib without its own locks) is
// never used by two threads at once. Every other selector runs on the
// calling thread; on the instance's own thread, every call but the
// processing ones (21 to 23, which reach no window) holds that work lock.
//
// Builds without NDEBUG also check the thread of the selectors that belong to
// the user-interface context (28 to 32, but for the state, 31): called on any
// thread but the instance's, such a call is the host's fault and is reported with one line
// on standard error ("PluginCoreCallback: selector 28 called on a thread
// other than the instance's user-interface thread") before it is handed over
// or run as above. The audio thread cannot be told from any other, and a host
// with one thread processes on its user-interface thread, so the processing
// selectors are not checked.
class HostCallbackDispatcher {
public:
    // How long a call waits while the instance's user-interface thread runs
    // none of the calls handed to it: far beyond a run loop that is being
    // run, short of a host that seems hung.
    static constexpr std::uint32_t kDefaultHandOffTimeoutMs = 5000;

    static std::int32_t dispatch(std::int32_t api, std::uint32_t selector, std::uint32_t context,
                                 PluginCore* instance, void* args);

    // Sets the hand-off bound (tests shorten it); answers the previous one.
    static std::uint32_t setHandOffTimeoutMs(std::uint32_t timeoutMs);

    // Whether a call on the instance runs a modal loop on this thread (a box
    // over the editor that a console line opened): the innermost loop began
    // inside the outermost such call.
    static bool modalLoopInCallOn(const PluginCore* instance);
};
