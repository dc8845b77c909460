/*
 * Parses one typed console line, reads or changes the profiler registry accordingly, and answers
 * with message boxes or a table on the clipboard. run() picks the sub-command; copyLog() then
 * decides whether its argument means a group or a single profiler. A report first copies the logs
 * it needs into LogCopy snapshots, checks those for emptiness and overflow, and builds columns
 * sharing them for formatProfilerTable(). Settings live in the registry, and the group map is
 * rebuilt from it for each use.
 */
#include "console/PerfCommand.h"

#include "console/profiler/BufferProfiler.h"
#include "console/profiler/BufferProfilerRegistry.h"

#include "Canvas/UI/Native/dialogs/MessageBoxes.h"

#include "kvbase/util/Clipboard.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace ConsoleCommand {

namespace {

const char* const kCommandWord = "perf";

using Snapshot = std::vector<DSP::BufferProfiler::Result>;

// A profiler's log copied once for a report, and whether it was full (later
// buffers were dropped).
struct LogCopy {
    const DSP::BufferProfiler* profiler = nullptr;
    ProfilerColumn::Snapshot results;
    bool full = false;
};

// copyResults() fills the vector while it is still mutable; once returned it is shared as const,
// so no column can change what another shows. A false result is taken as a log that has run full.
LogCopy copyLogOf(const DSP::BufferProfiler& profiler) {
    auto results = std::make_shared<Snapshot>();
    const bool complete = profiler.copyResults(*results);
    return {&profiler, std::move(results), !complete};
}

ProfilerColumn columnOf(const LogCopy& log, ProfilerColumnKind kind) {
    return {kind, log.profiler, log.results};
}

// Rest of the line behind a sub-command word.
String argumentBehind(const String& rest, const char* word) {
    return rest.mid(String(word).length());
}

String samplingRateLine(const checked_value<float>& rate) {
    return rate.valid ? String("Sampling rate %2 Hz\n").args({String::number(rate.value, 0)}) : String("");
}

} // namespace

PerfCommand::PerfCommand(DSP::BufferProfilerRegistry& registry, std::uintptr_t owner)
    : m_registry(registry)
    , m_owner(owner) {}

// The word only has to begin the line: "performance" passes too, leaves "ormance" and ends at the
// usage text. Lower-casing covers the whole line, so sub-commands match in any case and a name
// given to copylog arrives in lower case.
void PerfCommand::run(const String& line) {
    const String lowered = line.toLower();
    if (!lowered.startsWith(kCommandWord))
        return;
    // Comes before the sub-commands, so without a profiler even status and the usage text give way
    // to this error.
    if (m_registry.count() == 0) {
        error("No Profilers Available", "There are no profilers registered at this time. You must instrument "
                                        "at least one function with a "
                                        "BufferProfiler in order to use the inline profiling tools.");
        return;
    }
    const String rest = lowered.mid(String(kCommandWord).length()).trimmed();
    if (rest == "status") {
        showPerfStatus();
    } else if (rest.startsWith("log", false)) {
        // An argument that is no number leaves the setting as it was, yet the box still appears.
        // Zero means off and any other number on, so 2 enables logging just as 1 does. pause and
        // showalerts read their arguments the same way.
        if (const checked_value<unsigned int> on = argumentBehind(rest, "log").toUInt(); on.valid)
            m_registry.setPerfLogging(on.value != 0);
        information("Reinstantiation Required",
                    "You must reinstantiate for logging enable/disable to take effect.");
    } else if (rest.startsWith("pause", false)) {
        if (const checked_value<unsigned int> paused = argumentBehind(rest, "pause").toUInt(); paused.valid)
            m_registry.setPaused(paused.value != 0);
        showPerfStatus();
    } else if (rest == "clearlog") {
        m_registry.clearLogs();
        information("Logs Cleared", "Logged data has been cleared.");
    } else if (rest.startsWith("threshold", false)) {
        if (const checked_value<float> percent = argumentBehind(rest, "threshold").toFloat(); percent.valid)
            m_registry.setDropoutThreshold(percent.value);
        showPerfStatus();
    } else if (rest.startsWith("showalerts", false)) {
        if (const checked_value<unsigned int> on = argumentBehind(rest, "showalerts").toUInt(); on.valid)
            m_registry.setDropoutAlerts(on.value != 0);
        showPerfStatus();
    } else if (rest == "list") {
        showProfilerList();
    } else if (rest.startsWith("copylog", false)) {
        copyLog(argumentBehind(rest, "copylog").trimmed());
    } else {
        showPerfUsage();
    }
}

