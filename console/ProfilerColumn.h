#pragma once

#include "console/profiler/BufferProfiler.h"

#include "kvbase/util/String.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace ConsoleCommand {

// What one column of a profiler report shows: elapsed time (ms, two
// decimals), frames, buffer length (ms, two decimals), CPU share of the
// buffer's duration (percent, one decimal), or nothing (a gap between two
// profilers).
enum class ProfilerColumnKind : int {
    ElapsedMs = 0,
    Samples = 1,
    BufferTimeMs = 2,
    CpuPercent = 3,
    Separator = 4
};

// One column of a profiler report: a snapshot of one profiler's log, read
// as the kind says. The snapshot is shared by every column of the same
// profiler, so that they all show the same buffers even while the audio
// thread goes on logging.
//
// User-interface thread; the profiler only needs to live while the report
// is formatted.
struct ProfilerColumn {
    using Snapshot = std::shared_ptr<const std::vector<DSP::BufferProfiler::Result>>;

    ProfilerColumnKind kind = ProfilerColumnKind::Separator;
    const DSP::BufferProfiler* profiler = nullptr;
    Snapshot results;

    static String title(ProfilerColumnKind kind);
};

// The report as tab-separated text, one line per row, for a spreadsheet:
// an optional line naming each profiler above its first column, the
// titles, then as many rows as the longest snapshot. With a reference
// column, buffer lengths (and so CPU shares) are those of the reference's
// buffers, row by row.
String formatProfilerTable(const std::vector<ProfilerColumn>& columns, bool withProfilerNames,
                           const ProfilerColumn* reference = nullptr);
// One cell; empty where the column has nothing to show at that row.
String formatProfilerCell(const ProfilerColumn& column, std::size_t row,
                          const ProfilerColumn* reference = nullptr);

} // namespace ConsoleCommand
