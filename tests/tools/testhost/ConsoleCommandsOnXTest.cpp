// The developer console's commands as the host sends them to the open
// editor, under the X server: the boxes they show are found by title and
// answered with keys, the clipboard is read with xclip while a box holds
// the host, and what the commands store or write is read back afterwards.

#include "support/ChildProcess.h"
#include "support/XWindows.h"

#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, the same as an empty file; where the
// difference matters, check for the file first.
std::string consoleFileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Makes one shell word. A single quote cannot stand inside single quotes, so it closes the string,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The usual course of a test is to start a host, answer its boxes in the order of the console
// lines, and wait for hostEnded() before looking at what was stored or written. Hosts started by
// one test share the folder and the two output files.
class ConsoleCommandsOnX : public ::testing::Test {
protected:
    void SetUp() override {
        // With KV_REQUIRE_X set, a missing display fails the tests instead of skipping them. Both
        // macros return from SetUp, yet TearDown still runs, with no host and an empty path.
        if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
            if (std::getenv("KV_REQUIRE_X"))
                FAIL() << "KV_REQUIRE_X is set but DISPLAY is not";
            GTEST_SKIP() << "no X display (scripts/test.sh runs these under Xvfb)";
        }
        m_folder = fs::temp_directory_path() / ("kv-console-x-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        m_host.reset();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    fs::path folder() const { return m_folder; }

    // Starts the host with the editor open and the lines sent in order.
    void startHost(const std::vector<std::string>& lines) {
        // Each line is an argument of its own after --console, so its spaces need no quoting. Most
        // tests count on the host ending by itself after the last line.
        std::vector<std::string> arguments{KV_TESTHOST};
        for (const std::string& line : lines)
            arguments.insert(arguments.end(), {"--console", line});
        arguments.insert(arguments.end(), {"--pump-ms", "1", KV_PLUGIN_LIBRARY});
        // A new connection to the server may be given the ids an ended
        // host's windows had.
        m_answered.clear();
        // The new process is made before the old object is released, so a test that starts a
        // second host waits for hostEnded() first.
        m_host = std::make_unique<ChildProcess>(arguments, (m_folder / "host.out").string(),
                                                (m_folder / "host.err").string());
    }

    // Waits for the box titled `title`; with `clipboard`, reads the
    // clipboard while it is open; then presses `key` in it and waits until
    // it has gone. Boxes answered before are not taken again: the next box
    // of the same title may come while the last is still on the screen.
    ::testing::AssertionResult answerBox(const std::string& title, const std::string& key,
                                         std::string* clipboard = nullptr) {
        const TestSupport::WindowWait box = TestSupport::waitForVisibleWindow(title, m_answered);
        if (!box)
            return ::testing::AssertionFailure() << box.failure << "\n" << hostOutput();
        m_answered.insert(box.id);
        if (clipboard) {
            // This must come before the key: under X the clipboard's owner serves its text on
            // request, and once the box closes the next console line may replace the text or the
            // host may end.
            const TestSupport::ProgramRun read =
                TestSupport::runProgram({"xclip", "-selection", "clipboard", "-o"});
            if (read.status != 0)
                return ::testing::AssertionFailure() << "the clipboard could not be read while the box \""
                                                     << title << "\" showed: " << read.errors;
            *clipboard = read.output;
        }
        if (const auto pressed = TestSupport::pressKeysIn(box.id, key); !pressed)
            return pressed;
        return TestSupport::waitUntilWindowGone(box.id, "the box \"" + title + "\" answered with " + key);
    }

    bool signalHost(int number) { return m_host->signal(number); }

    // The host's exit status once it has ended.
    std::optional<int> hostEnded() {
        // A timeout gives an empty optional, which equals no expected status, so the caller's
        // comparison fails as well.
        const auto status = m_host->waitFor(std::chrono::minutes(2));
        EXPECT_TRUE(status.has_value()) << "the host did not end within 2 minutes\n" << hostOutput();
        return status;
    }

    std::string hostOutput() const {
        return consoleFileText(m_folder / "host.out") + consoleFileText(m_folder / "host.err");
    }

private:
    fs::path m_folder;
    std::unique_ptr<ChildProcess> m_host;
    std::set<std::string> m_answered;
};

// The report's lines, and each line's cells.
std::vector<std::vector<std::string>> consoleReportRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        std::string cell;
        // An empty cell between two tabs counts, but a tab at the end of a line adds none. An
        // empty line gives a row without cells, so check a row's size before indexing it.
        while (std::getline(fields, cell, '\t'))
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

TEST_F(ConsoleCommandsOnX, HelpWarnsAboutAnUnknownName) {
    startHost({"help nosuch"});
    EXPECT_TRUE(answerBox("Console Command Help", "Return"));
    EXPECT_EQ(hostEnded(), std::optional<int>(0)) << hostOutput();
}

// A box holds the host inside the plug-in's modal loop, which waits for a
// person: Ctrl-C still ends the host, as its --help promises.
TEST_F(ConsoleCommandsOnX, CtrlCEndsTheHostWhileABoxWaits) {
    startHost({"help"});
    const TestSupport::WindowWait box = TestSupport::waitForVisibleWindow("Console Commands List");
    // Only once the box shows is the host known to be in the modal loop that the signal has to get
    // through.
    ASSERT_TRUE(box) << box.failure << "\n" << hostOutput();
    ASSERT_TRUE(signalHost(SIGINT));
    EXPECT_EQ(hostEnded(), std::optional<int>(128 + SIGINT)) << hostOutput();
    EXPECT_NE(hostOutput().find("stopped while the plug-in held the thread"), std::string::npos)
        << hostOutput();
}

TEST_F(ConsoleCommandsOnX, CvAndDumpParamsFillTheClipboard) {
    // The text of cv is read while the box of help is open. That box holds the host; without it
    // dumpparams could replace the clipboard before xclip ran.
    startHost({"cv", "help", "dumpparams"});
    std::string version;
    ASSERT_TRUE(answerBox("Console Commands List", "Return", &version));
    int lineEnds = 0;
    for (std::size_t at = version.find("\r\n"); at != std::string::npos; at = version.find("\r\n", at + 2))
        ++lineEnds;
    EXPECT_EQ(lineEnds, 3) << version;
    // The size is tested first because size() - 2 would wrap round on a shorter text and make
    // substr throw.
    EXPECT_EQ(version.size() >= 2 ? version.substr(version.size() - 2) : "", "\r\n") << version;

    std::string params;
    ASSERT_TRUE(answerBox("Params Dumped!", "Return", &params));
    EXPECT_EQ(params, "Monitor: Monitor State\tMonitor\tMonitor State\r\n");
    EXPECT_EQ(hostEnded(), std::optional<int>(0)) << hostOutput();
}

TEST_F(ConsoleCommandsOnX, ParameterCommandsReportAndComplain) {
    // One box is answered for each line, in this order. Error and Param Scramble both come twice,
    // and the ids in m_answered tell the second box from the first.
    startHost({"snapshot 7", "comptoseed", "scramble 5 2x", "scramble 42", "scramble 42", "comptoseed 42"});
    std::string snapshot;
    ASSERT_TRUE(answerBox("Param Snapshot", "Return", &snapshot));
    const auto rows = consoleReportRows(snapshot);
    ASSERT_EQ(rows.size(), 3u) << snapshot;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(snapshot.rfind("Param snapshot\tFilter = session\tRandom seed = 7\nElement Name\t", 0), 0u);
    ASSERT_GE(rows[2].size(), 4u);
    EXPECT_EQ(rows[2][0] + "|" + rows[2][1] + "|" + rows[2][2] + "|" + rows[2][3],
              "Monitor|enum|Monitor State|param");

    EXPECT_TRUE(answerBox("Error", "Return")) << "comptoseed without a seed";
    EXPECT_TRUE(answerBox("Error", "Return")) << "a seed with repetitions";

    std::string first;
    ASSERT_TRUE(answerBox("Param Scramble", "Return", &first));
    std::string second;
    ASSERT_TRUE(answerBox("Param Scramble", "Return", &second));
    const auto secondRows = consoleReportRows(second);
    ASSERT_GE(secondRows.size(), 3u) << second;
    // Rows 0 and 1 are the title and the column heads. The same seed must give the same values
    // again, so the second scramble reports no change.
    for (std::size_t i = 2; i < secondRows.size(); ++i) {
        ASSERT_EQ(secondRows[i].size(), 13u) << second;
        EXPECT_EQ(secondRows[i][9], "0") << "Change? of " << secondRows[i][2];
    }
    std::string compared;
    ASSERT_TRUE(answerBox("Param Comp To Seed", "Return", &compared));
    for (const auto& row : consoleReportRows(compared)) {
        // Picks the parameter rows by their shape, passing over title and heads. The values are
        // still those that scramble 42 set, so they must match seed 42.
        if (row.size() == 13 && row[0] != "Element Name") {
            EXPECT_EQ(row[12], "1") << "Match Seed? of " << row[2];
        }
    }
    EXPECT_EQ(hostEnded(), std::optional<int>(0)) << hostOutput();
}

TEST_F(ConsoleCommandsOnX, DesignSwitchesWriteTheMakersStore) {
    const auto stored = [](const char* name) -> std::string {
        const auto value = Platform::settingsStore().readValue(Platform::SettingsRoot::CurrentUser,
                                                               "SOFTWARE\\Quorlan", name);
        if (!value)
            return "absent";
        // Only the lowest byte becomes the number, enough for the 0 and 1 expected here. The other
        // outcomes are words, so a failure tells a missing value from one of the wrong type.
        return value->type == Platform::SettingsValueType::DWord && value->bytes.size() == 4
                   ? std::to_string(value->bytes[0])
                   : "wrong type";
    };
    startHost({"enabledesign", "preventdesign"});
    EXPECT_EQ(hostEnded(), std::optional<int>(0)) << hostOutput();
    EXPECT_EQ(stored("RuntimeDesignEnable"), "1");
    EXPECT_EQ(stored("PreventRuntimeDesign"), "1");
    // The off commands must store 0 over the 1 of the first run; a deleted value would read as
    // absent and fail.
    startHost({"disabledesign", "preventdesignoff"});
    EXPECT_EQ(hostEnded(), std::optional<int>(0)) << hostOutput();
    EXPECT_EQ(stored("RuntimeDesignEnable"), "0");
    EXPECT_EQ(stored("PreventRuntimeDesign"), "0");
}

TEST_F(ConsoleCommandsOnX, ResourceDirWritesTheArchiveOnlyWhenTheDeveloperAgrees) {
    const fs::path declined = folder() / "declined";
    startHost({"resourcedir " + declined.string()});
    EXPECT_TRUE(answerBox("Resource Directory", "Escape")) << "the question";
    EXPECT_TRUE(answerBox("Resource Directory", "Return")) << "the note that nothing was written";
    EXPECT_EQ(hostEnded(), std::optional<int>(0)) << hostOutput();
    EXPECT_FALSE(fs::exists(declined));

    const fs::path dump = folder() / "new";
    startHost({"resourcedir " + dump.string()});
    // No second box is expected after agreeing; one would hold the host until hostEnded() timed
    // out.
    EXPECT_TRUE(answerBox("Resource Directory", "Return"));
    EXPECT_EQ(hostEnded(), std::optional<int>(0)) << hostOutput();
    const fs::path source(KV_RESOURCE_DIR);
    int compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        if (!entry.is_regular_file())
            continue;
        const fs::path relative = entry.path().lexically_relative(source);
        // A missing file has to stop the test here, since it would read as empty and seem equal to
        // an empty source file.
        ASSERT_TRUE(fs::is_regular_file(dump / relative)) << relative;
        EXPECT_EQ(consoleFileText(dump / relative), consoleFileText(entry.path())) << relative;
        ++compared;
    }
    // Without this an empty source folder would pass with nothing compared.
    EXPECT_GT(compared, 0);
    // The override now names the folder: the canvas's setting, whatever
    // the canvas is called.
    std::string text;
    Platform::SettingsStore& store = Platform::settingsStore();
    for (const std::string& name : store.values(Platform::SettingsRoot::CurrentUser, "SOFTWARE\\Quorlan")) {
        if (name.rfind("ResourceOverridePath.", 0) != 0)
            continue;
        const auto value = store.readValue(Platform::SettingsRoot::CurrentUser, "SOFTWARE\\Quorlan", name);
        ASSERT_TRUE(value.has_value());
        // The text is stored in two-byte units, low byte first. Taking every second byte up to the
        // zero is enough for an ASCII path, and the bound i + 1 leaves out a lone last byte.
        for (std::size_t i = 0; i + 1 < value->bytes.size() && value->bytes[i] != 0; i += 2)
            text.push_back(static_cast<char>(value->bytes[i]));
    }
    EXPECT_EQ(text, dump.string() + "/");
}

