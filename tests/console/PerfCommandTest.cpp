/*
 * Runs perf command lines against a real profiler registry and checks the resulting message boxes,
 * registry state, stored settings and clipboard text. Time comes from a counter moved by hand, so
 * each buffer's duration, and with it every figure in a report, is exact before rounding. A test
 * first makes a registry, then adds profilers to it, optionally runs buffers, and finally runs a
 * line; the fixture collects the boxes. The last test skips the command and formats single report
 * cells from results written by hand.
 */
#include "console/PerfCommand.h"
#include "console/ProfilerColumn.h"

#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "console/profiler/BufferProfiler.h"
#include "console/profiler/BufferProfilerRegistry.h"

#include "kvbase/util/Clipboard.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Time.h"
#include "platform/PerformanceCounter.h"
#include "support/TempSettingsHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using DSP::BufferProfiler;
using DSP::BufferProfilerRegistry;
using UI::Native::MessageIcon;

// 2^30 counts a second: spans of 1/2^k seconds are exact.
constexpr std::int64_t kPerfCountsPerSecond = std::int64_t{1} << 30;

// Installs itself as the counter behind Util for as long as it lives, and uninstalls itself on
// destruction. Time stands still except when advance() is called, so work done between two
// readings adds nothing to a measurement.
class PerfHandCounter : public Platform::PerformanceCounter {
public:
    PerfHandCounter() { Util::setPerformanceCounter(this); }
    ~PerfHandCounter() override { Util::setPerformanceCounter(nullptr); }
    std::optional<std::int64_t> count() const noexcept override { return m_count.load(); }
    std::optional<std::int64_t> frequency() const noexcept override { return kPerfCountsPerSecond; }
    void advance(std::int64_t counts) { m_count += counts; }

private:
    std::atomic<std::int64_t> m_count{1000};
};

// Holds copies of the request's strings, so a test can inspect a box after the call that showed it
// has returned.
struct PerfBox {
    std::string caption;
    std::string text;
    MessageIcon icon;
};

// Shared setup for the command tests. makeRegistry() must come before addProfiler() and run(),
// since both dereference the registry.
class PerfCommandTest : public testing::Test {
protected:
    PerfCommandTest() {
        // Stands in for the user: it records the box and answers OK at once. It captures this, so
        // the destructor has to remove it.
        UI::Native::setMessageBoxScript([this](const UI::Native::MessageBoxRequest& request) {
            boxes.push_back({request.caption.toStdString(), request.text.toStdString(), request.icon});
            return std::optional<std::int32_t>(UI::Native::AnswerOk);
        });
        Util::copyTextToClipboard(0, "");
    }
    ~PerfCommandTest() override {
        // Profilers were made against the registry, so they are destroyed while it still exists.
        profilers.clear();
        UI::Native::setMessageBoxScript({});
        Util::copyTextToClipboard(0, "");
    }

    // The registry reads the logging switch once, when it is made.
    BufferProfilerRegistry& makeRegistry(bool logging) {
        // The assignment below destroys the previous registry, so the profilers made against it go
        // first. References returned earlier by addProfiler() dangle after this.
        profilers.clear();
        // Must be written before the registry is constructed; a later change would not reach it.
        Util::ConfigFile(BufferProfilerRegistry::settingsKeyPath)
            .setBool(BufferProfilerRegistry::perfLoggingValue, logging);
        registry = std::make_unique<BufferProfilerRegistry>(String(BufferProfilerRegistry::settingsKeyPath));
        return *registry;
    }

    // Leaving out group makes a global profiler, and leaving out rate or parent means it has none.
    // The vector holds pointers, so the returned reference stays valid when later additions make
    // the vector grow.
    BufferProfiler& addProfiler(const char* name, checked_value<unsigned int> group = {},
                                checked_value<float> rate = {}, checked_value<String> parent = {}) {
        profilers.push_back(std::make_unique<BufferProfiler>(String(name), group, rate, parent, *registry));
        return *profilers.back();
    }

