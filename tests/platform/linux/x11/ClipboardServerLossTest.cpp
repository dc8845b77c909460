// The clipboard's operations when its X server went away after a copy and
// before the thread's run loop had a round to notice: the operation's own
// drain meets the break, as a copy or a paste right after a logout does.
// Each runs in a second process (this program again, started with the flag
// below) on a server of the test's own, which the test kills.

#include "platform/ClipboardBackend.h"
#include "platform/RunLoop.h"
#include "platform/linux/x11/X11Clipboard.h"
#include "support/ChildLines.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/ServerLoss.h"
#include "support/TempFolder.h"
#include "support/XWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Named: the unity build puts the test files of a program into one unit.
namespace ClipboardServerLossTest {

namespace fs = std::filesystem;
using Platform::ClipboardBackend;
using Platform::X11::Clipboard;

constexpr const char* kChildFlag = "--kv-clipboard-server-loss-child=";

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// What one operation answers on a clipboard whose connection broke before
// the call.
const std::function<std::string(Clipboard&)>* operationNamed(const std::string& name) {
    using Operation = std::function<std::string(Clipboard&)>;
    static const std::vector<std::pair<std::string, Operation>> kOperations{
        {"copy",
         [](Clipboard& clipboard) {
             const bool copied =
                 clipboard.replaceContents(0, {{ClipboardBackend::textFormat, bytesOf("after")}});
             // The server is gone for good: a paste in the process finds
             // what the copy kept.
             std::vector<std::uint8_t> kept;
             clipboard.getData(0, ClipboardBackend::textFormat, 64, kept);
             return std::string(copied ? "yes" : "no") + ", kept " +
                    std::string(kept.begin(), std::find(kept.begin(), kept.end(), 0));
         }},
        {"paste",
         [](Clipboard& clipboard) {
             std::vector<std::uint8_t> bytes;
             return std::string(clipboard.getData(0, ClipboardBackend::textFormat, 64, bytes) ? "yes" : "no");
         }},
        {"format",
         [](Clipboard& clipboard) {
             return std::string(clipboard.hasFormat(ClipboardBackend::textFormat) ? "yes" : "no");
         }},
        {"start",
         [](Clipboard& clipboard) {
             std::vector<std::uint8_t> bytes;
             return std::string(clipboard.getTextStart(0, 64, bytes) ? "yes" : "no");
         }},
        {"handover",
         [](Clipboard& clipboard) {
             clipboard.handOver();
             return std::string("done");
         }},
        {"manager",
         [](Clipboard& clipboard) {
             return std::string(clipboard.handOverToManager() ? "yes" : "no");
         }},
    };
    for (const auto& [named, operation] : kOperations) {
        if (named == name)
            return &operation;
    }
    return nullptr;
}

// In the started child: "<operation>|<folder>". Owns the clipboard, then
// waits (without running its loop, which would drain) for the test to say
// the server is gone, runs the operation and prints its answer.
void runChild(const std::string& argument) {
    const auto bar = argument.find('|');
    const std::string name = argument.substr(0, bar);
    const fs::path folder = argument.substr(bar + 1);
    std::signal(SIGPIPE, SIG_DFL);
    const auto* operation = operationNamed(name);
    if (!operation) {
        say("no operation " + name);
        _exit(2);
    }
    const std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    const auto clipboard = std::make_shared<Clipboard>();
    const bool owned = clipboard->replaceContents(0, {{ClipboardBackend::textFormat, bytesOf("before")}});
    say(std::string("owned ") + (owned ? "yes" : "no"));
    const auto deadline = std::chrono::steady_clock::now() + TestSupport::kWindowBound;
    while (!fs::exists(folder / "lost")) {
        if (std::chrono::steady_clock::now() > deadline) {
            say("never told of the loss");
            _exit(3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    say(name + " " + (*operation)(*clipboard));
    // The library's unload hands over again: it finds nothing to do.
    clipboard->handOver();
    say("ended");
    _exit(0);
}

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
    const char* operation;
    // What the operation answers without the display.
    const char* answer;
};

void PrintTo(const LossCase& c, std::ostream* out) {
    *out << c.name;
}

class ClipboardServerLoss : public ::testing::TestWithParam<LossCase> {
protected:
    void SetUp() override { KV_SKIP_WITHOUT_XVFB(); }

    std::string lineOf(ChildProcess& child, const std::string& head) {
        return m_lines.lineOf(child, head, TestSupport::kWindowBound);
    }
    std::string childOutput() const { return m_lines.output(); }

    TestSupport::TempFolder folder{"clipboard-server-loss"};

private:
    TestSupport::ChildLines m_lines{folder.path()};
};

// The operation goes on without the display and answers as without one;
// the process ends as it chose, with nothing reported.
TEST_P(ClipboardServerLoss, AnOperationRightAfterTheLossGoesOnWithoutTheDisplay) {
    const LossCase& c = GetParam();
    TestSupport::OwnXServer server(folder.path());
    ASSERT_TRUE(server.ready()) << "no Xvfb of the test's own";
    const ScopedEnvironment display("DISPLAY", server.display().c_str());
    ChildProcess child(
        {"/proc/self/exe", std::string(kChildFlag) + c.operation + "|" + folder.path().string()},
        (folder.path() / "child.out").string(), (folder.path() / "child.err").string());
    ASSERT_EQ(lineOf(child, "owned "), "owned yes") << childOutput();
    ASSERT_TRUE(server.stop(SIGKILL)) << "the Xvfb did not end";
    std::ofstream(folder.path() / "lost") << "lost";

    EXPECT_EQ(lineOf(child, std::string(c.operation) + " "), std::string(c.operation) + " " + c.answer)
        << childOutput();
    EXPECT_EQ(lineOf(child, "ended"), "ended") << childOutput();
    EXPECT_EQ(child.waitFor(TestSupport::kWindowBound), std::optional<int>(0)) << childOutput();
    EXPECT_EQ(childOutput().find("Sanitizer"), std::string::npos) << childOutput();
}

INSTANTIATE_TEST_SUITE_P(Operations, ClipboardServerLoss,
                         ::testing::Values(LossCase{"Copy", "copy", "no, kept after"},
                                           LossCase{"Paste", "paste", "no"},
                                           LossCase{"FormatQuery", "format", "no"},
                                           LossCase{"TextStart", "start", "no"},
                                           LossCase{"HandOver", "handover", "done"},
                                           LossCase{"HandOverToManager", "manager", "no"}),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return info.param.name; });

} // namespace ClipboardServerLossTest
