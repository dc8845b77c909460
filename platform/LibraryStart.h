#pragma once

// The library's start: what the plug-in library installs (its platform, the
// toolkit, the design tools, the product) runs at the first call a host
// makes into it, not while the loader maps it. A host that loads every
// plug-in to scan it, or loads this one and never calls it, pays the
// loader's work alone.
//
//     // the library, at load: one store
//     const bool g_registered = (Platform::setLibraryStart(&start), true);
//     // each entry point a host calls, first
//     Platform::startLibrary();
//
// Programs that link the layers themselves (the tests, the tools) register
// nothing, and startLibrary does nothing for them.
//
// Threads: setLibraryStart while the library loads, before a host can call
// it; startLibrary from any thread: the first call runs the start, calls
// made meanwhile wait for it, every later call reads one atomic flag and
// returns (no lock, no system call, no heap: the audio thread calls it with
// each block). The start must not call startLibrary itself.
namespace Platform {

void setLibraryStart(void (*start)() noexcept) noexcept;
void startLibrary() noexcept;

} // namespace Platform
