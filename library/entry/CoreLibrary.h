#pragma once

#include "plugincore/PluginCoreCallback.h"
#include "plugincore/ReWireRecords.h"

#include <cstdint>

// The plug-in's core (libDe6RedarizCore.so), which this library hands every
// call to that it does not answer itself.
//
// Loaded at the first such call, by its absolute path only: the folder of
// this library's own file joined with the core's file name, opened with
// Platform::openOwnedLibrary (a regular file of this user or root that no one
// else may write, checked on the open file), RTLD_NOW | RTLD_LOCAL. Never from
// a search path, so no LD_LIBRARY_PATH or host folder can put another file
// there. A core that cannot be loaded, or lacks one of the entry points, is
// reported with one line and not tried again: the calls then answer as the
// core does when it fails (see EntryPoints.cpp).
//
// The core stays loaded while this library is: it is closed when this
// library is unloaded (a core that keeps itself loaded, as it does once its
// desktop module is in, stays).
//
// Threads: any thread. The first call loads the core once, the others wait
// for it; after that each call reads the table through one acquire load,
// with no lock and no system call, which the audio thread's calls rely on.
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

// The core's entry points, loading the core at the first call; null when it
// cannot be loaded.
const CoreEntryPoints* core() noexcept;

} // namespace Entry
