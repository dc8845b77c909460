#pragma once

namespace ConsoleCommand {

class Delegate;
class Manager;

// Registers "perf" (the buffer profilers' settings, list and logs, through
// the library's profiler registry) and "parampanel" (toggles the parameter
// panel's window, built on first use and kept while the manager lives).
// The boxes of "perf" are owned by the native window of the delegate's
// frame.
//
// User-interface thread only; the delegate outlives the manager.
void addPerfAndPanelCommands(Manager& manager, Delegate& delegate);

} // namespace ConsoleCommand
