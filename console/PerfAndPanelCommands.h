#pragma once

namespace ConsoleCommand {

class Delegate;
class Manager;

// Installs what the console's "perf" and "parampanel" run: the buffer
// profilers' settings, list and logs (through the library's profiler
// registry, boxes owned by the native window of the delegate's frame), and
// the toggle of the parameter panel's window, which is built on first use
// and kept while the manager lives.
//
// User-interface thread only; the delegate outlives the manager.
void installPerfAndPanelCommands(Manager& manager, Delegate& delegate);

} // namespace ConsoleCommand
