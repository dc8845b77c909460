#pragma once

#include "plugincore/PluginCoreCallback.h"
#include "plugincore/ReWireRecords.h"

#include <cstdint>

// The plug-in's core (libDe6RedarizCore.so), which this library hands every
// call to that it does not answer itself.
//
// Its file is the one beside this library's own file (the file mapped, so
// beside the installed library when the host loaded it through a link in a
// plug-in folder), never one from a search path, so no LD_LIBRARY_PATH or
// host folder can put another file there. At the first call that needs it,
// a scan's included, the file is checked without loading it: a regular file
// of this user or root that no one else may write, a shared object of this
// build's kind that holds every segment it names, and not this library
// itself (a link to it or a copy, whose entry points would hand each call
// back to themselves for good). A scan then describes the plug-in only when
// that check passed, so that a host does not list a plug-in it cannot create.
//
// The core is loaded at the first call handed over, by
// Platform::openOwnedLibrary (the same checks again on the open file, then
// the file loaded by its real path), RTLD_NOW | RTLD_LOCAL. A core that fails
// the check, cannot be loaded, lacks one of the entry points or turns out
// to be this library is reported with one line and not tried again: the
// calls then answer as the core does when it fails (see EntryPoints.cpp).
//
// The core stays loaded while this library is: it is closed when this
// library is unloaded or the process exits, unless it keeps itself loaded
// (below).
//
// At the process's edges: what outlives what. A host may exit at any moment
// (exit, a return from main, exit on another thread or in a signal handler),
// with instances it never deleted, after closing this library or not; it may
// fork, and start programs. The exit runs the plug-in's static destructors
// and exit handlers among the host's, and the host's own exit work may come
// after them while threads of the core still run. So:
// - The core is never unloaded while a thread of it runs. This library asks
//   the core first (KvCoreBeforeClose, library/LibraryEntry.cpp), and a core
//   with a thread still running (Util::threadsNotJoined: the audio link of
//   an instance the host never deleted, an HTTP helper not yet joined; the
//   ZeroMQ threads live only beside an audio link) keeps itself loaded for
//   the rest of the process, as it does for good once its desktop module is
//   in (library/DesktopModuleLoading.h). Its statics then go with the exit
//   while its threads run on.
// - No thread of the core uses a destroyed static. What the audio links use
//   past the exit is never destroyed (the clock, the thread control: see
//   platform/linux/NeverDestroyed.h). The HTTP helpers are stopped before
//   the statics and the HTTP and TLS libraries' own state go: the first
//   request initialises that library on the thread that posts it, before its
//   helper starts, and only then registers the exit handler that stops the
//   helpers (Network::HttpHelper). A static that owns a thread stops it in its
//   destructor (the default timer queue). Work the core leaves to a moment
//   of its own, on whatever thread comes to it (an instance's teardown left
//   to its thread's end, on a helper of the run loop's, or to the last call
//   out of the instance), runs only when it begins before the exit: the
//   exit then waits for it, bounded; once the exit has begun it is dropped,
//   and the instance goes with the process (Platform::WorkBeforeExit). A
//   host thread may end after the exit destroyed the statics (a host that
//   joins its threads in exit work of its own): the books its window-system
//   connection leaves as it goes are never destroyed.
// - The host's own threads may go on calling through the exit (its audio
//   thread, while another quits): what a call on an instance, or on a
//   deleted one's pointer, reads first (the instance registry) is left in
//   place by the exit, and the core stays, whether instances live or not
//   (a core closed before the exit, with no instance live, takes the
//   registry with it); processing reads no other static. Calls of the
//   user-interface side (an editor, the settings) do, and are the host's
//   to stop before it exits.
// - A forked child starts with none of the parent's threads, and nothing of
//   the core waits for or joins one of them: the HTTP helpers' books are
//   emptied in it, the default timer queue lets go of the parent's timer
//   thread unjoined and drops the parent's timers (the child's first timer
//   starts a thread of the child's), and the work before the exit counts
//   none of the parent's. So its instances, requests and timers start, and
//   its exit ends at once, whether it used the library or not. What the
//   child inherited of a thread's window-system connection and run loop
//   goes with its exit without a word on the parent's socket to the X
//   server, and without taking a descriptor out of the epoll set it shares
//   with the parent's loop. The instances the parent made, and their
//   windows, are not for the child's use.
// - A host may cancel one of its threads while it runs inside the library
//   (pthread_cancel): the thread unwinds from the waits without a bound of
//   their own (a hand-off still queued, which is withdrawn; a modal loop's
//   wait for input) through the entry points, and is cancelled on its
//   return from everything else (platform/ThreadCancellation.h). The
//   instance answers the next call as after a failed one. This library's
//   own first call checks and loads the core with cancellation blocked.
// - Every descriptor the plug-in opens is close-on-exec; the HTTP library's,
//   which are not, stay in the helper thread's own descriptor table
//   (Platform::useOwnDescriptorTable). No program the host starts inherits
//   one.
//
// Threads: any thread. The first call checks the file once, and the first
// call handed over loads the core once; the others wait for them. After
// that each call reads the verdict and the table through one acquire load
// each, with no lock and no system call, which the audio thread's calls
// rely on.
namespace Entry {

// The core's file, in this library's folder.
inline constexpr const char* kCoreLibraryFile = KV_CORE_LIBRARY_FILE;

// The core's exports that this library forwards to.
struct CoreEntryPoints {
    PluginCoreCallbackFunction pluginCoreCallback = nullptr;
    int (*runLoopGetFd)() = nullptr;
    int (*runLoopRunDue)() = nullptr;
    std::int32_t (*openDevice)(const ReWire::OpenRecord*) = nullptr;
    void (*closeDevice)() = nullptr;
    std::uint8_t (*isCloseOK)() = nullptr;
    void (*driveAudio)(const ReWire::DriveAudioInput*, ReWire::DriveAudioOutput*) = nullptr;
    void (*idle)() = nullptr;
    void (*setAudioInfo)(const ReWire::AudioInfoRecord*) = nullptr;
    std::uint8_t (*isPanelAppLaunched)() = nullptr;
    std::int32_t (*launchPanelApp)() = nullptr;
    std::int32_t (*quitPanelApp)() = nullptr;
    void (*getEventInfo)(void*) = nullptr;
    void (*getEventBusInfo)(void*) = nullptr;
    void (*getEventChannelInfo)(void*) = nullptr;
    void (*getEventControllerInfo)(void*) = nullptr;
    void (*getEventNoteInfo)(void*) = nullptr;
    // Called right before this library closes the core.
    void (*beforeClose)() = nullptr;
};

// Whether the core's file passed the check above (made at the first call of
// either function); false after the one line that says why not.
bool coreUsable() noexcept;

// The core's entry points, loading the core at the first call; null when it
// cannot be loaded.
const CoreEntryPoints* core() noexcept;

} // namespace Entry
