#pragma once

#include "platform/DesktopModule.h"

namespace Platform {

// The desktop module (the X11 window system and the font back end), loaded
// from this library's own folder at the first call, which hands it the
// library's table of platform functions. Null when it cannot be loaded: no
// file beside the library, one that others may write or that is not ours,
// one cut short (Platform::openOwnedLibrary) or one of another build; one
// line on the debug output names the file and why then.
// Never loaded again after a failure.
//
// A loaded module stays for the life of the process (its handle is never
// closed): the library's statics and the threads' connections hold its
// objects until their own ends. So does this library from then on, as the
// module calls its functions: a host's close of it unloads nothing (the
// rule at the process's edges: library/entry/CoreLibrary.h).
//
// Threads: any thread; the first caller loads, the others wait for it.
const KvDesktopModule* desktopModule() noexcept;
// Whether desktopModule() has loaded the module, without loading it.
bool desktopModuleLoaded() noexcept;

} // namespace Platform
