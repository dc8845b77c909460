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
// library is unloaded (a core that keeps itself loaded, as it does once its
// desktop module is in, stays).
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
};

// Whether the core's file passed the check above (made at the first call of
// either function); false after the one line that says why not.
bool coreUsable() noexcept;

// The core's entry points, loading the core at the first call; null when it
// cannot be loaded.
const CoreEntryPoints* core() noexcept;

} // namespace Entry