    // One buffer of `frames` frames that takes 1/2^shift seconds.
    void runBuffer(BufferProfiler& profiler, unsigned int frames, int shift) {
        profiler.beginBuffer(frames, true);
        // Shifting right by k divides one second by 2^k. For example, shift 8 advances 2^22
        // counts, which is 1/256 s or 3.90625 ms.
        counter.advance(kPerfCountsPerSecond >> shift);
        profiler.endBuffer();
    }

    // Builds a new command object for each line, so whatever carries over from one line to the
    // next must live in the registry or the settings.
    void run(const char* line) { ConsoleCommand::PerfCommand(*registry, 7).run(line); }

    static std::string clipboard() { return Util::Clipboard::getText(0, 1u << 24).toStdString(); }
    // Opens the key path the registry was made with, letting a test check what was stored
    // separately from what the registry holds in memory.
    static Util::ConfigFile store() { return Util::ConfigFile(BufferProfilerRegistry::settingsKeyPath); }

    // Member order matters because destruction runs in reverse: profilers go before the registry,
    // and both go before the counter and the temporary settings home.
    TempSettingsHome home;
    PerfHandCounter counter;
    std::unique_ptr<BufferProfilerRegistry> registry;
    std::vector<std::unique_ptr<BufferProfiler>> profilers;
    std::vector<PerfBox> boxes;
};

// The status text for untouched settings with logging on. A line whose argument is rejected must
// answer with exactly this.
const char* const kStatusOnOff = "Performance logging: on\nDropout threshold: 85%\nDropout alerts: off";

// No profiler is added after the registry is made, so even a copylog with a name gets this error
// rather than a complaint that the name was not found.
TEST_F(PerfCommandTest, WithoutProfilersEveryLineGivesTheSameError) {
    makeRegistry(true);
    run("perf status");
    run("perf copylog plugin");
    ASSERT_EQ(boxes.size(), 2u);
    for (const PerfBox& box : boxes) {
        EXPECT_EQ(box.caption, "No Profilers Available");
        EXPECT_EQ(box.text,
                  "There are no profilers registered at this time. You must instrument at least one "
                  "function with a BufferProfiler in order to use the inline profiling tools.");
        EXPECT_EQ(box.icon, MessageIcon::Error);
    }
}

// A rejected argument is not an error: the setting keeps its value and the usual status box still
// appears. Each case therefore checks the box, the registry and, for the threshold, the stored
// value.
TEST_F(PerfCommandTest, SettingsSubCommandsChangeWhatParsesAndAnswerWithTheirBox) {
    struct Case {
        const char* line;
        const char* caption; // null: no box
        const char* text;
        bool paused;
        float threshold;
        bool alerts;
    };
    // Case and extra spaces are ignored, as in "PERF   Status ". "+0 " parses as zero, while "90%"
    // and "nan" leave the threshold at 85. A threshold of 90.5 is kept in full although the box
    // shows 90%.
    const Case cases[] = {
        {"perf status", "Perf Usage", kStatusOnOff, false, 85.0f, false},
        {"PERF   Status ", "Perf Usage", kStatusOnOff, false, 85.0f, false},
        {"perf pause 2", "Perf Usage",
         "Performance logging: paused\nDropout threshold: 85%\nDropout alerts: off", true, 85.0f, false},
        {"perf pause x", "Perf Usage", kStatusOnOff, false, 85.0f, false},
        {"perf pause +0 ", "Perf Usage", kStatusOnOff, false, 85.0f, false},
        {"perf threshold 90", "Perf Usage",
         "Performance logging: on\nDropout threshold: 90%\nDropout alerts: off", false, 90.0f, false},
        {"perf threshold 90.5", "Perf Usage",
         "Performance logging: on\nDropout threshold: 90%\nDropout alerts: off", false, 90.5f, false},
        {"perf threshold 90%", "Perf Usage", kStatusOnOff, false, 85.0f, false},
        {"perf threshold nan", "Perf Usage", kStatusOnOff, false, 85.0f, false},
        {"perf showalerts 1", "Perf Usage",
         "Performance logging: on\nDropout threshold: 85%\nDropout alerts: on", false, 85.0f, true},
        {"perf showalerts -1", "Perf Usage", kStatusOnOff, false, 85.0f, false},
        {"perf clearlog", "Logs Cleared", "Logged data has been cleared.", false, 85.0f, false},
        {"status", nullptr, nullptr, false, 85.0f, false},
        {"performance status", "Perf Usage", nullptr, false, 85.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        boxes.clear();
        // Gives each case its own settings store, so a threshold or alert switch stored by one
        // case is not loaded by the next registry.
        TempSettingsHome freshHome;
        makeRegistry(true);
        addProfiler("Plugin");
        run(c.line);
        // A line that does not begin with "perf" is left unanswered, so there is no box to
        // examine. "performance status" does begin with it and gets one.
        if (!c.caption) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, c.caption);
        if (c.text) {
            EXPECT_EQ(boxes[0].text, c.text);
        }
        EXPECT_EQ(boxes[0].icon, MessageIcon::Information);
        EXPECT_EQ(registry->paused(), c.paused);
        EXPECT_EQ(registry->dropoutThreshold(), c.threshold);
        EXPECT_EQ(registry->dropoutAlerts(), c.alerts);
        // The fallback equals the default threshold, so cases that store nothing also read back
        // 85.
        EXPECT_EQ(store().getFloat(BufferProfilerRegistry::dropoutThresholdValue, 85.0f), c.threshold);
    }
}