void PerfCommand::showPerfStatus() {
    // Off wins over paused: with logging disabled, a pause that is still set is not mentioned.
    const char* logging = !m_registry.loggingEnabled() ? "off" : m_registry.paused() ? "paused" : "on";
    information("Perf Usage", String("Performance logging: %1\nDropout threshold: %2%\nDropout alerts: %3")
                                  .args({logging, String::number(m_registry.dropoutThreshold(), 0),
                                         m_registry.dropoutAlerts() ? "on" : "off"}));
}

void PerfCommand::showPerfUsage() {
    struct Line {
        const char* word;
        const char* text;
    };
    static constexpr Line lines[] = {
        {"status", "%1 %2 | Shows inline profiler status"},
        {"log",
         "\n%1 %2 <0 or 1>| Enables or disables full data dumps to the clipboard (requires reinstantiation)"},
        {"pause", "\n%1 %2 <0 or 1>| Pauses or unpauses profiler logging"},
        {"clearlog", "\n%1 %2 | Clears logged data from memory"},
        {"threshold", "\n%1 %2 <new threshold percent> | Sets dropout threshold"},
        {"showalerts", "\n%1 %2 <0 or 1>| Enables or disables dropout alerts"},
        {"list", "\n%1 %2 | Shows a list of all registered profilers"},
        {"copylog", "\n%1 %2 <profiler name or group index>| Copies the full data log for a profiler or "
                    "profiler group to the "
                    "clipboard"},
    };
    String text("Quorlan inline profiler supported commands\n\n");
    for (const Line& line : lines)
        text += String(line.text).args({kCommandWord, line.word});
    information("Perf Usage", text);
}

// Shifts group numbers up by one to free key 0 for profilers without a group: group 0 is filed
// under 1, group 4 under 5. As the map is sorted, a walk meets the ungrouped profilers first and
// then each group in one unbroken run, which showProfilerList() depends on.
PerfCommand::ProfilerGroups PerfCommand::buildProfilerGroups() const {
    ProfilerGroups groups;
    const unsigned int count = m_registry.count();
    for (unsigned int i = 0; i < count; ++i) {
        DSP::BufferProfiler* profiler = m_registry.profilerAt(i);
        if (!profiler)
            continue;
        const checked_value<unsigned int> group = profiler->group();
        // A multimap keeps the insertion order of equal keys.
        groups.emplace(group.valid ? group.value + 1 : 0u, profiler);
    }
    return groups;
}

// One pass over the sorted map starts a new line whenever the key changes and appends the other
// profilers behind commas. With A ungrouped and B and C in group 0 under parent P, the lines are
// "Global: A" and "Group 0 (parent P): B, C".
void PerfCommand::showProfilerList() {
    String text("These are all of the registered profilers.\n");
    bool first = true;
    unsigned int key = 0;
    checked_value<String> groupParent;
    for (const auto& [entryKey, profiler] : buildProfilerGroups()) {
        // key starts at 0, which is also the key of ungrouped profilers, so the flag is needed to
        // give the very first entry its heading.
        if (first || entryKey != key) {
            first = false;
            key = entryKey;
            groupParent = profiler->parent();
            if (key == 0) {
                text += String("\nGlobal: %1").args({profiler->name()});
            } else {
                const String parent =
                    groupParent.valid ? String(" (parent %1)").args({groupParent.value}) : String("");
                text += String("\nGroup %1%2: %3").args({String::number(key - 1), parent, profiler->name()});
            }
            continue;
        }
        // Later members are held against the parent of the group's first one, not of their
        // neighbour: for parents P, Q, P just the second gets the warning.
        const bool sameParent = profiler->parent() == groupParent;
        text += String(", %1%2").args(
            {profiler->name(),
             sameParent ? String("") : String(" warning! inconsistent parent within group!")});
    }
    information("Profiler List", text);
}

