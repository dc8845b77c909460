#include "EditorSession.h"
#include "Options.h"
#include "PluginInstance.h"
#include "PluginLibrary.h"
#include "TestHost.h"
#include "support/ChildProcess.h"
#include "support/CommandOutput.h"
#include "support/XWindows.h"

#include "platform/SettingsStore.h"
#include "platform/WriteBehind.h"
#include "plugincore/WrapperCallbackRecords.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The wrapper's side: the user-interface brackets (calls 5 and 4) and how
// deep they are when the editor's calls run.
struct Brackets {
    int begun = 0;
    int ended = 0;
    int depth = 0;
};

std::int32_t bracketCounter(std::int32_t, std::int32_t selector, std::int32_t, void* userData, void*) {
    auto& brackets = *static_cast<Brackets*>(userData);
    if (selector == WrapperUserInterfaceBegin) {
        ++brackets.begun;
        ++brackets.depth;
    } else if (selector == WrapperUserInterfaceEnd) {
        ++brackets.ended;
        --brackets.depth;
    }
    return 0;
}

using TestSupport::commandOutput;

bool needsDisplay() {
    if (std::getenv("DISPLAY") && *std::getenv("DISPLAY"))
        return true;
    if (std::getenv("KV_REQUIRE_X"))
        ADD_FAILURE() << "KV_REQUIRE_X is set but DISPLAY is not";
    return false;
}

std::int32_t editorCall(const TestHost::PluginInstance& instance, EditorRecord& record) {
    return instance.call(28, 1, &record);
}

TEST(EditorSession, OpensOneChildOfTheEditorsSizeOnceAndOpensAgainAfterClosing) {
    if (!needsDisplay())
        GTEST_SKIP() << "no X display (scripts/test.sh runs this under Xvfb)";
    TestHost::PluginLibrary library(KV_PLUGIN_LIBRARY);
    Brackets brackets;
    TestHost::PluginInstance::Creation creation;
    creation.wrapperCallback = &bracketCounter;
    creation.userData = &brackets;
    creation.key = TestHost::makeKey(TestHost::Options{});
    creation.sampleRate = 48000.0f;
    creation.channelConfiguration = 1;
    TestHost::PluginInstance instance(library.callback(), creation);

    std::ostringstream log;
    const int begunBefore = brackets.begun;
    {
        TestHost::EditorSession session(instance, library.runLoopGetFd(), library.runLoopRunDue(), log);
        EXPECT_GT(brackets.begun, begunBefore) << "the opening runs inside the user-interface bracket";
        session.pumpUntilIdle();
        ASSERT_NE(session.editorWindow(), 0u);

        const std::string children =
            commandOutput("xwininfo -children -id " + std::to_string(session.hostWindow()));
        EXPECT_NE(children.find("1 child:"), std::string::npos) << children;
        std::ostringstream editor;
        editor << "0x" << std::hex << session.editorWindow();
        EXPECT_NE(children.find(editor.str()), std::string::npos) << children;
        EXPECT_NE(children.find("470x223+0+0"), std::string::npos) << children;
        // The child inside the host's window carries its window class too.
        const std::string windowClass = commandOutput("xprop -id " + editor.str() + " WM_CLASS");
        EXPECT_NE(windowClass.find("\"Kv_"), std::string::npos) << windowClass;

        EditorRecord again{};
        again.operation = 0;
        again.parentWindow = reinterpret_cast<void*>(static_cast<std::uintptr_t>(session.hostWindow()));
        EXPECT_EQ(editorCall(instance, again), HostCallbackNoEditor) << "an editor is open already";

        // Timer ticks while the loop runs sit inside brackets too. An idle
        // editor does not tick: the pointer moving over it starts the tick.
        const int begunBeforeTicks = brackets.begun;
        commandOutput("xdotool mousemove --window " + editor.str() + " 20 20");
        for (int round = 0; round < 600 && brackets.begun == begunBeforeTicks; ++round)
            session.pump(100);
        EXPECT_GT(brackets.begun, begunBeforeTicks) << "no timer tick within 60 s of the pointer's move";
        EXPECT_EQ(brackets.depth, 0);

        session.close();
        EditorRecord native{};
        native.operation = 6;
        editorCall(instance, native);
        EXPECT_EQ(native.nativeWindow, nullptr) << "no editor window after 28/1";
        session.pumpUntilIdle();
        const std::string none =
            commandOutput("xwininfo -children -id " + std::to_string(session.hostWindow()));
        EXPECT_NE(none.find("0 children."), std::string::npos) << none;
    }
    {
        TestHost::EditorSession session(instance, library.runLoopGetFd(), library.runLoopRunDue(), log);
        EXPECT_NE(session.editorWindow(), 0u) << "a new 28/0 opens the editor again";
    }
    EXPECT_EQ(brackets.begun, brackets.ended);
    EXPECT_EQ(brackets.depth, 0);
}