// The command writes the switch to the settings, but the registry in use keeps the value it read
// when made. That is why loggingEnabled() stays false even after "perf log 1", and why the box
// asks for reinstantiation whatever the argument was.
TEST_F(PerfCommandTest, LogStoresTheSwitchOnlyWhenItParsesAndAlwaysAsksForReinstantiation) {
    struct Case {
        const char* line;
        bool stored;
    };
    // "logging 1" begins with "log": its argument "ging 1" does not parse.
    const Case cases[] = {
        {"perf log 1", true}, {"perf logging 1", false}, {"perf log", false}, {"perf log 0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        boxes.clear();
        TempSettingsHome freshHome;
        // Stores false first, so a stored value of true can only come from the command.
        makeRegistry(false);
        addProfiler("Plugin");
        run(c.line);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Reinstantiation Required");
        EXPECT_EQ(boxes[0].text, "You must reinstantiate for logging enable/disable to take effect.");
        EXPECT_EQ(store().getBool(BufferProfilerRegistry::perfLoggingValue, false), c.stored);
        EXPECT_FALSE(registry->loggingEnabled());
    }
}

// "perf statuses" shows that a longer word is not taken for "status", unlike "logging", which is
// matched as "log" followed by an argument.
TEST_F(PerfCommandTest, WordsOutsideTheGrammarShowTheUsage) {
    makeRegistry(true);
    addProfiler("Plugin");
    for (const char* line : {"perf", "perf enablealerts", "perf disablelogging", "perf statuses"}) {
        SCOPED_TRACE(line);
        boxes.clear();
        run(line);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Perf Usage");
        EXPECT_EQ(boxes[0].icon, MessageIcon::Information);
        EXPECT_EQ(boxes[0].text,
                  "Quorlan inline profiler supported commands\n\n"
                  "perf status | Shows inline profiler status"
                  "\nperf log <0 or 1>| Enables or disables full data dumps to the clipboard (requires "
                  "reinstantiation)"
                  "\nperf pause <0 or 1>| Pauses or unpauses profiler logging"
                  "\nperf clearlog | Clears logged data from memory"
                  "\nperf threshold <new threshold percent> | Sets dropout threshold"
                  "\nperf showalerts <0 or 1>| Enables or disables dropout alerts"
                  "\nperf list | Shows a list of all registered profilers"
                  "\nperf copylog <profiler name or group index>| Copies the full data log for a profiler or "
                  "profiler group to the clipboard");
    }
}

// Profilers without a group are listed as global, ahead of the numbered groups, and equal names
// are repeated rather than merged. In group 3, Filter and Shelf %2 agree on the parent Plugin; Odd
// names another and Loose names none, so both carry the warning.
TEST_F(PerfCommandTest, ListNamesGlobalProfilersFirstThenEachGroupWithItsParent) {
    makeRegistry(true);
    // Two instances in one process: each has its own profiler and its
    // transform's, registered in turn.
    addProfiler("Plugin");
    addProfiler("Plugin", 0u);
    addProfiler("Plugin");
    addProfiler("Plugin", 0u);
    addProfiler("Filter", 3u, {}, String("Plugin"));
    // The name looks like a format placeholder and must reach the list unchanged.
    addProfiler("Shelf %2", 3u, {}, String("Plugin"));
    addProfiler("Odd", 3u, {}, String("Other"));
    addProfiler("Loose", 3u);
    run("perf list");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Profiler List");
    EXPECT_EQ(boxes[0].text,
              "These are all of the registered profilers.\n"
              "\nGlobal: Plugin, Plugin"
              "\nGroup 0: Plugin, Plugin"
              "\nGroup 3 (parent Plugin): Filter, Shelf %2, Odd warning! inconsistent parent within "
              "group!, Loose warning! inconsistent parent within group!");
}

// The lookup ignores case and surrounding spaces, while the report and the box use the name as
// registered.
TEST_F(PerfCommandTest, CopylogPutsOneProfilersTableOnTheClipboard) {
    makeRegistry(true);
    BufferProfiler& plugin = addProfiler("Plugin", {}, 48000.0f);
    BufferProfiler& unrated = addProfiler("Unrated");
    // 480 frames at 48000 Hz last 10 ms, and 3.90625 ms of work is 39.1% of that. The 960 frame
    // buffer lasts 20 ms, so the same work is 19.5%.
    runBuffer(plugin, 480, 8);
    runBuffer(plugin, 960, 8);
    // Takes 1/1024 s, shown as 0.98 ms. Without a sampling rate the frames have no duration, so
    // the report drops the rate line and the buffer time and CPU columns.
    runBuffer(unrated, 64, 10);

    run("perf copylog PLUGIN");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Performance Logged");
    EXPECT_EQ(boxes[0].text, "Profiler Plugin results are on the clipboard.");
    EXPECT_EQ(boxes[0].icon, MessageIcon::Information);
    EXPECT_EQ(clipboard(), "Profiler Plugin\nSampling rate 48000 Hz\n\n"
                           "Samples\tElapsed (ms)\tBuffer Time (ms)\t% CPU\n"
                           "480\t3.91\t10.00\t39.1\n"
                           "960\t3.91\t20.00\t19.5\n");

    run("perf copylog  unrated ");
    EXPECT_EQ(clipboard(), "Profiler Unrated\n\nSamples\tElapsed (ms)\n64\t0.98\n");
}

// Covers a missing argument, an unknown name or index, and a profiler or group with no results.
// The last has three explanations, each with its own advice: logging is off, logging is paused, or
// no buffer has been processed. Missing or unknown targets are errors; empty logs are warnings.
TEST_F(PerfCommandTest, CopylogErrorsAndEmptyLogsLeaveTheClipboardAlone) {
    struct Case {
        const char* line;
        bool logging;
        bool pause;
        const char* caption;
        const char* text;
        MessageIcon icon;
    };
    const Case cases[] = {
        {"perf copylog", true, false, "No Profiler Given",
         "You must give a profiler name or index to copy results", MessageIcon::Error},
        {"perf copylog nosuch", true, false, "Profiler Not Found",
         "'nosuch' is not a valid profiler name or group index.", MessageIcon::Error},
        {"perf copylog 5", true, false, "Profiler Not Found",
         "'5' is not a valid profiler name or group index.", MessageIcon::Error},
        {"perf copylog plugin", false, false, "Performance Logged",
         "Profiler Plugin has no results to report. You must enable logging with 'perf log 1' and "
         "reinstantiate.",
         MessageIcon::Warning},
        {"perf copylog plugin", true, true, "No Events",
         "Profiler Plugin has no results to report. Logging is enabled but paused. You must unpause logging "
         "with "
         "'perf pause 0'.",
         MessageIcon::Warning},
        {"perf copylog plugin", true, false, "No Events",
         "Profiler Plugin has no results to report. Logging is enabled, so the DSP must not have processed "
         "any "
         "buffers yet.",
         MessageIcon::Warning},
        {"perf copylog 0", false, false, "Performance Logged",
         "None of the profilers in group 0 (or its parent, if any) have results to report. You must enable "
         "logging with 'perf log 1' and reinstantiate.",
         MessageIcon::Warning},
        {"perf copylog 0", true, true, "No Events",
         "None of the profilers in group 0 (or its parent, if any) have results to report. Logging is "
         "enabled but "
         "paused. You must unpause logging with 'perf pause 0'.",
         MessageIcon::Warning},
        {"perf copylog 0", true, false, "No Events",
         "None of the profilers in group 0 (or its parent, if any) have results to report. Logging is "
         "enabled, so "
         "the DSP must not have processed any buffers yet.",
         MessageIcon::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        boxes.clear();
        profilers.clear();
        TempSettingsHome freshHome;
        makeRegistry(c.logging);
        addProfiler("Plugin", {}, 48000.0f);
        // Makes group 0 exist, so "copylog 0" reaches the empty group message while "copylog 5"
        // finds neither a group nor a name.
        addProfiler("Transform", 0u, 48000.0f);
        registry->setPaused(c.pause);
        // A marker that must still be there afterwards; an empty clipboard could not show that the
        // command left it alone.
        Util::copyTextToClipboard(0, "kept");
        run(c.line);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, c.caption);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].icon, c.icon);
        EXPECT_EQ(clipboard(), "kept");
    }
}

