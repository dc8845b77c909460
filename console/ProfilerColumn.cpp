/*
 * Turns snapshots of profiler logs into tab-separated text. formatProfilerTable() writes the
 * optional names line and the titles, then asks formatProfilerCell() for the cells, row by row.
 * Rows are matched by index alone: row n shows the n-th entry of each log, and a shorter log
 * leaves empty cells below its end.
 */
#include "console/ProfilerColumn.h"

#include <algorithm>

namespace ConsoleCommand {

String ProfilerColumn::title(ProfilerColumnKind kind) {
    switch (kind) {
    case ProfilerColumnKind::ElapsedMs:
        return "Elapsed (ms)";
    case ProfilerColumnKind::Samples:
        return "Samples";
    case ProfilerColumnKind::BufferTimeMs:
        return "Buffer Time (ms)";
    case ProfilerColumnKind::CpuPercent:
        return "% CPU";
    case ProfilerColumnKind::Separator:
        break;
    }
    return "";
}

namespace {

// A column without a snapshot, such as a default separator, counts as empty and adds no rows.
std::size_t snapshotSize(const ProfilerColumn& column) {
    return column.results ? column.results->size() : 0;
}

} // namespace

String formatProfilerCell(const ProfilerColumn& column, std::size_t row, const ProfilerColumn* reference) {
    if (column.kind == ProfilerColumnKind::Separator || !column.profiler || row >= snapshotSize(column))
        return "";
    const DSP::BufferProfiler::Result& result = (*column.results)[row];
    // Blanks this row in all columns of the profiler, Samples included.
    if (result.elapsed < 0.0f)
        return "";
    // Seconds become milliseconds. An elapsed time of 0.0025 with 480 frames of 1/48000 s each
    // gives 2.50 ms, a buffer of 10.00 ms and a share of 25.0 percent.
    const double elapsedMs = static_cast<double>(result.elapsed) * 1000.0;
    double bufferMs = 0.0;
    double cpuPercent = 0.0;
    // A buffer of no frames has no CPU share to show.
    bool cpuShown = true;
    if (const checked_value<float> secondsPerFrame = column.profiler->secondsPerFrame();
        secondsPerFrame.valid) {
        if (reference) {
            // The reference's log can be shorter than this one; past its end the cell stays empty,
            // even for elapsed time, as there is no buffer to set it against.
            if (!reference->profiler || row >= snapshotSize(*reference))
                return "";
            const checked_value<float> referenceSecondsPerFrame = reference->profiler->secondsPerFrame();
            if (!referenceSecondsPerFrame.valid)
                return "";
            bufferMs = static_cast<double>((*reference->results)[row].frames) *
                       static_cast<double>(referenceSecondsPerFrame.value) * 1000.0;
        } else {
            bufferMs =
                static_cast<double>(result.frames) * static_cast<double>(secondsPerFrame.value) * 1000.0;
        }
        cpuShown = bufferMs > 0.0;
        cpuPercent = cpuShown ? elapsedMs / bufferMs * 100.0 : 0.0;
    }
    switch (column.kind) {
    case ProfilerColumnKind::ElapsedMs:
        return String::number(elapsedMs, 2);
    case ProfilerColumnKind::Samples:
        return String::number(result.frames);
    case ProfilerColumnKind::BufferTimeMs:
        return String::number(bufferMs, 2);
    case ProfilerColumnKind::CpuPercent:
        return cpuShown ? String::number(cpuPercent, 1) : String("");
    case ProfilerColumnKind::Separator:
        break;
    }
    return "";
}

String formatProfilerTable(const std::vector<ProfilerColumn>& columns, bool withProfilerNames,
                           const ProfilerColumn* reference) {
    std::vector<String> titles;
    std::vector<String> names;
    std::size_t rows = 0;
    const DSP::BufferProfiler* previous = nullptr;
    for (const ProfilerColumn& column : columns) {
        titles.push_back(ProfilerColumn::title(column.kind));
        // A gap has no profiler and resets previous, so the same profiler would be named again
        // behind it. Four columns of P, a gap and two of Q give P, four empty names, Q and one
        // more empty name.
        names.push_back(column.profiler && column.profiler != previous ? column.profiler->name()
                                                                       : String(""));
        previous = column.profiler;
        rows = std::max(rows, snapshotSize(column));
    }
    String text;
    if (withProfilerNames)
        text += String::join("\t", names) + "\n";
    text += String::join("\t", titles) + "\n";
    std::vector<String> cells(columns.size());
    for (std::size_t row = 0; row < rows; ++row) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            cells[i] = formatProfilerCell(columns[i], row, reference);
        text += String::join("\t", cells) + "\n";
    }
    return text;
}

} // namespace ConsoleCommand
