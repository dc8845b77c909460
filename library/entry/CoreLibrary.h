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
//   destructor (the default timer queue).
// - The host's own threads may go on calling through the exit (its audio
//   thread, while another quits): what a call on an instance, or on a
//   deleted one's pointer, reads first (the instance registry) is left in
//   place by the exit, and the core stays, whether instances live or not
//   (a core closed before the exit, with no instance live, takes the
//   registry with it); processing reads no other static. Calls of the
//   user-interface side (an editor, the settings) do, and are the host's
//   to stop before it exits.
// - A forked child starts with none of the parent's threads: the HTTP
//   helpers' books are emptied in it, so its instances and requests start
//   and its exit does not wait for the parent's. The instances the parent
//   made are not for the child's use.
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