// The warning already appears when the log holds exactly logCapacity results. It comes as a
// separate box ahead of the usual one, and the copy goes ahead.
TEST_F(PerfCommandTest, AFullLogWarnsAndIsStillCopied) {
    makeRegistry(true);
    BufferProfiler& plugin = addProfiler("Plugin", {}, 48000.0f);
    for (std::uint32_t i = 0; i < BufferProfiler::logCapacity; ++i)
        runBuffer(plugin, 480, 8);
    run("perf copylog plugin");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Overflow warning");
    EXPECT_EQ(boxes[0].text,
              "Warning! Overflow has occurred, so these results are not the most recent. You can use "
              "perf clearlog to manually clear the log just before events of interest.");
    EXPECT_EQ(boxes[0].icon, MessageIcon::Warning);
    EXPECT_EQ(boxes[1].caption, "Performance Logged");
    const std::string text = clipboard();
    // Four lines precede the results: the profiler's name, the sampling rate, a blank line and the
    // column headings. Each logged buffer then adds one line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4 + BufferProfiler::logCapacity);
}

// The same line is run twice. At first no profiler belongs to group 0, so "0" is looked up as a
// name; once a member of group 0 exists, the group wins even though the profiler named "0" is
// still registered.
TEST_F(PerfCommandTest, ANumberPicksAGroupWhenOneHasItElseAProfilerOfThatName) {
    makeRegistry(true);
    BufferProfiler& named = addProfiler("0", {}, 48000.0f);
    runBuffer(named, 480, 8);
    run("perf copylog 0");
    // rfind() with position 0 can match only at the start, so this checks the report's prefix.
    EXPECT_EQ(clipboard().rfind("Profiler 0\n", 0), 0u) << clipboard();

    BufferProfiler& grouped = addProfiler("Grouped", 0u, 48000.0f);
    runBuffer(grouped, 480, 8);
    run("perf copylog 0");
    EXPECT_EQ(clipboard().rfind("Profiler group 0: Grouped\n", 0), 0u) << clipboard();
}

