/*
 * Tests how buffer profilers time audio buffers, log them and record dropouts, and how a registry
 * hands its settings to them. The fixture replaces the process's performance counter with one
 * moved by hand, so elapsed times are exact and no test waits. A test first calls makeRegistry,
 * which stores settings and builds a registry from them, then makeProfiler, which joins the latest
 * registry. It then opens a buffer, advances the counter, closes the buffer and reads the results
 * or the recorded dropout.
 */
#include "console/profiler/BufferProfiler.h"
#include "console/profiler/BufferProfilerRegistry.h"

#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Time.h"
#include "platform/PerformanceCounter.h"
#include "support/TempSettingsHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

using DSP::BufferProfiler;
using DSP::BufferProfilerRegistry;

// Holds no value, which makes a profiler ungrouped. That differs from group 0, which the tests use
// as a real group.
const checked_value<unsigned int> noGroup;
const checked_value<String> noParent;

// 2^30 counts a second: every span the tests use is an exact binary fraction,
// so an elapsed time can equal a dropout limit to the last bit.
constexpr std::int64_t countsPerSecond = std::int64_t{1} << 30;

// The process's high-resolution counter, moved by hand while installed.
class HandCounter : public Platform::PerformanceCounter {
public:
    HandCounter() { Util::setPerformanceCounter(this); }
    // Uninstalls the counter, so that the process does not keep a pointer to a destroyed object.
    ~HandCounter() override { Util::setPerformanceCounter(nullptr); }
    std::optional<std::int64_t> count() const noexcept override { return m_count.load(); }
    std::optional<std::int64_t> frequency() const noexcept override { return countsPerSecond; }
    void advance(std::int64_t counts) { m_count += counts; }

private:
    // Durations are differences between two counts, so the starting value has no effect on them.
    std::atomic<std::int64_t> m_count{1000};
};

// A field without a value is not written to the store, which lets a test see the registry's own
// default.
struct Settings {
    std::optional<bool> logging;
    std::optional<float> threshold;
    std::optional<bool> alerts;
};

class BufferProfilerTest : public testing::Test {
protected:
    // Writes the stored settings, then makes the registry that reads them.
    BufferProfilerRegistry& makeRegistry(const Settings& settings = {}) {
        // Fields left out of the settings are not erased either: what an earlier registry stored
        // in the same test is still there. Calling this again without arguments therefore acts as
        // a reload.
        Util::ConfigFile store(BufferProfilerRegistry::settingsKeyPath);
        if (settings.logging)
            store.setBool(BufferProfilerRegistry::perfLoggingValue, *settings.logging);
        if (settings.threshold)
            store.setFloat(BufferProfilerRegistry::dropoutThresholdValue, *settings.threshold);
        if (settings.alerts)
            store.setBool(BufferProfilerRegistry::dropoutAlertsValue, *settings.alerts);
        m_registries.push_back(
            std::make_unique<BufferProfilerRegistry>(String(BufferProfilerRegistry::settingsKeyPath)));
        // The vector may move its unique_ptrs as it grows, but the registries themselves stay put,
        // so this pointer and references returned earlier remain valid.
        m_registry = m_registries.back().get();
        return *m_registry;
    }

    // Needs an earlier call to makeRegistry in the same test, because m_registry is null until
    // then and is dereferenced here.
    std::unique_ptr<BufferProfiler> makeProfiler(const char* name, checked_value<unsigned int> group = {},
                                                 checked_value<float> rate = {}) {
        return std::make_unique<BufferProfiler>(String(name), group, rate, noParent, *m_registry);
    }

    // Drops the flag that copyResults returns; tests that care whether the log is full call
    // copyResults themselves.
    static std::vector<BufferProfiler::Result> results(const BufferProfiler& profiler) {
        std::vector<BufferProfiler::Result> out;
        profiler.copyResults(out);
        return out;
    }

    // One buffer of the given frames that takes the given counts.
    void runBuffer(BufferProfiler& profiler, unsigned int frames, std::int64_t counts) {
        profiler.beginBuffer(frames, true);
        // The counter must move between opening and closing to be measured. A quarter of
        // countsPerSecond, for example, gives 0.25 s.
        counter.advance(counts);
        profiler.endBuffer();
    }

