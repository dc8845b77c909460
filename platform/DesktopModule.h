#pragma once

#include "platform/AccessibilityBus.h"
#include "platform/ClipboardBackend.h"
#include "platform/DragAndDrop.h"
#include "platform/FontEngine.h"
#include "platform/PngLibrary.h"
#include "platform/RunLoop.h"
#include "platform/SystemInfo.h"
#include "platform/WindowSystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The boundary between the plug-in library and its desktop module
// (libDe6RedarizDesktop.so: the X11 window system and the font back end),
// which the library loads at the first window or font so that a host's scan
// of the library loads neither.
//
// The module keeps no copy of the platform's process state (the window
// system's maker, the threads' run loops, the desktop size source, the
// libpng table): it reaches the library's through KvDesktopHostCalls, a
// table of the library's own functions handed to KvDesktopModuleOpen. Both
// files come from one build, so the C++ types in the signatures agree; the
// layouts below are pinned all the same, as a module of another build may
// lie beside the library.

// The library's stateful platform functions, as the module calls them.
struct KvDesktopHostCalls {
    // kKvDesktopCallsVersion; sizeof(KvDesktopHostCalls).
    std::uint32_t version;
    std::uint32_t size;
    void (*setWindowSystemMaker)(Platform::WindowSystem::Maker maker);
    std::shared_ptr<Platform::WindowSystem> (*windowSystemForCurrentThread)();
    void (*setDragAndDropMaker)(Platform::DragAndDrop::Maker maker);
    void (*setDesktopSizeSource)(std::shared_ptr<const Platform::DesktopSizeSource> source);
    std::shared_ptr<Platform::RunLoop> (*runLoopForCurrentThread)();
    const Platform::PngLibrary* (*pngLibrary)();
};

// What the module offers: the makers of the desktop back ends.
struct KvDesktopModule {
    // kKvDesktopCallsVersion, the version the module was opened with.
    std::uint32_t version;
    std::uint32_t reserved;
    void (*registerWindowSystem)();
    std::shared_ptr<Platform::ClipboardBackend> (*makeClipboard)();
    std::shared_ptr<Platform::FontEngine> (*makeFontEngine)();
    // The bridge of one user-interface thread to the desktop's accessibility
    // bus.
    std::shared_ptr<Platform::AccessibilityBus> (*makeAccessibilityBus)(
        std::shared_ptr<Platform::AccessibleTree> tree);
};

// Raised with any change to either table, so that a module of another build
// refuses the library's table rather than call through the wrong slot.
inline constexpr std::uint32_t kKvDesktopCallsVersion = 2;

static_assert(offsetof(KvDesktopHostCalls, version) == 0);
static_assert(offsetof(KvDesktopHostCalls, size) == 4);
static_assert(offsetof(KvDesktopHostCalls, setWindowSystemMaker) == 8);
static_assert(offsetof(KvDesktopHostCalls, windowSystemForCurrentThread) == 16);
static_assert(offsetof(KvDesktopHostCalls, setDragAndDropMaker) == 24);
static_assert(offsetof(KvDesktopHostCalls, setDesktopSizeSource) == 32);
static_assert(offsetof(KvDesktopHostCalls, runLoopForCurrentThread) == 40);
static_assert(offsetof(KvDesktopHostCalls, pngLibrary) == 48);
static_assert(sizeof(KvDesktopHostCalls) == 56);
static_assert(offsetof(KvDesktopModule, version) == 0);
static_assert(offsetof(KvDesktopModule, registerWindowSystem) == 8);
static_assert(offsetof(KvDesktopModule, makeClipboard) == 16);
static_assert(offsetof(KvDesktopModule, makeFontEngine) == 24);
static_assert(offsetof(KvDesktopModule, makeAccessibilityBus) == 32);
static_assert(sizeof(KvDesktopModule) == 40);

// The module's one export. Null when the version or size of the table is not
// the module's own.
extern "C" {
using KvDesktopModuleOpenFunction = const KvDesktopModule* (*)(const KvDesktopHostCalls* calls,
                                                               std::uint32_t callsVersion);
}
inline constexpr const char* kKvDesktopModuleEntry = "KvDesktopModuleOpen";
// Its file, in the folder of the library that loads it.
inline constexpr const char* kKvDesktopModuleFile = "libDe6RedarizDesktop.so";

namespace Platform {

// The library's side of the table, filled with its own functions.
const KvDesktopHostCalls& desktopHostCalls() noexcept;

// How the stand-ins the library installs until the module is loaded
// (LazyFontEngine, LazyClipboard) reach it.
struct DesktopModuleSource {
    // Loads the module at the first call; null when it cannot be loaded,
    // then and at every later call.
    const KvDesktopModule* (*load)() noexcept = nullptr;
    // Whether it is loaded, without loading it.
    bool (*loaded)() noexcept = nullptr;
};

} // namespace Platform