// Rows pair results by position: a member's first result is set beside the parent's first buffer,
// and so on. Buffer time and CPU share are taken from the parent's frame counts.
TEST_F(PerfCommandTest, AGroupReportMeasuresItsMembersAgainstTheParentsBuffers) {
    makeRegistry(true);
    BufferProfiler& parent = addProfiler("Plugin", {}, 48000.0f);
    // The parent is spelled "plugin" here and "Plugin" for Comp; both resolve to the same profiler
    // because names are matched without regard to case.
    BufferProfiler& eq = addProfiler("EQ", 2u, 48000.0f, String("plugin"));
    BufferProfiler& comp = addProfiler("Comp", 2u, 48000.0f, String("Plugin"));
    // The parent takes 1/128 s, or 7.8125 ms, per buffer: 78.1% of the first buffer's 10 ms and
    // 39.1% of the second's 20 ms.
    runBuffer(parent, 480, 7);
    runBuffer(parent, 960, 7);
    runBuffer(eq, 480, 8);
    runBuffer(eq, 960, 8);
    runBuffer(eq, 480, 8); // beyond the parent's results
    // Comp logs 1/512 s, shown as 1.95 ms, for one buffer only, so its cells in the second row are
    // blank. EQ's third result has no parent buffer to be measured against, so the third row is
    // printed with every cell empty.
    runBuffer(comp, 480, 9);

    run("perf copylog 2");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Performance Logged");
    EXPECT_EQ(boxes[0].text, "Profiler group 2 results are on the clipboard.");
    EXPECT_EQ(clipboard(),
              "Profiler group 2: EQ, Comp\n"
              "Parent profiler: Plugin\n"
              "Sampling rate 48000 Hz\n\n"
              "Plugin\t\t\t\t\tEQ\t\t\tComp\t\n"
              "Samples\tBuffer Time (ms)\tElapsed (ms)\t% CPU\t\tElapsed (ms)\t% CPU\t\tElapsed (ms)\t% CPU\n"
              "480\t10.00\t7.81\t78.1\t\t3.91\t39.1\t\t1.95\t19.5\n"
              "960\t20.00\t7.81\t39.1\t\t3.91\t19.5\t\t\t\n"
              "\t\t\t\t\t\t\t\t\t\n");
}

