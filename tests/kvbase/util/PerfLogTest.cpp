/*
 * Checks how a stored setting becomes a log level and how a scoped timer turns clock counts into
 * one line of output. The timer tests replace both ends: a fake counter supplies the time and a
 * capturing sink keeps the lines, so the expected text is exact. The level is an optional number,
 * and its absence means that logging is off.
 */
#include "kvbase/util/PerfLog.h"

#include "FakePerformanceCounter.h"
#include "kvbase/util/ConfigFile.h"
#include "support/TempSettingsHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CapturedOutput : public Platform::DebugOutput {
public:
    // Stores a copy, so a line stays readable after the caller's buffer is gone.
    void write(const char* text) noexcept override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// The level is the stored number minus one, capped at 2: 0 gives no level, 1 gives 0, and 7 gives
// 2.
TEST(PerfLogLevel, StoredValuesMapToLevels) {
    const struct {
        unsigned int stored;
        checked_value<int> level;
    } cases[] = {{0, {}}, {1, 0}, {2, 1}, {3, 2}, {7, 2}, {0xFFFFFFFFu, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(Util::PerfLog::levelFromSetting(c.stored), c.level) << c.stored;
}

TEST(PerfLogLevel, ReadFromTheSettingsStore) {
    TempSettingsHome home;
    Util::ConfigFile settings("SOFTWARE/Quorlan");
    EXPECT_FALSE(Util::PerfLog::readLevel(settings).valid);

    ASSERT_TRUE(settings.setUInt("PerfLogLevel", 7));
    EXPECT_EQ(Util::PerfLog::readLevel(settings), checked_value<int>(2));

    // A value of another type reads as absent: the log stays off.
    ASSERT_TRUE(settings.setString("PerfLogLevel", "2"));
    EXPECT_FALSE(Util::PerfLog::readLevel(settings).valid);
}

// The shared instance keeps the level from its first use, so a later change of the setting has no
// effect. For the same reason, this test needs to be the first user of instance() in the process.
TEST(PerfLogLevel, TheProcessLogReadsItsLevelOnce) {
    TempSettingsHome home;
    Util::ConfigFile settings("SOFTWARE/Quorlan");
    ASSERT_TRUE(settings.setUInt("PerfLogLevel", 2));
    EXPECT_EQ(Util::PerfLog::instance().level(), checked_value<int>(1));
    ASSERT_TRUE(settings.setUInt("PerfLogLevel", 0));
    EXPECT_EQ(Util::PerfLog::instance().level(), checked_value<int>(1));
}

class PerfLogTimer : public ::testing::Test {
protected:
    // At a billion counts per second, one count is one nanosecond.
    PerfLogTimer() { counter.setFrequency(1'000'000'000); }

    // Times a scope from 1 s to 1 s + elapsed nanoseconds.
    void timeScope(const Util::PerfLog& log, int requiredLevel, const char* name, std::int64_t elapsed) {
        counter.setCount(1'000'000'000);
        // The timer is destroyed at the closing brace, after the count has been moved on, so it
        // sees exactly the given difference.
        Util::PerfLog::ScopedTimer timer(log, requiredLevel, name);
        counter.setCount(1'000'000'000 + elapsed);
    }

    FakePerformanceCounter counter;
    CapturedOutput output;
};

TEST_F(PerfLogTimer, ReportsTheScopeInMilliseconds) {
    const Util::PerfLog log(Util::PerfLog::levelFromSetting(1), output);
    // 3,141,593 ns divided by 1,000,000 gives 3.141593 ms.
    timeScope(log, 0, "void __cdecl Plugin::onSettle(void)", 3'141'593);
    ASSERT_EQ(output.lines.size(), 1u);
    EXPECT_EQ(output.lines[0], "[PerfLog] void __cdecl Plugin::onSettle(void): 3.141593 ms\n");
}

TEST_F(PerfLogTimer, TimersAboveTheConfiguredLevelStayQuiet) {
    const Util::PerfLog log(Util::PerfLog::levelFromSetting(1), output);
    timeScope(log, 1, "detail", 1000);
    EXPECT_TRUE(output.lines.empty());

    const Util::PerfLog verbose(Util::PerfLog::levelFromSetting(7), output);
    // Stored 7 is capped at level 2, so a timer requiring 2 reports and one requiring 3 does not.
    timeScope(verbose, 2, "detail", 1000);
    timeScope(verbose, 3, "finer", 1000);
    ASSERT_EQ(output.lines.size(), 1u);
    EXPECT_EQ(output.lines[0], "[PerfLog] detail: 0.001000 ms\n");
}

TEST_F(PerfLogTimer, OffMeansNoOutputAndNoClockRead) {
    const Util::PerfLog log(Util::PerfLog::levelFromSetting(0), output);
    // Comparing read counts shows that a disabled timer skips the clock as well as the output.
    const int readsBefore = counter.reads();
    { Util::PerfLog::ScopedTimer timer(log, 0, "anything"); }
    EXPECT_EQ(counter.reads(), readsBefore);
    EXPECT_TRUE(output.lines.empty());
}

TEST_F(PerfLogTimer, ALongNameIsCutToTheLineBuffer) {
    const Util::PerfLog log(Util::PerfLog::levelFromSetting(1), output);
    const std::string name(2000, 'n');
    timeScope(log, 0, name.c_str(), 0);
    ASSERT_EQ(output.lines.size(), 1u);
    EXPECT_EQ(output.lines[0].size(), 1023u);
    // The prefix takes 10 characters, which leaves 1013 of the name; the time and the line end are
    // cut off.
    EXPECT_EQ(output.lines[0], ("[PerfLog] " + name).substr(0, 1023));

    output.lines.clear();
    // A null name is printed as empty text.
    timeScope(log, 0, nullptr, 0);
    ASSERT_EQ(output.lines.size(), 1u);
    EXPECT_EQ(output.lines[0], "[PerfLog] : 0.000000 ms\n");
}

} // namespace
