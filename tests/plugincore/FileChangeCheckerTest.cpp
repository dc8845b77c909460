/*
 * Drives the checker against real files in a temporary folder, with a manual clock in place of
 * real waiting. A test writes files, gives them chosen modification times, creates the checker
 * through the fixture, changes the files and then advances the loop one period at a time. Paths
 * reported by the signal collect in a shared list, which the assertions compare with what each
 * poll should have noticed. File times have to be set before the checker is created, because later
 * polls are judged against that starting state.
 */
#include "plugincore/FileChangeChecker.h"

#include "kvbase/util/Trackable.h"
#include "platform/RunLoop.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FileChangeCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kv-filechange-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so the string needs a writable buffer
        // and holds the real folder name only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // The error-code overload keeps a failed cleanup from throwing out of the teardown.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    std::string write(const std::string& name, const std::string& content) {
        const fs::path path = folder / name;
        std::ofstream(path) << content;
        return path.string();
    }

    // Sets the modification time to a whole second plus a fraction.
    static void setTime(const std::string& path, int seconds, int milliseconds = 0) {
        // The base is an arbitrary fixed point: the tests depend only on differences between
        // times, never on the current time.
        const auto base = fs::file_time_type(std::chrono::seconds(1'700'000'000));
        fs::last_write_time(path,
                            base + std::chrono::seconds(seconds) + std::chrono::milliseconds(milliseconds));
    }

    std::unique_ptr<UI::FileChangeChecker> watch(std::vector<String> paths) {
        // The period of 100 ms has to match the step in tick(), or one tick would no longer mean
        // one poll.
        auto checker = std::make_unique<UI::FileChangeChecker>(100, std::move(paths),
                                                               UI::SimpleTimer::Services{loop, nullptr});
        checker->changed().connect([this](const String& path) { changes.push_back(path.toStdString()); },
                                   observer.trackableInternals());
        return checker;
    }

    // One timer period of the loop: one poll.
    void tick() {
        clock.advanceMs(100);
        loop->runDue();
    }

    fs::path folder;
    Platform::ManualClock clock{0};
    std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::create(clock);
    Trackable observer;
    std::vector<std::string> changes;
};

TEST_F(FileChangeCheckerTest, WatchesOnlyTheFilesThatExistAtTheStart) {
    const std::string existing = write("reinstantiate.dll", "1");
    // This path is passed to the checker before any file exists under it, so it has to be dropped
    // from the list at construction.
    const std::string missing = (folder / "missing.dll").string();
    auto checker = watch({String(missing), String(existing)});
    EXPECT_EQ(checker->paths(), std::vector<String>{String(existing)});
    // Created later, the missing one is never watched.
    write("missing.dll", "now here");
    setTime(missing, 50);
    tick();
    EXPECT_TRUE(changes.empty());
}

TEST_F(FileChangeCheckerTest, ReportsAChangedTimeOncePerPollThatSeesIt) {
    const std::string file = write("a.layout", "one");
    setTime(file, 0);
    auto checker = watch({String(file)});
    tick();
    EXPECT_TRUE(changes.empty());
    setTime(file, 10);
    tick();
    EXPECT_EQ(changes, std::vector<std::string>{file});
    tick();
    EXPECT_EQ(changes.size(), 1u);
    // A rewrite within the same second is not seen.
    write("a.layout", "two");
    // The file goes from second 10 to 10.6: both fall in second 10, so the poll finds no
    // difference although the content is new.
    setTime(file, 10, 600);
    tick();
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(FileChangeCheckerTest, ADeletedFileReportsOnceAndAgainWhenItIsBack) {
    const std::string file = write("b.json", "x");
    setTime(file, 0);
    auto checker = watch({String(file)});
    fs::remove(file);
    tick();
    // The second poll finds the file still gone and has to stay silent, which keeps the count at
    // one.
    tick();
    EXPECT_EQ(changes.size(), 1u);
    write("b.json", "y");
    setTime(file, 5);
    tick();
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(FileChangeCheckerTest, ReportsEachChangedFileInListOrder) {
    const std::string first = write("1.txt", "1");
    const std::string second = write("2.txt", "2");
    setTime(first, 0);
    setTime(second, 0);
    // The list order is deliberately the reverse of both name and creation order, so the expected
    // result can only follow the list.
    auto checker = watch({String(second), String(first)});
    setTime(first, 1);
    setTime(second, 1);
    tick();
    EXPECT_EQ(changes, (std::vector<std::string>{second, first}));
}

TEST_F(FileChangeCheckerTest, StopsPollingWhenDestroyed) {
    const std::string file = write("c.txt", "c");
    setTime(file, 0);
    auto checker = watch({String(file)});
    checker.reset();
    // The file does change after the checker is gone, so a timer that was still running would have
    // something to report.
    setTime(file, 1);
    tick();
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(loop->runDue(), -1);
}

} // namespace

namespace {

TEST_F(FileChangeCheckerTest, ASlotMayDeleteTheChecker) {
    const std::string first = write("x.txt", "x");
    const std::string second = write("y.txt", "y");
    setTime(first, 0);
    setTime(second, 0);
    auto checker = watch({String(first), String(second)});
    // This slot is connected after the recording one from watch(), so the first path is recorded
    // before the checker disappears in the middle of its own emission. The second file has changed
    // too, but the poll must end there without touching the deleted object.
    checker->changed().connect([&](const String&) { checker.reset(); }, observer.trackableInternals());
    setTime(first, 1);
    setTime(second, 1);
    tick();
    EXPECT_EQ(checker, nullptr);
    EXPECT_EQ(changes, std::vector<std::string>{first});
    tick();
    EXPECT_EQ(changes.size(), 1u);
}

} // namespace