void PerfCommand::copyLog(const String& argument) {
    if (argument.isEmpty()) {
        error("No Profiler Given", "You must give a profiler name or index to copy results");
        return;
    }
    // Group numbers win over names. A number without such a group falls through to the name
    // search, so a profiler called "7" can be reached as long as there is no group 7.
    if (const checked_value<unsigned int> group = argument.toUInt(); group.valid) {
        const ProfilerGroups groups = buildProfilerGroups();
        // 4294967295 is shut out because adding one would wrap to 0 and match the ungrouped
        // profilers.
        if (group.value < 0xFFFFFFFFu && groups.count(group.value + 1) != 0) {
            copyProfilerGroupLog(group.value);
            return;
        }
    }
    if (DSP::BufferProfiler* profiler = m_registry.findByName(argument)) {
        copyProfilerLog(*profiler);
        return;
    }
    error("Profiler Not Found", String("'%1' is not a valid profiler name or group index.").args({argument}));
}

// Explains the empty log by the first cause that applies: logging off, then paused, then no buffer
// processed yet. The pieces are joined before args() runs, so %1 comes from the opening and %2 and
// %3 from the advice, giving for example 'perf pause 0'.
void PerfCommand::warnNoResults(const String& subject, bool group) {
    const String opening =
        group ? String("None of the profilers in group %1 (or its parent, if any) have results to "
                       "report.")
              : String("Profiler %1 has no results to report.");
    if (!m_registry.loggingEnabled()) {
        warning("Performance Logged", (opening + " You must enable logging with '%2 %3 1' and reinstantiate.")
                                          .args({subject, kCommandWord, "log"}));
    } else if (m_registry.paused()) {
        warning("No Events",
                (opening + " Logging is enabled but paused. You must unpause logging with '%2 %3 0'.")
                    .args({subject, kCommandWord, "pause"}));
    } else {
        warning("No Events",
                (opening + " Logging is enabled, so the DSP must not have processed any buffers yet.")
                    .args({subject}));
    }
}

// A full log keeps its oldest entries, hence the advice to clear it shortly before the events of
// interest. This is a notice only: the callers go on and copy the report.
void PerfCommand::warnOverflow() {
    warning("Overflow warning",
            String("Warning! Overflow has occurred, so these results are not the most recent. You "
                   "can use %1 %2 to manually clear the log just before events of interest.")
                .args({kCommandWord, "clearlog"}));
}

// The snapshot is taken before anything is judged, so the emptiness check, the overflow warning
// and the table all speak of the same entries.
void PerfCommand::copyProfilerLog(DSP::BufferProfiler& profiler) {
    const LogCopy log = copyLogOf(profiler);
    if (log.results->empty()) {
        warnNoResults(profiler.name(), false);
        return;
    }
    if (log.full)
        warnOverflow();
    const checked_value<float> rate = profiler.sampleRate();
    std::vector<ProfilerColumn> columns{columnOf(log, ProfilerColumnKind::Samples),
                                        columnOf(log, ProfilerColumnKind::ElapsedMs)};
    // Both columns turn frames into time, which takes a sampling rate; without one the table has
    // Samples and Elapsed alone.
    if (rate.valid) {
        columns.push_back(columnOf(log, ProfilerColumnKind::BufferTimeMs));
        columns.push_back(columnOf(log, ProfilerColumnKind::CpuPercent));
    }
    const String text = String("Profiler %1\n").args({profiler.name()}) + samplingRateLine(rate) + "\n" +
                        formatProfilerTable(columns, false);
    Util::copyTextToClipboard(m_owner, text);
    information("Performance Logged",
                String("Profiler %1 results are on the clipboard.").args({profiler.name()}));
}