    static Util::ConfigFile store() { return Util::ConfigFile(BufferProfilerRegistry::settingsKeyPath); }

    // Members are destroyed in reverse order, so the registries go first, while the hand counter
    // is still installed and the temporary settings home still exists.
    TempSettingsHome home;
    HandCounter counter;
    // Every registry lives to the end of the test, past the profilers
    // registered with it; new profilers join the latest.
    std::vector<std::unique_ptr<BufferProfilerRegistry>> m_registries;
    BufferProfilerRegistry* m_registry = nullptr;
};

TEST_F(BufferProfilerTest, RegistryReadsTheStoredSettingsAndFallsBackToDefaults) {
    BufferProfilerRegistry& defaults = makeRegistry();
    EXPECT_FALSE(defaults.loggingEnabled());
    EXPECT_FALSE(defaults.paused());
    EXPECT_EQ(defaults.dropoutThreshold(), 85.0f);
    EXPECT_FALSE(defaults.dropoutAlerts());

    BufferProfilerRegistry& stored = makeRegistry({true, 60.0f, true});
    EXPECT_TRUE(stored.loggingEnabled());
    EXPECT_EQ(stored.dropoutThreshold(), 60.0f);
    EXPECT_TRUE(stored.dropoutAlerts());

    // A damaged threshold must not make every buffer (or none) a dropout.
    BufferProfilerRegistry& damaged = makeRegistry({false, std::numeric_limits<float>::quiet_NaN(), false});
    // NaN compares false with everything, so it would be useless as a limit; the default of 85 is
    // expected in its place.
    EXPECT_EQ(damaged.dropoutThreshold(), 85.0f);
}

TEST_F(BufferProfilerTest, TimedBufferMeasuresOnlyUntilStopTiming) {
    makeRegistry({true, {}, {}});
    auto profiler = makeProfiler("Plugin", noGroup, 48000.0f);
    ASSERT_TRUE(profiler->isActive());

    profiler->beginBuffer(512, true);
    counter.advance(countsPerSecond / 4);
    profiler->stopTiming();
    counter.advance(countsPerSecond); // after the stop: not counted
    profiler->endBuffer();

    profiler->beginBuffer(256, false); // never started: nothing measured
    counter.advance(countsPerSecond);
    profiler->endBuffer();

    // The stop fixes the first time at 0.25 s, although 1.25 s pass before the buffer closes. The
    // untimed buffer still gets an entry, with a time of zero.
    EXPECT_EQ(results(*profiler), (std::vector<BufferProfiler::Result>{{0.25f, 512}, {0.0f, 256}}));
}

struct ActivityCase {
    const char* name;
    bool logging;
    bool alerts;
    bool paused;
    bool grouped;
    // The expected outcome. In the cases below it equals logging while not paused, or alerts on an
    // ungrouped profiler.
    bool active;
};

class ProfilerActivity : public BufferProfilerTest, public testing::WithParamInterface<ActivityCase> {};

TEST_P(ProfilerActivity, OnlyActiveProfilersOpenBuffers) {
    const ActivityCase& c = GetParam();
    BufferProfilerRegistry& registry = makeRegistry({c.logging, {}, c.alerts});
    registry.setPaused(c.paused);
    // The grouped cases use group 0, so they also show that zero is not mistaken for having no
    // group.
    auto profiler = makeProfiler("Plugin", c.grouped ? checked_value<unsigned int>(0u) : noGroup, 1000.0f);
    EXPECT_EQ(profiler->isActive(), c.active);

    // Far over any threshold: a timed buffer records a dropout.
    runBuffer(*profiler, 10, countsPerSecond);
    // Ten frames at 1000 Hz last 0.01 s, but the buffer takes a full second. In the LoggingOn case
    // alerts are off and a dropout is still expected, so recording depends on the profiler being
    // active and not on alerts.
    EXPECT_EQ(profiler->recordedDropout().valid, c.active);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ProfilerActivity,
    testing::Values(ActivityCase{"LoggingOn", true, false, false, false, true},
                    ActivityCase{"AllOff", false, false, false, false, false},
                    ActivityCase{"LoggingOnButPaused", true, false, true, false, false},
                    ActivityCase{"PausedWithAlerts", true, true, true, false, true},
                    ActivityCase{"AlertsWithoutLogging", false, true, false, false, true},
                    // A grouped profiler keeps its own alerts off.
                    ActivityCase{"GroupedIgnoresGlobalAlerts", false, true, false, true, false},
                    ActivityCase{"GroupedFollowsLogging", true, false, false, true, true}),
    [](const testing::TestParamInfo<ActivityCase>& info) { return std::string(info.param.name); });

