// The plug-in's editor when its X server goes away (killed, or told to end)
// or another client kills its connection, as a host meets it: a host that
// keeps no X connection of its own (its parent window stays on the server,
// RetainPermanent), leaves SIGPIPE at its default action and processes
// audio on a thread of its own. Xlib's own handlers would end that host, so
// it is this program again, started with the flag below on a server of the
// test's own, taking one command a line from a file the test writes.

#include "platform/DynamicLoader.h"
#include "plugincore/HostCallbackRecords.h"
#include "plugincore/PluginCoreCallback.h"
#include "plugincore/TransportInfo.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/HostCreateRecord.h"
#include "support/ScopedEnvironment.h"
#include "support/ServerLoss.h"
#include "support/TempFolder.h"
#include "support/XWindows.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Named: the unity build puts the test files of a program into one unit.
namespace EditorServerLossTest {

namespace fs = std::filesystem;

constexpr const char* kChildFlag = "--kv-editor-server-loss-child=";
constexpr std::int32_t kApi = 1079;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::int32_t wrapperInChild(std::int32_t, std::int32_t, std::int32_t, void*, void*) {
    return 1;
}

// The host's own X connection, as a host's toolkit keeps one, with Xlib's
// handlers as Xlib sets them: the loss of the server ends the host through
// Xlib's own exit, with status 1. Xlib is loaded as the host would have it
// linked; the library's connections are its own.
struct HostDisplay {
    void* display = nullptr;
    int (*sync)(void*, int) = nullptr;
};

HostDisplay openHostDisplay() {
    HostDisplay host;
    void* xlib = Platform::openLibrary("libX11.so.6");
    const auto open = reinterpret_cast<void* (*)(const char*)>(Platform::librarySymbol(xlib, "XOpenDisplay"));
    host.sync = reinterpret_cast<int (*)(void*, int)>(Platform::librarySymbol(xlib, "XSync"));
    if (open && host.sync)
        host.display = open(nullptr);
    return host;
}

// In the started child: "<library>|<folder>". One instance, its blocks
// processed on a thread of their own about as fast as a device asks; this
// thread pumps the library's run loop and carries out the lines of
// <folder>/commands as they come:
//   open <parent>   28/0 in the window, then 28/6: "opened <answer> <window>"
//   console <text>  the console line (selector 40): "console <answer>"
//   waitlost        until 28/6 answers no window: "lost"
//   close           28/1: "closed <answer>"
//   blocks          "blocks <processed so far>"
//   quit            deactivates and deletes the instance: "deleted <answer>"
//   hold            "holding", then waits for <folder>/released without
//                   running the library's loop: the lines after it run
//                   before the loop has had a round since
//   exit            ends the process at once with exit(0), as a host's
//                   handler of the logout's SIGTERM does
//   hostdisplay     opens the host's own display: "hostdisplay <yes or no>"
//   hostsync        a round trip on the host's display, whose loss Xlib
//                   answers by ending the process: "hostsync survived"
void runChild(const std::string& argument) {
    const auto bar = argument.find('|');
    const std::string library = argument.substr(0, bar);
    const fs::path folder = argument.substr(bar + 1);
    std::signal(SIGPIPE, SIG_DFL);
    // The library's settings, data and cache folders stay in the test's folder.
    ::setenv("HOME", (folder / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    void* handle = Platform::openLibrary(library);
    const auto callback =
        reinterpret_cast<PluginCoreCallbackFunction>(Platform::librarySymbol(handle, "PluginCoreCallback"));
    const auto getFd = reinterpret_cast<int (*)()>(Platform::librarySymbol(handle, "KvRunLoopGetFd"));
    const auto runDue = reinterpret_cast<int (*)()>(Platform::librarySymbol(handle, "KvRunLoopRunDue"));
    if (!callback || !getFd || !runDue) {
        say("cannot load " + library);
        _exit(2);
    }
    PluginCore* instance = nullptr;
    const auto create = TestSupport::hostCreateRecord(&instance, 11, 48000.0f, 1);
    create->callback = &wrapperInChild;
    std::strcpy(create->key.name, "De6Redariz");
    if (callback(kApi, 1, 1, nullptr, create.get()) != 0 || !instance) {
        say("no instance");
        _exit(2);
    }
    Int32Record hint{512};
    callback(kApi, 38, 1, instance, &hint);
    callback(kApi, 5, 1, instance, nullptr);

    std::atomic<bool> stop{false};
    std::atomic<unsigned long> blocks{0};
    std::thread audio([&] {
        std::vector<float> left(512), right(512);
        float* channels[] = {left.data(), right.data()};
        TransportInfo transport{};
        auto block = std::make_unique<ProcessRecord>();
        while (!stop) {
            std::memset(block.get(), 0, sizeof *block);
            block->frames = 512;
            block->channels = channels;
            block->transport = &transport;
            if (callback(kApi, 22, 0, instance, block.get()) == 0)
                ++blocks;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto editorCall = [&](std::int32_t operation, void* parent = nullptr) {
        EditorRecord record{};
        record.operation = operation;
        record.parentWindow = parent;
        record.takeFocus = 1;
        const std::int32_t answer = callback(kApi, 28, 1, instance, &record);
        return std::make_pair(answer, reinterpret_cast<std::uintptr_t>(record.nativeWindow));
    };
    const auto pumpOnce = [&] {
        const int due = runDue();
        pollfd ready{getFd(), POLLIN, 0};
        ::poll(&ready, 1, due < 0 ? 20 : std::min(due, 20));
    };

    HostDisplay hostDisplay;
    std::size_t done = 0;
    for (;;) {
        pumpOnce();
        std::istringstream lines(TestSupport::readFileText(folder / "commands"));
        std::string line;
        for (std::size_t index = 0; std::getline(lines, line); ++index) {
            if (index < done)
                continue;
            done = index + 1;
            std::istringstream words(line);
            std::string command;
            words >> command;
            if (command == "open") {
                std::uintptr_t parent = 0;
                words >> parent;
                const std::int32_t answer = editorCall(0, reinterpret_cast<void*>(parent)).first;
                say("opened " + std::to_string(answer) + " " + std::to_string(editorCall(6).second));
            } else if (command == "console") {
                const std::string text = line.substr(8);
                CustomDataRecord record{};
                record.code = CustomDataRecord::kEditorTextCode;
                record.size = static_cast<std::int32_t>(text.size());
                record.data = reinterpret_cast<const std::uint8_t*>(text.data());
                say("console " + std::to_string(callback(kApi, 40, 1, instance, &record)));
            } else if (command == "waitlost") {
                const auto deadline = std::chrono::steady_clock::now() + TestSupport::kWindowBound;
                while (editorCall(6).second != 0 && std::chrono::steady_clock::now() < deadline)
                    pumpOnce();
                say(editorCall(6).second == 0 ? "lost" : "not lost");
            } else if (command == "close") {
                say("closed " + std::to_string(editorCall(1).first));
            } else if (command == "blocks") {
                say("blocks " + std::to_string(blocks));
            } else if (command == "hold") {
                say("holding");
                const auto deadline = std::chrono::steady_clock::now() + TestSupport::kWindowBound;
                while (!fs::exists(folder / "released") && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } else if (command == "exit") {
                std::exit(0);
            } else if (command == "hostdisplay") {
                hostDisplay = openHostDisplay();
                say(std::string("hostdisplay ") + (hostDisplay.display ? "yes" : "no"));
            } else if (command == "hostsync") {
                hostDisplay.sync(hostDisplay.display, 0);
                say("hostsync survived");
            } else if (command == "quit") {
                stop = true;
                audio.join();
                callback(kApi, 6, 1, instance, nullptr);
                say("deleted " + std::to_string(callback(kApi, 7, 1, instance, nullptr)));
                _exit(0);
            }
        }
    }
}

const bool g_childDone = [] {
    if (const std::optional<std::string> argument = childArgument(kChildFlag))
        runChild(*argument);
    return false;
}();

// What is up on the display when it goes.
enum class Showing { Editor, HelpBox, ConsolePrompt };

struct LossCase {
    const char* name;
    Showing showing;
    // A signal to the server, which then starts again under the same name;
    // 0: another client kills the editor's connection (XKillClient).
    int signal;
};

void PrintTo(const LossCase& c, std::ostream* out) {
    *out << c.name;
}

// The child host, its commands and what it printed.
class ChildHost : public ::testing::Test {
protected:
    void SetUp() override { KV_SKIP_WITHOUT_XVFB(); }

    void startChild() {
        std::ofstream(folder.path() / "commands").close();
        m_child = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/proc/self/exe", std::string(kChildFlag) + KV_PLUGIN_LIBRARY + "|" +
                                                           folder.path().string()},
            (folder.path() / "child.out").string(), (folder.path() / "child.err").string());
    }
    // Hands the child a command and answers the line it printed for it.
    std::string command(const std::string& line, const std::string& answerHead) {
        std::ofstream(folder.path() / "commands", std::ios::app) << line << "\n";
        return answer(answerHead);
    }
    // The child's next line that starts with `head`; empty when it did not
    // come (the child ended, or the bound ran out).
    std::string answer(const std::string& head) {
        const auto deadline = std::chrono::steady_clock::now() + TestSupport::kWindowBound;
        for (;;) {
            m_out = TestSupport::readFileText(folder.path() / "child.out");
            std::istringstream lines(m_out);
            std::string line;
            for (std::size_t index = 0; std::getline(lines, line); ++index) {
                if (index >= m_read && line.rfind(head, 0) == 0) {
                    m_read = index + 1;
                    return line;
                }
            }
            if (m_child->waitFor(std::chrono::milliseconds(0)) || std::chrono::steady_clock::now() > deadline)
                return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::string childOutput() const { return m_out + TestSupport::readFileText(folder.path() / "child.err"); }
    // A window of the display's that outlives its maker, for the editor.
    static std::string parentWindow() {
        const std::string id =
            TestSupport::runProgram({"/usr/bin/python3", dataScript("retained_window.py"), "520", "300"})
                .output;
        return id.substr(0, id.find('\n'));
    }
    // The scripts of tests/data; CTest names the folder, and a run by hand
    // from the source tree finds it there.
    static std::string dataScript(const char* name) {
        const char* data = std::getenv("KV_TEST_DATA");
        return (fs::path(data ? data : "tests/data") / "x11" / name).string();
    }
    static int coloursOf(const std::string& window) {
        const TestSupport::ProgramRun run =
            TestSupport::runProgram({"/usr/bin/python3", dataScript("window_colours.py"), window});
        return run.status == 0 ? std::atoi(run.output.c_str()) : 0;
    }
    unsigned long blocksSoFar() {
        const std::string line = command("blocks", "blocks ");
        return line.empty() ? 0 : std::stoul(line.substr(7));
    }
    // The editor's window once it has drawn itself.
    ::testing::AssertionResult editorShown(const std::string& opened) {
        std::smatch found;
        if (!std::regex_match(opened, found, std::regex("opened 0 ([1-9][0-9]*)")))
            return ::testing::AssertionFailure() << "the editor did not open: \"" << opened << "\"\n"
                                                 << childOutput();
        m_editor = found[1].str();
        const bool drawn = TestSupport::Detail::pollUntil(TestSupport::kWindowBound, [&] {
            return TestSupport::windowViewable(m_editor) == std::optional<bool>(true) &&
                   coloursOf(m_editor) > 2;
        });
        if (!drawn)
            return ::testing::AssertionFailure() << "the editor's window " << m_editor << " was never drawn";
        return ::testing::AssertionSuccess();
    }

    TestSupport::TempFolder folder{"editor-server-loss"};
    std::unique_ptr<ChildProcess> m_child;
    std::string m_editor;

private:
    std::string m_out;
    std::size_t m_read = 0;
};

class EditorServerLoss : public ChildHost, public ::testing::WithParamInterface<LossCase> {};

// The host lives on and its audio thread keeps processing; the box or the
// prompt ends as if cancelled; the editor then answers as a closed one, and
// a close and an open on a new parent show it again, on the server of then.
TEST_P(EditorServerLoss, TheHostLivesOnAndTheEditorOpensAgain) {
    const LossCase& c = GetParam();
    std::unique_ptr<TestSupport::OwnXServer> server = TestSupport::startServerToRestart(folder.path());
    ASSERT_TRUE(server) << "no Xvfb of the test's own";
    // The child, and the X tools the test runs, reach the test's own server.
    const ScopedEnvironment display("DISPLAY", server->display().c_str());
    startChild();
    std::string parent = parentWindow();
    ASSERT_FALSE(parent.empty()) << "no parent window";
    ASSERT_TRUE(editorShown(command("open " + parent, "opened ")));

    switch (c.showing) {
    case Showing::Editor:
        break;
    case Showing::HelpBox: {
        std::ofstream(folder.path() / "commands", std::ios::app) << "console help\n";
        const TestSupport::WindowWait box = TestSupport::waitForVisibleWindow("Console Commands List");
        ASSERT_TRUE(box) << box.failure << "\n" << childOutput();
        break;
    }
    case Showing::ConsolePrompt: {
        // Ctrl+Shift+Alt and a double click in the frame's top-left corner.
        const TestSupport::ProgramRun click =
            TestSupport::runProgram({"sh", "-c",
                                     "xdotool keydown ctrl+shift+alt mousemove --window " + m_editor +
                                         " 3 3 click --repeat 2 --delay 50 1 keyup ctrl+shift+alt"});
        ASSERT_EQ(click.status, 0) << click.errors;
        const TestSupport::WindowWait prompt = TestSupport::waitForVisibleWindow("Text Entry");
        ASSERT_TRUE(prompt) << prompt.failure << "\n" << childOutput();
        break;
    }
    }

    if (c.signal) {
        ASSERT_TRUE(TestSupport::stopAndStartAgain(server, folder.path(), c.signal));
    } else {
        const TestSupport::ProgramRun kill = TestSupport::runProgram({"xdotool", "windowkill", m_editor});
        ASSERT_EQ(kill.status, 0) << kill.errors;
    }
    if (c.showing == Showing::HelpBox) {
        ASSERT_EQ(answer("console "), "console 0") << "the box did not end\n" << childOutput();
    }
    ASSERT_EQ(command("waitlost", "lost"), "lost") << childOutput();
    const unsigned long blocksAtLoss = blocksSoFar();

    if (c.signal)
        parent = parentWindow();
    EXPECT_EQ(command("close", "closed "), "closed 0");
    EXPECT_TRUE(editorShown(command("open " + parent, "opened ")));

    // About a fifth of a second of audio on the thread, which the loss
    // never stopped.
    const bool processing = TestSupport::Detail::pollUntil(TestSupport::kWindowBound,
                                                           [&] { return blocksSoFar() > blocksAtLoss + 20; });
    EXPECT_TRUE(processing) << "the host's audio thread stopped: " << blocksSoFar() << " blocks, "
                            << blocksAtLoss << " when the editor was lost";
    EXPECT_EQ(command("quit", "deleted "), "deleted 0");
    EXPECT_EQ(m_child->waitFor(TestSupport::kWindowBound), std::optional<int>(0)) << childOutput();
}

INSTANTIATE_TEST_SUITE_P(Losses, EditorServerLoss,
                         ::testing::Values(LossCase{"ServerKilledUnderTheEditor", Showing::Editor, SIGKILL},
                                           LossCase{"ServerEndedUnderTheHelpBox", Showing::HelpBox, SIGTERM},
                                           LossCase{"ServerKilledUnderTheConsolePrompt",
                                                    Showing::ConsolePrompt, SIGKILL},
                                           LossCase{"EditorClientKilled", Showing::Editor, 0}),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return info.param.name; });

// What the host does at once after the server went, the plug-in owning the
// clipboard (a copy of the console's dumpparams) and its run loop not having
// had a round since.
enum class AfterTheLoss { CopyAgain, Exit, XlibExit };

struct OwnedCase {
    const char* name;
    AfterTheLoss after;
};

void PrintTo(const OwnedCase& c, std::ostream* out) {
    *out << c.name;
}

class ClipboardOwnedAtTheLoss : public ChildHost, public ::testing::WithParamInterface<OwnedCase> {};

// A copy goes on without the display (the box says the list is not on the
// clipboard, and goes with the connection) and the host lives on; a host
// that ends ends with the status it chose: exit(0) as at a logout's
// SIGTERM, 1 from Xlib's own exit for the host's display. Nothing crashes
// in the plug-in's exit handlers.
TEST_P(ClipboardOwnedAtTheLoss, TheHostGoesOnOrEndsAsItChose) {
    const OwnedCase& c = GetParam();
    TestSupport::OwnXServer server(folder.path());
    ASSERT_TRUE(server.ready()) << "no Xvfb of the test's own";
    const ScopedEnvironment display("DISPLAY", server.display().c_str());
    startChild();
    if (c.after == AfterTheLoss::XlibExit) {
        ASSERT_EQ(command("hostdisplay", "hostdisplay "), "hostdisplay yes") << childOutput();
    }
    const std::string parent = parentWindow();
    ASSERT_FALSE(parent.empty()) << "no parent window";
    ASSERT_TRUE(editorShown(command("open " + parent, "opened ")));
    std::ofstream(folder.path() / "commands", std::ios::app) << "console dumpparams\n";
    const TestSupport::WindowWait box = TestSupport::waitForVisibleWindow("Params Dumped!");
    ASSERT_TRUE(box) << box.failure << "\n" << childOutput();
    ASSERT_TRUE(TestSupport::pressKeysIn(box.id, "Return"));
    ASSERT_EQ(answer("console "), "console 0") << childOutput();

    const char* const next = c.after == AfterTheLoss::CopyAgain ? "console dumpparams"
                             : c.after == AfterTheLoss::Exit    ? "exit"
                                                                : "hostsync";
    ASSERT_EQ(command(std::string("hold\n") + next, "holding"), "holding") << childOutput();
    ASSERT_TRUE(server.stop(SIGKILL)) << "the Xvfb did not end";
    std::ofstream(folder.path() / "released") << "released";
    switch (c.after) {
    case AfterTheLoss::CopyAgain:
        EXPECT_EQ(answer("console "), "console 0") << childOutput();
        EXPECT_EQ(command("waitlost", "lost"), "lost") << childOutput();
        EXPECT_EQ(command("quit", "deleted "), "deleted 0") << childOutput();
        EXPECT_EQ(m_child->waitFor(TestSupport::kWindowBound), std::optional<int>(0)) << childOutput();
        break;
    case AfterTheLoss::Exit:
        EXPECT_EQ(m_child->waitFor(TestSupport::kWindowBound), std::optional<int>(0)) << childOutput();
        break;
    case AfterTheLoss::XlibExit:
        EXPECT_EQ(m_child->waitFor(TestSupport::kWindowBound), std::optional<int>(1)) << childOutput();
        break;
    }
    EXPECT_EQ(childOutput().find("Sanitizer"), std::string::npos) << childOutput();
}

INSTANTIATE_TEST_SUITE_P(Hosts, ClipboardOwnedAtTheLoss,
                         ::testing::Values(OwnedCase{"CopiesAgainAtOnce", AfterTheLoss::CopyAgain},
                                           OwnedCase{"ExitsAtOnce", AfterTheLoss::Exit},
                                           OwnedCase{"EndsThroughXlibsExit", AfterTheLoss::XlibExit}),
                         [](const ::testing::TestParamInfo<OwnedCase>& info) { return info.param.name; });

} // namespace EditorServerLossTest