TEST_F(ConsoleCommandsOnX, BugHandsTheOpenerTheReportAddress) {
    const fs::path bin = folder() / "bin";
    fs::create_directories(bin);
    const fs::path record = folder() / "opened.txt";
    {
        // A fake opener that appends each argument it gets to the record, one to a line. The inner
        // scope closes the script before anything runs it.
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " << shellQuoted(record.string()) << "\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // Copied at once, because setenv may invalidate what getenv returned. The host inherits the
    // changed PATH and finds the script first; the old PATH is back before a failed assertion can
    // leave the test.
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
    startHost({"bug crackle pop"});
    const auto status = hostEnded();
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(status, std::optional<int>(0)) << hostOutput();
    const std::string opened = consoleFileText(record);
    const auto query = opened.find('?');
    ASSERT_NE(query, std::string::npos) << opened;
    std::vector<std::string> names;
    std::istringstream fields(opened.substr(query + 1, opened.find('\n') - query - 1));
    std::string field;
    while (std::getline(fields, field, '&')) {
        names.push_back(field.substr(0, field.find('=')));
        if (names.back() == "summary") {
            EXPECT_EQ(field, "summary=crackle+pop");
        }
    }
    // The whole list is compared, so an added, missing or reordered field fails.
    EXPECT_EQ(names, (std::vector<std::string>{"build", "environment", "format", "host", "os", "summary",
                                               "version"}))
        << opened;
}

TEST_F(ConsoleCommandsOnX, CrashWithoutTheDeveloperSettingLeavesTheHostRunning) {
    startHost({"crash2001", "crash2002"});
    EXPECT_TRUE(answerBox("crash2001", "Return"));
    EXPECT_TRUE(answerBox("crash2002", "Return"));
    EXPECT_EQ(hostEnded(), std::optional<int>(0)) << hostOutput();
    // Shows that the host got past both commands to its ordinary close.
    EXPECT_NE(hostOutput().find("Closed the editor"), std::string::npos) << hostOutput();
}

} // namespace