TEST_F(BufferProfilerTest, AlertsWithoutLoggingTimeBuffersButLogNothing) {
    makeRegistry({false, {}, true});
    auto profiler = makeProfiler("Plugin", noGroup, 1000.0f);
    // With logging off, the profiler has no room for log entries at all.
    EXPECT_EQ(profiler->capacity(), 0u);

    runBuffer(*profiler, 100, countsPerSecond); // 1 s for 0.1 s of audio
    // Starts with a leftover entry to show that copyResults replaces the content of the vector and
    // does not append to it.
    std::vector<BufferProfiler::Result> out{{1.0f, 1}};
    // True is expected although the log holds zero of zero entries, so a log without capacity does
    // not count as full.
    EXPECT_TRUE(profiler->copyResults(out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(profiler->recordedDropout(), (checked_value<BufferProfiler::Dropout>({1.0, 100})));
}

TEST_F(BufferProfilerTest, LogKeepsTheFirstTenThousandBuffersAndReportsWhenFull) {
    makeRegistry({true, {}, {}});
    auto profiler = makeProfiler("Plugin");
    ASSERT_EQ(profiler->capacity(), BufferProfiler::logCapacity);

    std::vector<BufferProfiler::Result> out;
    // The frame count serves as a serial number, from 1 to logCapacity - 1, so the entries kept
    // can be told apart later. The loop stops one short of a full log.
    for (unsigned int i = 1; i < BufferProfiler::logCapacity; ++i) {
        profiler->beginBuffer(i, false);
        profiler->endBuffer();
    }
    EXPECT_TRUE(profiler->copyResults(out));
    EXPECT_EQ(out.size(), BufferProfiler::logCapacity - 1);

    // Adds two more buffers: the first takes the last free place, and the second, with logCapacity
    // + 1 frames, finds the log full and is discarded.
    for (unsigned int i = BufferProfiler::logCapacity; i <= BufferProfiler::logCapacity + 1; ++i) {
        profiler->beginBuffer(i, false);
        profiler->endBuffer();
    }
    // False reports that the log is full, but the entries are copied all the same, as the
    // following checks show.
    EXPECT_FALSE(profiler->copyResults(out));
    ASSERT_EQ(out.size(), BufferProfiler::logCapacity);
    EXPECT_EQ(out.front(), (BufferProfiler::Result{0.0f, 1}));
    EXPECT_EQ(out.back(), (BufferProfiler::Result{0.0f, BufferProfiler::logCapacity}));
}

TEST_F(BufferProfilerTest, ClearTakesEffectAtTheEndOfTheNextBuffer) {
    BufferProfilerRegistry& registry = makeRegistry({true, {}, {}});
    auto first = makeProfiler("Plugin");
    auto second = makeProfiler("Transform", 0u);
    for (unsigned int frames : {64u, 128u}) {
        for (BufferProfiler* p : {first.get(), second.get()}) {
            p->beginBuffer(frames, false);
            p->endBuffer();
        }
    }

    // This only leaves a request with the profilers; each one empties its own log when it next
    // closes a buffer.
    registry.clearLogs();
    // The audio thread has not run yet: the log is untouched.
    EXPECT_EQ(results(*first).size(), 2u);

    first->beginBuffer(256, false);
    first->endBuffer();
    // The old entries go before the new one is added, so the buffer that carries out the clearing
    // is itself kept.
    EXPECT_EQ(results(*first), (std::vector<BufferProfiler::Result>{{0.0f, 256}}));
    // Every registered profiler got the request.
    second->beginBuffer(32, false);
    second->endBuffer();
    EXPECT_EQ(results(*second), (std::vector<BufferProfiler::Result>{{0.0f, 32}}));
}

TEST_F(BufferProfilerTest, OpenAndCloseAreNotNested) {
    BufferProfilerRegistry& registry = makeRegistry({true, {}, {}});
    auto profiler = makeProfiler("Plugin");

    profiler->endBuffer(); // nothing open
    profiler->beginBuffer(100, false);
    profiler->beginBuffer(200, true); // ignored: still the first buffer
    // A second passes, but the open buffer was started untimed, so its entry must still show zero.
    // Had the second beginBuffer taken over, the entry would read 1 s and 200 frames.
    counter.advance(countsPerSecond);
    // Closing does not need the profiler to be active.
    registry.setPaused(true);
    // The first call closes the buffer despite the pause, and the second finds nothing open.
    // Exactly one entry must result.
    profiler->endBuffer();
    profiler->endBuffer();

    EXPECT_EQ(results(*profiler), (std::vector<BufferProfiler::Result>{{0.0f, 100}}));
}

struct DropoutCase {
    const char* name;
    checked_value<float> rate;
    unsigned int frames;
    float threshold;
    // The buffer's time against its limit, in counts; -64 stays below the
    // limit even once the elapsed time is held in a float.
    std::int64_t countsBeyondLimit;
    bool dropout;
};

class DropoutRule : public BufferProfilerTest, public testing::WithParamInterface<DropoutCase> {};

TEST_P(DropoutRule, BufferAtOrOverTheThresholdIsADropout) {
    const DropoutCase& c = GetParam();
    // Logging stays off and alerts on, so the profiler is active for its dropout check alone.
    makeRegistry({false, c.threshold, true});
    auto profiler = makeProfiler("Plugin", noGroup, c.rate);

    const float secondsPerFrame = c.rate.valid ? 1.0f / c.rate.value : 0.0f;
    // Worked in float, as a share of the buffer's real time. For 512 frames at 1024 Hz and 50 %,
    // that is 0.5 * 50 * 0.01f, which rounds to exactly 0.25 s, or 2^28 counts.
    const float limit = static_cast<float>(c.frames) * secondsPerFrame * c.threshold * 0.01f;
    const auto limitCounts = static_cast<std::int64_t>(static_cast<double>(limit) * countsPerSecond);
    // The cast above cuts off fractions. If it lost any here, the case exactly at the limit would
    // really run just below it and test the wrong side.
    ASSERT_EQ(static_cast<double>(limitCounts) / countsPerSecond, static_cast<double>(limit))
        << "the limit must be an exact count";

    runBuffer(*profiler, c.frames, limitCounts + c.countsBeyondLimit);
    EXPECT_EQ(profiler->recordedDropout().valid, c.dropout);
}

// The last two cases have a computed limit of zero and run for a whole second, yet expect no
// dropout. Without a sample rate or frames there is no real time to compare with, so a zero limit
// must not count as exceeded.
INSTANTIATE_TEST_SUITE_P(Limits, DropoutRule,
                         testing::Values(DropoutCase{"ExactlyAtTheLimit", 1024.0f, 512, 50.0f, 0, true},
                                         DropoutCase{"JustBelowTheLimit", 1024.0f, 512, 50.0f, -64, false},
                                         DropoutCase{"DefaultThreshold", 32768.0f, 4096, 85.0f, 0, true},
                                         DropoutCase{"NoSampleRate", {}, 512, 50.0f, 1 << 30, false},
                                         DropoutCase{"NoFrames", 1024.0f, 0, 50.0f, 1 << 30, false}),
                         [](const testing::TestParamInfo<DropoutCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(BufferProfilerTest, OnlyTheFirstDropoutIsRecordedUntilAlertsAreReset) {
    BufferProfilerRegistry& registry = makeRegistry({false, 50.0f, true});
    auto profiler = makeProfiler("Plugin", noGroup, 1024.0f);

    // The 1024 frames last one second at this rate, so the 50 % limit is 0.5 s, and both buffers
    // exceed it.
    runBuffer(*profiler, 1024, countsPerSecond);     // 100 % of real time
    runBuffer(*profiler, 1024, countsPerSecond * 2); // worse, but not recorded
    EXPECT_EQ(profiler->recordedDropout(), (checked_value<BufferProfiler::Dropout>({1.0, 1024})));

    // Switching alerts off discards the recorded dropout, which makes room for the next one once
    // they are on again.
    registry.setDropoutAlerts(false);
    EXPECT_FALSE(profiler->recordedDropout().valid);
    registry.setDropoutAlerts(true);
    runBuffer(*profiler, 512, countsPerSecond);
    // The new record holds 512 frames, which proves that it comes from the latest buffer and is
    // not the old one restored.
    EXPECT_EQ(profiler->recordedDropout(), (checked_value<BufferProfiler::Dropout>({1.0, 512})));
}

TEST_F(BufferProfilerTest, SampleRateMustBeAPositiveNumber) {
    makeRegistry({false, {}, true});
    auto unusable = makeProfiler("Plugin", noGroup, 0.0f);
    // An unusable rate given to the constructor leaves the profiler with no rate, since there is
    // no earlier one to keep.
    EXPECT_FALSE(unusable->sampleRate().valid);

    auto profiler = makeProfiler("Plugin", noGroup, 48000.0f);
    for (float rate :
         {0.0f, -44100.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        profiler->setSampleRate(rate);
        // A refused rate leaves the previous one in place; it neither clears it nor adjusts it.
        EXPECT_EQ(profiler->sampleRate(), checked_value<float>(48000.0f)) << rate;
    }
    profiler->setSampleRate(1024.0f);
    EXPECT_EQ(profiler->sampleRate(), checked_value<float>(1024.0f));
    // The time per frame follows the rate. 1/1024 is a power of two and therefore exact in a
    // float, so comparing for equality is sound here.
    EXPECT_EQ(profiler->secondsPerFrame(), checked_value<float>(1.0f / 1024.0f));

    // A negative rate would have made this quiet buffer a dropout.
    profiler->setSampleRate(-1.0f);
    runBuffer(*profiler, 1024, 1);
    EXPECT_FALSE(profiler->recordedDropout().valid);
}

TEST_F(BufferProfilerTest, ThresholdAndAlertsReachOnlyUngroupedProfilers) {
    BufferProfilerRegistry& registry = makeRegistry();
    auto global = makeProfiler("Plugin", noGroup, 1024.0f);
    auto grouped = makeProfiler("Plugin", 0u, 1024.0f);

    // Both profilers already exist at this point, so the new values have to reach them through the
    // registry and not through their constructors.
    registry.setDropoutThreshold(40.0f);
    registry.setDropoutAlerts(true);
    EXPECT_EQ(global->dropoutThreshold(), 40.0f);
    EXPECT_TRUE(global->dropoutAlerts());
    EXPECT_TRUE(global->isActive());
    // The grouped profiler keeps the threshold it was created with, here the default of 85.
    EXPECT_EQ(grouped->dropoutThreshold(), 85.0f);
    EXPECT_FALSE(grouped->dropoutAlerts());
    EXPECT_FALSE(grouped->isActive());

    // Pausing reaches both; the global one stays active for its alerts.
    BufferProfilerRegistry& logging = makeRegistry({true, {}, {}});
    auto loggedGlobal = makeProfiler("Plugin", noGroup);
    auto loggedGrouped = makeProfiler("Plugin", 0u);
    logging.setDropoutAlerts(true);
    logging.setPaused(true);
    EXPECT_TRUE(loggedGlobal->isActive());
    // Being grouped, it has no alerts to keep it active, so the pause stops it until logging
    // resumes.
    EXPECT_FALSE(loggedGrouped->isActive());
    logging.setPaused(false);
    EXPECT_TRUE(loggedGrouped->isActive());
}

TEST_F(BufferProfilerTest, SettersWriteOnlyWhatChanged) {
    BufferProfilerRegistry& registry = makeRegistry();
    // Returned by the store when it has no such value. No valid threshold is negative, so it
    // cannot be confused with a stored one.
    constexpr float absent = -1.0f;

    registry.setDropoutThreshold(85.0f); // the current value: not stored
    registry.setDropoutAlerts(false);
    EXPECT_EQ(store().getFloat(BufferProfilerRegistry::dropoutThresholdValue, absent), absent);
    // Read as a number and not as a flag, because a fallback of 7 differs from both flag values
    // and so tells "never stored" from "stored as off".
    EXPECT_EQ(store().getUInt(BufferProfilerRegistry::dropoutAlertsValue, 7u), 7u);

    registry.setDropoutThreshold(std::numeric_limits<float>::infinity()); // refused
    // The refused value leaves the current threshold as it was.
    EXPECT_EQ(registry.dropoutThreshold(), 85.0f);

    registry.setDropoutThreshold(70.0f);
    registry.setDropoutAlerts(true);
    registry.setPaused(true); // never stored
    registry.setPerfLogging(true);
    // Logging changes only for the next registry, as after a reload.
    EXPECT_FALSE(registry.loggingEnabled());

    // No settings are passed, so nothing is written first, and the new registry sees just what the
    // setters stored.
    BufferProfilerRegistry& reloaded = makeRegistry();
    EXPECT_EQ(reloaded.dropoutThreshold(), 70.0f);
    EXPECT_TRUE(reloaded.dropoutAlerts());
    EXPECT_TRUE(reloaded.loggingEnabled());
    EXPECT_FALSE(reloaded.paused());
}

TEST_F(BufferProfilerTest, RegistryListsProfilersInRegistrationOrder) {
    BufferProfilerRegistry& registry = makeRegistry();
    auto plugin = makeProfiler("Plugin");
    auto transform = makeProfiler("Transform", 0u);
    // Names need not be unique. This one equals "Plugin" once case and surrounding spaces are
    // ignored, so the lookups below have two candidates.
    auto second = makeProfiler("  PLUGIN ", 1u);

    ASSERT_EQ(registry.count(), 3u);
    // Both the first and the third profiler match; the one registered earlier wins.
    EXPECT_EQ(registry.findByName(String(" plugin  ")), plugin.get());
    EXPECT_EQ(registry.findByName(String("transform")), transform.get());
    EXPECT_EQ(registry.findByName(String("Unknown")), nullptr);
    // With three profilers the valid indexes are 0 to 2, and one past the end yields null.
    EXPECT_EQ(registry.profilerAt(3), nullptr);

    registry.add(*plugin); // already there: ignored
    EXPECT_EQ(registry.count(), 3u);

    // Destroying a profiler takes it out of its registry. The others move up and keep their order,
    // so index 0 now gives the transform.
    plugin.reset();
    ASSERT_EQ(registry.count(), 2u);
    EXPECT_EQ(registry.profilerAt(0), transform.get());
    EXPECT_EQ(registry.profilerAt(1), second.get());
    // With the earlier match gone, the same name leads to the remaining one.
    EXPECT_EQ(registry.findByName(String("plugin")), second.get());
}

TEST_F(BufferProfilerTest, ProfilerKeepsItsIdentity) {
    makeRegistry();
    // Built directly because makeProfiler passes no parent. The local profiler is destroyed before
    // the fixture's registries, as it has to be.
    BufferProfiler profiler(String("Plugin"), 3u, 44100.0f, checked_value<String>(String("Host")),
                            *m_registry);
    EXPECT_EQ(profiler.name(), String("Plugin"));
    EXPECT_EQ(profiler.group(), checked_value<unsigned int>(3u));
    EXPECT_EQ(profiler.parent(), checked_value<String>(String("Host")));
    EXPECT_EQ(profiler.sampleRate(), checked_value<float>(44100.0f));
}

} // namespace