// Expects a group number below 4294967295, which copyLog() ensures, since the key is group + 1.
// The first member stands for the group: its parent and its rate are the ones used. A parent that
// cannot be found, mixed rates or a lack of results each end in a box, with the clipboard left as
// it was.
void PerfCommand::copyProfilerGroupLog(unsigned int group) {
    std::vector<LogCopy> members;
    for (const auto& [key, profiler] : buildProfilerGroups())
        if (key == group + 1)
            members.push_back(copyLogOf(*profiler));
    if (members.empty())
        return;
    const DSP::BufferProfiler& first = *members.front().profiler;

    checked_value<LogCopy> parent;
    if (const checked_value<String> parentName = first.parent(); parentName.valid) {
        const DSP::BufferProfiler* found = m_registry.findByName(parentName.value);
        if (!found) {
            error("Parent Not Found", String("Profiler '%1' gave '%2' as a parent, but '%3' cannot be found.")
                                          .args({first.name(), parentName.value, parentName.value}));
            return;
        }
        parent = copyLogOf(*found);
    }

    const checked_value<float> rate = first.sampleRate();
    // One rate line heads the report, and the parent's buffer length may divide every member's
    // time, so all rates, the parent's included, must equal that of the first member.
    const bool mixedRates =
        std::any_of(members.begin(), members.end(),
                    [&](const LogCopy& m) { return !(m.profiler->sampleRate() == rate); }) ||
        (parent.valid && !(parent.value.profiler->sampleRate() == rate));
    if (mixedRates) {
        error("Multi-rate profiling",
              "The profilers in the group (including the parent, if any) don't have a "
              "consistent sampling rate. This is currently unsupported.");
        return;
    }

    std::size_t rows = parent.valid ? parent.value.results->size() : 0;
    bool overflow = parent.valid && parent.value.full;
    for (const LogCopy& member : members) {
        rows = std::max(rows, member.results->size());
        overflow = overflow || member.full;
    }
    const String groupNumber = String::number(group);
    if (rows == 0) {
        warnNoResults(groupNumber, true);
        return;
    }
    if (overflow)
        warnOverflow();

    std::vector<ProfilerColumn> columns;
    // Kept apart from the vector because formatProfilerTable() gets a pointer to it; a pointer
    // into columns would dangle once a push_back moved the elements. Only its profiler and
    // snapshot are read there, so its kind does not matter.
    checked_value<ProfilerColumn> reference;
    if (parent.valid) {
        const bool parentRate = parent.value.profiler->sampleRate().valid;
        columns.push_back(columnOf(parent.value, ProfilerColumnKind::Samples));
        if (parentRate)
            columns.push_back(columnOf(parent.value, ProfilerColumnKind::BufferTimeMs));
        reference = columnOf(parent.value, ProfilerColumnKind::ElapsedMs);
        columns.push_back(reference.value);
        if (parentRate)
            columns.push_back(columnOf(parent.value, ProfilerColumnKind::CpuPercent));
        columns.push_back({});
    }
    String names;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const LogCopy& member = members[i];
        // Gaps go between members only; the one behind the parent is already there, so no two gaps
        // meet and none ends the row.
        if (i != 0) {
            columns.push_back({});
            names += ", ";
        }
        names += member.profiler->name();
        columns.push_back(columnOf(member, ProfilerColumnKind::ElapsedMs));
        // With a parent, this share is taken of the parent's buffer in the same row, otherwise of
        // the member's own.
        if (member.profiler->sampleRate().valid)
            columns.push_back(columnOf(member, ProfilerColumnKind::CpuPercent));
    }

    String text = String("Profiler group %1: ").args({groupNumber}) + names + "\n";
    if (parent.valid)
        text += String("Parent profiler: %1\n").args({parent.value.profiler->name()});
    text += samplingRateLine(rate) + "\n" +
            formatProfilerTable(columns, true, reference.valid ? &reference.value : nullptr);
    Util::copyTextToClipboard(m_owner, text);
    information("Performance Logged",
                String("Profiler group %1 results are on the clipboard.").args({groupNumber}));
}

void PerfCommand::information(const String& caption, const String& text) {
    UI::Native::showMessageBox(m_owner, caption, text, false, UI::Native::MessageIcon::Information);
}

void PerfCommand::warning(const String& caption, const String& text) {
    UI::Native::showMessageBox(m_owner, caption, text, false, UI::Native::MessageIcon::Warning);
}

void PerfCommand::error(const String& caption, const String& text) {
    UI::Native::showMessageBox(m_owner, caption, text, false, UI::Native::MessageIcon::Error);
}

} // namespace ConsoleCommand
