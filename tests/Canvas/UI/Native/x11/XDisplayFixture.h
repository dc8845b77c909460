#pragma once

#include "support/RunLoopPump.h"
#include "support/TempSettingsHome.h"
#include "support/XDisplayRequired.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Native/NativePlatformSupport.h"
#include "Canvas/UI/PlatformSupport.h"
#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace XTest {

// The style of an ordinary top-level window: a title bar, resizable.
inline constexpr UI::Native::WindowStyleFlags kResizable{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0};

// The value after "label" in a tool's output ("Absolute upper-left X:  12"
// of xwininfo, "x:12" of xdotool); -1 when missing.
inline int valueAfter(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(at + label.size()));
    int value = -1;
    rest >> value;
    return value;
}

// Tests that put windows on a real X display (scripts/test.sh starts Xvfb
// and sets DISPLAY and KV_REQUIRE_X). Without a display they are skipped,
// unless KV_REQUIRE_X asks for one: then they fail.
//
// The run loop is pumped until what a test waits for has happened; the
// deadline only bounds a test that would otherwise hang.
class XDisplayFixture : public ::testing::Test {
protected:
    void SetUp() override {
        KV_SKIP_WITHOUT_X_DISPLAY();
        Platform::registerX11WindowSystem();
        system = Platform::WindowSystem::forCurrentThread();
        ASSERT_TRUE(system) << "cannot open the display " << std::getenv("DISPLAY");
        loop = Platform::RunLoop::forCurrentThread();
        UI::Native::installNativePlatformSupport();
        canvas = std::make_unique<UI::Canvas>("Test", 1, 0, String(), "UI/Layout", UI::StringCacheSettings{});
    }

    void TearDown() override {
        if (system)
            for (auto it = madeWindows.rbegin(); it != madeWindows.rend(); ++it)
                system->destroyWindow(*it);
        madeWindows.clear();
        canvas.reset();
        UI::Native::PlatformSupport::install(nullptr);
    }

    // A window straight from the window system, without a canvas: one that
    // stands in for another program's. Destroyed, newest first, as the test
    // ends.
    Platform::WindowId makeWindow(const Platform::WindowOptions& options,
                                  Platform::WindowSystem::EventHandler handler) {
        const Platform::WindowId window = system->createWindow(options, std::move(handler));
        madeWindows.push_back(window);
        return window;
    }

    // Runs the thread's loop until done() holds; false at the deadline.
    bool pumpUntil(const std::function<bool()>& done, int seconds = 60) {
        return TestSupport::pumpRunLoopUntil(*loop, done, seconds, [this] { system->flush(); });
    }

    // A command's standard output (the tools of the X tests: xdotool,
    // xwininfo), also when it failed late: keys sent to a window that a key
    // closes end in an error for the key's release.
    static std::string output(const std::string& command) { return TestSupport::commandOutput(command); }
    static bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

    static std::string idText(std::uint64_t window) {
        char text[32];
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(window));
        return text;
    }

    // Runs the body on a user-interface thread of its own, whose connection
    // to the display is made while the server's resources say "Xft.dpi:
    // <dpi>" (merged with xrdb, and put back as they were afterwards): the
    // display's scale there is dpi / 96. The body makes its canvas and
    // windows on that thread; the fixture's own connection keeps the scale
    // it was opened with.
    void onThreadAtDpi(int dpi, const std::function<void()>& body) {
        const std::string saved = output("xrdb -query");
        ASSERT_TRUE(writeTo("xrdb -nocpp -merge", "Xft.dpi: " + std::to_string(dpi) + "\n"))
            << "xrdb could not merge the resolution";
        std::thread thread(body);
        thread.join();
        if (saved.empty())
            run("xrdb -remove");
        else
            writeTo("xrdb -nocpp -load", saved);
    }
    // A command given text on its standard input; true when it succeeded.
    static bool writeTo(const std::string& command, const std::string& text) {
        FILE* pipe = ::popen(command.c_str(), "w");
        if (!pipe)
            return false;
        const bool written = std::fwrite(text.data(), 1, text.size(), pipe) == text.size();
        return ::pclose(pipe) == 0 && written;
    }

    TempSettingsHome home;
    std::shared_ptr<Platform::WindowSystem> system;
    std::shared_ptr<Platform::RunLoop> loop;
    std::unique_ptr<UI::Canvas> canvas;
    std::vector<Platform::WindowId> madeWindows;
};

} // namespace XTest
