// A connection whose X server goes away (killed, or told to end), or that
// another client kills, as a host process meets it. Xlib's own handlers
// would end the process, so the connection lives in a second process: this
// program again, started with the flag below on a server of the test's own
// with SIGPIPE at its default action as a host may leave it and a thread
// that keeps counting as a host's audio thread keeps processing.

#include "platform/ClipboardBackend.h"
#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"
#include "platform/linux/x11/X11Clipboard.h"
#include "platform/linux/x11/X11Connection.h"
#include "support/ChildLines.h"
#include "support/ChildProcess.h"
#include "support/RunLoopPump.h"
#include "support/ScopedEnvironment.h"
#include "support/ServerLoss.h"
#include "support/TempFolder.h"
#include "support/XWindows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Named: the unity build puts the test files of a program into one unit.
namespace ConnectionLossOnXTest {

namespace fs = std::filesystem;

constexpr const char* kChildFlag = "--kv-connection-loss-child=";

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// In the started child: "<server or client>|<folder>". Three windows (a
// top-level one, a child of it and a box it owns) and the clipboard's
// selection on the display; then, once the connection is lost, a window
// through the thread's next connection and the clipboard again. Prints what
// it heard; the test reads the lines.
void runChild(const std::string& argument) {
    const auto bar = argument.find('|');
    const bool serverGoes = argument.substr(0, bar) == "server";
    const fs::path folder = argument.substr(bar + 1);
    std::signal(SIGPIPE, SIG_DFL);
    Platform::registerX11WindowSystem();
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    const std::shared_ptr<Platform::WindowSystem> system = Platform::WindowSystem::forCurrentThread();
    if (!system) {
        say("no display");
        _exit(2);
    }
    std::atomic<bool> stop{false};
    std::atomic<unsigned long> beats{0};
    std::thread beating([&] {
        while (!stop) {
            ++beats;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const auto clipboard = std::make_shared<Platform::X11::Clipboard>();
    const auto copy = [&clipboard](const std::string& text) {
        return clipboard->replaceContents(0, {{Platform::ClipboardBackend::textFormat,
                                               std::vector<std::uint8_t>(text.begin(), text.end())}});
    };
    copy("before");

    std::vector<std::string> heard;
    const auto make = [&](const char* name, Platform::WindowId parent, Platform::WindowId owner) {
        Platform::WindowOptions options;
        options.parent = parent;
        options.owner = owner;
        options.dialog = owner != 0;
        options.width = 120;
        options.height = 80;
        options.title = std::string("loss ") + name;
        const Platform::WindowId window =
            system->createWindow(options, [&heard, name](const Platform::WindowEvent& event) {
                if (event.type == Platform::WindowEvent::Destroyed)
                    heard.push_back(name);
            });
        system->showWindow(window, false);
        return window;
    };
    const Platform::WindowId top = make("top", 0, 0);
    make("inner", top, 0);
    make("box", 0, top);
    system->flush();

    const auto pump = [&loop](const std::function<bool()>& done) {
        return TestSupport::pumpRunLoopUntil(*loop, done);
    };
    if (!pump([&] { return system->connectionLost() && heard.size() >= 3; })) {
        say("not lost");
        _exit(3);
    }
    std::string order;
    for (const std::string& name : heard)
        order += " " + name;
    say("heard" + order);
    Platform::WindowOptions late;
    late.title = "late";
    say("made on the lost connection " + std::to_string(system->createWindow(late, {})));
    const unsigned long beatsAtLoss = beats;

    std::shared_ptr<Platform::WindowSystem> next;
    if (!pump([&] { return (next = Platform::WindowSystem::forCurrentThread()) && next != system; })) {
        say("no new connection");
        _exit(4);
    }
    Platform::WindowOptions again;
    again.width = 100;
    again.height = 60;
    again.title = "loss again";
    const Platform::WindowId reopened = next->createWindow(again, {});
    next->showWindow(reopened, false);
    next->flush();
    // The clipboard lets go of its broken connection at its next round.
    if (serverGoes)
        pump([&clipboard] { return clipboard->ownerWindow() == 0; });
    say(std::string("copied ") + (copy("after") ? "yes" : "no"));
    pump([&folder] { return fs::exists(folder / "done"); });
    say("beats after the loss " + std::to_string(beats - beatsAtLoss));
    stop = true;
    beating.join();
    _exit(0);
}

// The child runs once the program's statics (the connections' list among
// them) are made: from the tests' set-up, before any test.
class ChildRun : public ::testing::Environment {
public:
    void SetUp() override {
        if (const std::optional<std::string> argument = childArgument(kChildFlag))
            runChild(*argument);
    }
};

::testing::Environment* const g_childRun = ::testing::AddGlobalTestEnvironment(new ChildRun);

struct LossCase {
    const char* name;
    // A signal to the server, which then starts again under the same name;
    // 0: the connection is killed by another client (XKillClient).
    int signal;
};

void PrintTo(const LossCase& c, std::ostream* out) {
    *out << c.name;
}

class ConnectionLossOnX : public ::testing::TestWithParam<LossCase> {
protected:
    void SetUp() override { KV_SKIP_WITHOUT_XVFB(); }

    std::string lineOf(ChildProcess& child, const std::string& head) {
        return m_lines.lineOf(child, head, TestSupport::kWindowBound);
    }
    std::string childOutput() const { return m_lines.output(); }

    TestSupport::TempFolder folder{"connection-loss"};

private:
    TestSupport::ChildLines m_lines{folder.path()};
};

// The process lives on and so does its other thread; every window hears
// Destroyed once, the newest first; the lost connection makes no window;
// the thread's next connection reaches the server of then, and so does the
// clipboard.
TEST_P(ConnectionLossOnX, TheProcessLivesOnAndTheNextConnectionWorks) {
    const LossCase& c = GetParam();
    std::unique_ptr<TestSupport::OwnXServer> server = TestSupport::startServerToRestart(folder.path());
    ASSERT_TRUE(server) << "no Xvfb of the test's own";
    // The child, and the X tools the test runs, reach the test's own server.
    const ScopedEnvironment display("DISPLAY", server->display().c_str());
    ChildProcess child({"/proc/self/exe", std::string(kChildFlag) + (c.signal ? "server|" : "client|") +
                                              folder.path().string()},
                       (folder.path() / "child.out").string(), (folder.path() / "child.err").string());
    const TestSupport::WindowWait top = TestSupport::waitForVisibleWindow("loss top");
    ASSERT_TRUE(top) << top.failure << "\n" << childOutput();

    if (c.signal) {
        ASSERT_TRUE(TestSupport::stopAndStartAgain(server, folder.path(), c.signal));
    } else {
        const TestSupport::ProgramRun kill = TestSupport::runProgram({"xdotool", "windowkill", top.id});
        ASSERT_EQ(kill.status, 0) << kill.errors;
    }

    ASSERT_EQ(lineOf(child, "heard"), "heard box inner top") << childOutput();
    EXPECT_EQ(lineOf(child, "made on the lost connection "), "made on the lost connection 0");
    const TestSupport::WindowWait reopened = TestSupport::waitForVisibleWindow("loss again");
    EXPECT_TRUE(reopened) << reopened.failure << "\n" << childOutput();
    ASSERT_EQ(lineOf(child, "copied "), "copied yes") << childOutput();
    const TestSupport::ProgramRun read = TestSupport::runProgram({"xclip", "-selection", "clipboard", "-o"});
    EXPECT_EQ(read.output, "after") << read.errors;

    std::ofstream(folder.path() / "done") << "done";
    const std::string beats = lineOf(child, "beats after the loss ");
    ASSERT_FALSE(beats.empty()) << childOutput();
    EXPECT_GT(std::stoul(beats.substr(21)), 0u) << "the child's other thread stopped";
    EXPECT_EQ(child.waitFor(TestSupport::kWindowBound), std::optional<int>(0)) << childOutput();
}

INSTANTIATE_TEST_SUITE_P(Losses, ConnectionLossOnX,
                         ::testing::Values(LossCase{"ServerKilled", SIGKILL},
                                           LossCase{"ServerEnded", SIGTERM}, LossCase{"ClientKilled", 0}),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return info.param.name; });

} // namespace ConnectionLossOnXTest
