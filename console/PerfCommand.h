#pragma once

#include "console/ProfilerColumn.h"

#include "kvbase/util/String.h"

#include <cstdint>
#include <map>

namespace DSP {
class BufferProfiler;
class BufferProfilerRegistry;
} // namespace DSP

namespace ConsoleCommand {

// The console's "perf" command: shows and changes the buffer profilers'
// settings, lists the registered profilers by group, and copies one
// profiler's or one group's log to the clipboard as a table. Every answer
// is a modal box owned by the given native window; the command keeps no
// state between lines.
//
// User-interface thread only. Logs are copied into snapshots before they
// are formatted, so the audio thread may go on appending meanwhile; no lock
// is taken here beyond the registry's own.
class PerfCommand {
public:
    PerfCommand(DSP::BufferProfilerRegistry& registry, std::uintptr_t owner);

    // The whole line as typed, "perf" included (any ASCII case); a line not
    // starting with "perf" is ignored.
    void run(const String& line);

private:
    // Group key (0 without a group, else the group number + 1) to
    // profiler, in registration order within a key.
    using ProfilerGroups = std::multimap<unsigned int, DSP::BufferProfiler*>;

    void showPerfStatus();
    void showPerfUsage();
    void showProfilerList();
    void copyLog(const String& argument);
    void copyProfilerLog(DSP::BufferProfiler& profiler);
    void copyProfilerGroupLog(unsigned int group);
    ProfilerGroups buildProfilerGroups() const;

    // The warning for a report without results; %1 names what was asked
    // for, the texts differ for one profiler and for a group.
    void warnNoResults(const String& subject, bool group);
    void warnOverflow();
    void information(const String& caption, const String& text);
    void warning(const String& caption, const String& text);
    void error(const String& caption, const String& text);

    DSP::BufferProfilerRegistry& m_registry;
    std::uintptr_t m_owner;
};

} // namespace ConsoleCommand