// The screenshot is what the X server shows of the editor's window: the
// same picture whether it came through OpenGL or the image copy.
TEST(EditorSession, TheScreenshotIsThePictureWithAndWithoutOpenGL) {
    if (!needsDisplay())
        GTEST_SKIP() << "no X display (scripts/test.sh runs this under Xvfb)";
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kv-editor-screenshots";
    std::filesystem::create_directories(folder);
    const std::string withGL = (folder / "gl.png").string();
    const std::string withoutGL = (folder / "image-copy.png").string();
    std::ostringstream out, err;
    ASSERT_EQ(TestHost::run({"--editor", "--screenshot", withGL, KV_PLUGIN_LIBRARY}, out, err),
              TestHost::ExitOk)
        << err.str();
    ::setenv("KV_PRESENT_WITHOUT_GL", "1", 1);
    const int code = TestHost::run({"--editor", "--screenshot", withoutGL, KV_PLUGIN_LIBRARY}, out, err);
    ::unsetenv("KV_PRESENT_WITHOUT_GL");
    ASSERT_EQ(code, TestHost::ExitOk) << err.str();

    const auto bytes = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    const std::string gl = bytes(withGL);
    ASSERT_GT(gl.size(), 24u);
    EXPECT_EQ(gl.compare(1, 3, "PNG"), 0);
    // Width and height in the header chunk: 470 x 223.
    EXPECT_EQ(gl.substr(16, 8), std::string("\0\0\x01\xD6\0\0\0\xDF", 8));
    EXPECT_EQ(gl, bytes(withoutGL));
    std::filesystem::remove_all(folder);
}

// The console lines reach the editor's console once it is open; the line
// the console does not know switches the monitor's status line in the
// plug-in's store, which outlives the editor.
TEST(EditorSession, ConsoleLinesSwitchTheMonitorDisplayState) {
    if (!needsDisplay())
        GTEST_SKIP() << "no X display (scripts/test.sh runs this under Xvfb)";
    const auto stored = []() -> std::string {
        const auto value = Platform::settingsStore().readValue(
            Platform::SettingsRoot::CurrentUser, "SOFTWARE\\Quorlan\\De6Redariz", "Monitor Display State");
        if (!value)
            return "absent";
        return value->type == Platform::SettingsValueType::DWord && value->bytes.size() == 4
                   ? std::to_string(value->bytes[0])
                   : "wrong type";
    };
    struct Case {
        std::vector<std::string> lines;
        const char* expected;
    };
    const Case cases[] = {
        {{"monitor display state"}, "absent"},
        {{"  Monitor  DISPLAY state   ON "}, "1"},
        {{"monitor display state", "monitor display stateon"}, "1"},
        {{"monitor display state off"}, "0"},
        {{"monitor display state on", "no such command"}, "1"},
    };
    // The setting outlives each host: one left by a test before this one
    // would be read as the first case's.
    Platform::settingsStore().deleteValue(Platform::SettingsRoot::CurrentUser,
                                          "SOFTWARE\\Quorlan\\De6Redariz", "Monitor Display State");
    // The plug-in loaded by the host has a store of its own, which reads the
    // disk.
    Platform::flushWritesBehind(std::chrono::seconds(30));
    for (const Case& c : cases) {
        std::vector<std::string> arguments;
        for (const std::string& line : c.lines) {
            arguments.push_back("--console");
            arguments.push_back(line);
        }
        arguments.insert(arguments.end(), {"--pump-ms", "1", KV_PLUGIN_LIBRARY});
        std::ostringstream out, err;
        ASSERT_EQ(TestHost::run(arguments, out, err), TestHost::ExitOk) << err.str();
        EXPECT_NE(out.str().find("sent the console line \"" + c.lines.back() + "\""), std::string::npos)
            << out.str();
        EXPECT_EQ(stored(), c.expected) << c.lines.front();
    }
}

