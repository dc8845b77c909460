#pragma once

// The two functions through which the host's user-interface thread drives
// the plug-in's run loop (timers, posted messages, the window connection).
// Exported by the plug-in library with C linkage beside PluginCoreCallback.
// Both act on the run loop of the calling thread, which they create on first
// use; call them on the thread that creates the plug-in's instances and
// calls their user-interface selectors. The instances' timers and editor
// windows live on that loop, and the calls that belong there but come from
// another thread wait for it to run (see PluginCoreCallback.h).
//
// A host loop:
//     int fd = KvRunLoopGetFd();
//     int timeout = KvRunLoopRunDue();
//     for (;;) { wait until fd is readable or `timeout` ms passed (-1: no limit);
//                timeout = KvRunLoopRunDue(); }
// A wrapper that owns another run loop registers fd as a readable source and
// a timer for the returned milliseconds.

#define KV_RUN_LOOP_EXPORT __attribute__((visibility("default")))

extern "C" {

// A descriptor that becomes readable when the run loop has work; the same
// descriptor on every call from one thread. -1 when the loop cannot be made.
KV_RUN_LOOP_EXPORT int KvRunLoopGetFd(void);

// Runs what is due (ready descriptors, posted messages, elapsed timers) and
// answers the milliseconds until the next timer, 0 when work is waiting, -1
// when no timer is set. A failure inside is reported with one line on
// standard error and answers 0, so the host comes back soon.
KV_RUN_LOOP_EXPORT int KvRunLoopRunDue(void);
}