// A group report is refused as a whole when the parent cannot be found or the rates differ. Both
// members have results here, so the refusal cannot be due to an empty log.
TEST_F(PerfCommandTest, AGroupReportNeedsItsParentAndOneSamplingRate) {
    struct Case {
        const char* name;
        checked_value<float> memberRate;
        checked_value<String> parentName;
        const char* caption;
        const char* text;
    };
    // Both members name the missing parent, yet one box appears and it names First. The "%1" in
    // the parent's name must survive being inserted into the message.
    const Case cases[] = {
        {"missing parent", 48000.0f, String("Gone %1"), "Parent Not Found",
         "Profiler 'First' gave 'Gone %1' as a parent, but 'Gone %1' cannot be found."},
        {"member rate differs",
         44100.0f,
         {},
         "Multi-rate profiling",
         "The profilers in the group (including the parent, if any) don't have a consistent sampling rate. "
         "This is "
         "currently unsupported."},
        {"parent rate differs", 48000.0f, String("Plugin"), "Multi-rate profiling",
         "The profilers in the group (including the parent, if any) don't have a consistent sampling rate. "
         "This is "
         "currently unsupported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        profilers.clear();
        makeRegistry(true);
        // Its 96000 Hz rate counts only in the last case, where the members name it as their
        // parent. In the second case the clash is between the members' own rates, 48000 and 44100.
        addProfiler("Plugin", {}, 96000.0f);
        runBuffer(addProfiler("First", 1u, 48000.0f, c.parentName), 480, 8);
        runBuffer(addProfiler("Second", 1u, c.memberRate, c.parentName), 480, 8);
        Util::copyTextToClipboard(0, "kept");
        run("perf copylog 1");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, c.caption);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].icon, MessageIcon::Error);
        EXPECT_EQ(clipboard(), "kept");
    }
}