// "help" from the host opens the console's list of commands over the
// editor; the call returns once the box is closed.
TEST(EditorSession, ConsoleHelpShowsTheCommandList) {
    if (!needsDisplay())
        GTEST_SKIP() << "no X display (scripts/test.sh runs this under Xvfb)";
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kv-console-help";
    std::filesystem::create_directories(folder);
    ChildProcess host({KV_TESTHOST, "--console", "help", "--pump-ms", "1", KV_PLUGIN_LIBRARY},
                      (folder / "host.out").string(), (folder / "host.err").string());
    // The box is a window titled with its caption; Return presses its OK.
    const TestSupport::WindowWait box = TestSupport::waitForVisibleWindow("Console Commands List");
    EXPECT_TRUE(box) << box.failure;
    if (box) {
        EXPECT_TRUE(TestSupport::pressKeysIn(box.id, "Return"));
        EXPECT_TRUE(TestSupport::waitUntilWindowGone(
            box.id, "the box \"Console Commands List\" answered with Return"));
    }
    EXPECT_EQ(host.waitFor(std::chrono::minutes(2)), std::optional<int>(0));
    std::ifstream out(folder / "host.out");
    const std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("sent the console line \"help\""), std::string::npos) << text;
    std::filesystem::remove_all(folder);
}

// The open timed in a program of its own, so that it is the first open of
// its process as a user meets it: one line of three figures, the open call
// inside the span to the first paint.
TEST(EditorSession, TimingsPrintOneLineAfterTheFirstPaint) {
    if (!needsDisplay())
        GTEST_SKIP() << "no X display (scripts/test.sh runs this under Xvfb)";
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-open-timings-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    ChildProcess host({KV_TESTHOST, "--timings", "--pump-ms", "1", KV_PLUGIN_LIBRARY},
                      (folder / "host.out").string(), (folder / "host.err").string());
    EXPECT_EQ(host.waitFor(std::chrono::minutes(2)), std::optional<int>(0));
    std::ifstream out(folder / "host.out");
    const std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    const std::regex line(
        R"((^|\n)Editor open: call ([0-9]+\.[0-9]{3}) ms, first paint ([0-9]+\.[0-9]{3}) ms, )"
        R"(UI thread CPU ([0-9]+\.[0-9]{3}) ms\n)");
    std::smatch figures;
    ASSERT_TRUE(std::regex_search(text, figures, line)) << text;
    const double call = std::stod(figures[2]);
    const double firstPaint = std::stod(figures[3]);
    const double cpu = std::stod(figures[4]);
    EXPECT_GT(call, 0.0);
    EXPECT_LE(call, firstPaint);
    EXPECT_GT(cpu, 0.0);
    EXPECT_LT(text.find("Opened the editor"), figures.position(0)) << "printed once the editor is open";
    EXPECT_EQ(text.find("Editor open:", figures.position(0) + figures.length(0)), std::string::npos)
        << "one line: " << text;
    std::filesystem::remove_all(folder);
}

} // namespace