// Calls the cell formatter directly, with results given as elapsed seconds and a frame count. At
// 1000 Hz one frame lasts 1 ms, so 100 frames make a 100 ms buffer and 0.05 s of work is 50% of
// it.
TEST(ProfilerColumn, CellsAreEmptyWhereThereIsNothingToShow) {
    TempSettingsHome home;
    BufferProfilerRegistry registry(BufferProfilerRegistry::settingsKeyPath);
    BufferProfiler rated(String("Rated"), {}, 1000.0f, {}, registry);
    BufferProfiler unrated(String("Unrated"), {}, {}, {}, registry);
    using Kind = ConsoleCommand::ProfilerColumnKind;
    using Results = std::vector<BufferProfiler::Result>;
    // Wraps the results in a shared, constant snapshot, so copying a column into the case table
    // shares the results instead of duplicating them.
    const auto column = [](Kind kind, const BufferProfiler* profiler, Results results) {
        return ConsoleCommand::ProfilerColumn{kind, profiler,
                                              std::make_shared<const Results>(std::move(results))};
    };
    // Its single row holds 100 frames, so row 0 has a reference buffer and row 1 does not.
    const ConsoleCommand::ProfilerColumn referenceWithOneRow = column(Kind::ElapsedMs, &rated, {{0.5f, 100}});
    struct Case {
        const char* name;
        ConsoleCommand::ProfilerColumn column;
        std::size_t row;
        const ConsoleCommand::ProfilerColumn* reference;
        const char* cell;
    };
    // A negative elapsed time marks a result as unmeasured and blanks its cell. Zero frames blank
    // the CPU share, whereas a missing rate prints zeros. With a reference, its 100 frames replace
    // the column's own 7, giving 50.0 for the share. Past the reference's last row a rated column
    // is blank, but an unrated one still shows its elapsed time.
    const Case cases[] = {
        {"cpu", column(Kind::CpuPercent, &rated, {{0.05f, 100}}), 0, nullptr, "50.0"},
        {"buffer", column(Kind::BufferTimeMs, &rated, {{0.05f, 100}}), 0, nullptr, "100.00"},
        {"unmeasured", column(Kind::Samples, &rated, {{-1.0f, 100}}), 0, nullptr, ""},
        {"beyond the snapshot", column(Kind::Samples, &rated, {{0.05f, 100}}), 1, nullptr, ""},
        {"separator", column(Kind::Separator, &rated, {{0.05f, 100}}), 0, nullptr, ""},
        {"no profiler", column(Kind::Samples, nullptr, {{0.05f, 100}}), 0, nullptr, ""},
        {"no snapshot", ConsoleCommand::ProfilerColumn{Kind::Samples, &rated, nullptr}, 0, nullptr, ""},
        {"no rate: no buffer", column(Kind::BufferTimeMs, &unrated, {{0.05f, 100}}), 0, nullptr, "0.00"},
        {"no rate: no share", column(Kind::CpuPercent, &unrated, {{0.05f, 100}}), 0, nullptr, "0.0"},
        {"no frames: no share", column(Kind::CpuPercent, &rated, {{0.05f, 0}}), 0, nullptr, ""},
        {"reference buffer", column(Kind::CpuPercent, &rated, {{0.05f, 7}}), 0, &referenceWithOneRow, "50.0"},
        {"beyond the reference", column(Kind::ElapsedMs, &rated, {{0.05f, 7}, {0.05f, 7}}), 1,
         &referenceWithOneRow, ""},
        {"unrated beside a reference", column(Kind::ElapsedMs, &unrated, {{0.05f, 7}, {0.05f, 7}}), 1,
         &referenceWithOneRow, "50.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConsoleCommand::formatProfilerCell(c.column, c.row, c.reference).toStdString(), c.cell)
            << c.name;
}

} // namespace
