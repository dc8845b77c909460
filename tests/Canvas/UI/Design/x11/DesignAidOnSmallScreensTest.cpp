#include "../ShownLayout.h"

#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/RunLoopPump.h"
#include "support/TempFolder.h"
#include "support/TempSettingsHome.h"
#include "support/XWindows.h"

#include "Canvas/UI/Widgets/FixedMetricsFontEngine.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/Design/DesignAid.h"
#include "Canvas/UI/Design/DesignCanvasServices.h"
#include "Canvas/UI/Design/PixelZoom.h"
#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/NativePlatformSupport.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/scrolling/ScrollBar.h"
#include "platform/FontEngine.h"
#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The design aid as a developer with a small screen meets it: an Xvfb of
// 1366 x 768 and one of 1024 x 768, each with openbox on it (whose frame
// takes room of its own), at scales 1 and 2. The aid opens at its default
// size, which is taller than those screens: the window and its frame stay
// on the screen, and every control in it is either in the client or
// brought there by the wheel over the scroll bar, as xdotool turns it.

namespace {

using TestSupport::runProgram;
using UI::Native::NativeHostWindow;

bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// An Xvfb of the size with openbox on it, ended with the object (started
// through env, which finds them on the PATH).
class SmallScreen {
public:
    SmallScreen(const std::string& size, const std::filesystem::path& folder) {
        const std::string displayFile = (folder / ("display-" + size)).string();
        m_server = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/env", "Xvfb", "-displayfd", "1", "-nolisten", "tcp",
                                     "-noreset", "-screen", "0", size + "x24"},
            displayFile, (folder / ("xvfb-" + size + ".log")).string());
        if (!waitFor([&] { return TestSupport::readFileText(displayFile).find('\n') != std::string::npos; }))
            return;
        const std::string number = TestSupport::readFileText(displayFile);
        display = ":" + number.substr(0, number.find('\n'));
        const std::filesystem::path home = folder / ("wm-home-" + size);
        std::filesystem::create_directories(home);
        // Its startup command runs once it manages windows.
        m_manager = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/env", "DISPLAY=" + display, "HOME=" + home.string(), "openbox",
                                     "--startup",
                                     "xprop -root -f _TEST_WM_READY 8s -set _TEST_WM_READY ready"},
            (folder / ("openbox-" + size + ".log")).string(),
            (folder / ("openbox-" + size + ".err")).string());
        ready = waitFor([&] {
            return runProgram({"xprop", "-display", display, "-root", "_TEST_WM_READY"})
                       .output.find("ready") != std::string::npos;
        });
    }

    std::string display;
    bool ready = false;

private:
    std::unique_ptr<ChildProcess> m_server;
    std::unique_ptr<ChildProcess> m_manager;
};

// What the body runs with, on a thread whose connection goes to the
// display: the window system, the loop, and a canvas with the design tools
// and the fixed-metrics font.
struct DesignDesk {
    DesignDesk() {
        UI::FontSpec spec("Fixed", 12.0f, 1);
        spec.path = WidgetTest::FixedMetricsFontEngine::kPath;
        canvas.setFont(0, std::make_shared<UI::Font>(canvas, spec));
    }
    bool pumpUntil(const std::function<bool()>& done, int seconds = 60) {
        return TestSupport::pumpRunLoopUntil(*loop, done, seconds, [this] { system->flush(); });
    }

    std::shared_ptr<Platform::WindowSystem> system = Platform::WindowSystem::forCurrentThread();
    std::shared_ptr<Platform::RunLoop> loop = Platform::RunLoop::forCurrentThread();
    UI::Canvas canvas{"Small Screen", 1, 0, String(), "UI/Layout", UI::StringCacheSettings{}};
};

bool inside(const UI::Rect& inner, const UI::Rect& outer) {
    return inner.intersected(outer) == inner;
}

class DesignAidOnSmallScreens : public ::testing::Test {
protected:
    void SetUp() override {
        if (runProgram({"Xvfb", "-help"}).status < 0 || runProgram({"openbox", "--version"}).status < 0) {
            if (std::getenv("KV_REQUIRE_X"))
                FAIL() << "KV_REQUIRE_X is set but Xvfb or openbox cannot be started";
            GTEST_SKIP() << "no Xvfb or openbox to start";
        }
        if (const char* display = std::getenv("DISPLAY"))
            m_savedDisplay = display;
        Platform::registerX11WindowSystem();
        UI::Native::installNativePlatformSupport();
        Platform::setFontEngine(std::make_shared<WidgetTest::FixedMetricsFontEngine>());
        UI::CanvasServices::install(std::make_shared<UI::DesignCanvasServices>());
    }
    void TearDown() override {
        UI::CanvasServices::install(nullptr);
        Platform::setFontEngine(nullptr);
        UI::Native::PlatformSupport::install(nullptr);
        if (m_savedDisplay)
            ::setenv("DISPLAY", m_savedDisplay->c_str(), 1);
    }

    // The body on a thread connected to the display at the scale of the dpi.
    static void onDisplayAtDpi(const std::string& display, int dpi,
                               const std::function<void(DesignDesk&)>& body) {
        ::setenv("DISPLAY", display.c_str(), 1);
        const TestSupport::ProgramRun merged =
            runProgram({"sh", "-c", "echo 'Xft.dpi: " + std::to_string(dpi) + "' | xrdb -nocpp -merge"});
        ASSERT_EQ(merged.status, 0) << merged.errors;
        std::thread thread([&body] {
            DesignDesk desk;
            ASSERT_TRUE(desk.system) << "cannot open the display";
            body(desk);
        });
        thread.join();
    }

    TempSettingsHome home;
    TestSupport::TempFolder folder{"design-aid-small-screens"};
    std::optional<std::string> m_savedDisplay;
};

// Opened at its default size on the screen: the window with its frame (the
// title bar too) inside the work area; the magnified area at its least; no
// two controls meet and none leaves the aid's width or reaches under the
// scroll bar; and the wheel over the bar brings each control, the command
// buttons down to the last, wholly into the client.
TEST_F(DesignAidOnSmallScreens, FitsWithItsFrameAndEveryControlCanBeScrolledIntoTheClient) {
    for (const char* size : {"1366x768", "1024x768"}) {
        SCOPED_TRACE(size);
        const SmallScreen screen(size, folder.path());
        ASSERT_TRUE(screen.ready) << "no Xvfb with openbox on it";
        for (const int dpi : {96, 192}) {
            SCOPED_TRACE(dpi);
            onDisplayAtDpi(screen.display, dpi, [&](DesignDesk& desk) {
                // (The trace is the thread's own.)
                SCOPED_TRACE(std::string(size) + " at " + std::to_string(dpi) + " dpi");
                // An editor-like frame whose picture the pixel zoom reads, so
                // that its controls are shown too.
                auto editorFrame = std::make_unique<UI::Frame>(
                    desk.canvas, UI::Point{}, String("Editor Frame"), UI::Rect(0, 199, 0, 99));
                UI::Frame* editor = editorFrame.get();
                NativeHostWindow editorHost(desk.canvas, "Editor", std::move(editorFrame), nullptr,
                                            desk.system);
                editorHost.create(0, 0, "Editor", UI::Rect(600, 799, 100, 199), false, true,
                                  UI::Native::WindowStyleFlags{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}, false);
                editor->setPaintingEnabled(true);
                desk.canvas.setMainFrame(editor);

                const std::shared_ptr<UI::DesignAid> aid = UI::DesignAid::obtain(desk.canvas);
                ASSERT_TRUE(aid);
                aid->show();
                auto* host = dynamic_cast<NativeHostWindow*>(aid->frame().hostWindow());
                ASSERT_TRUE(host);
                const Platform::WindowId id = host->nativeWindow();
                // Framed by the manager, the frame and all inside the work
                // area, and the aid laid out at the client's size.
                const Platform::ScreenRect area = desk.system->workArea();
                std::optional<Platform::FrameExtents> frame;
                std::optional<Platform::ScreenRect> place;
                const bool fits = desk.pumpUntil([&] {
                    frame = desk.system->frameExtents(id);
                    place = desk.system->screenRect(id);
                    const float scale = aid->frame().scaleFactor();
                    return frame && place && desk.system->managedState(id) &&
                           place->x - frame->left >= area.x && place->y - frame->top >= area.y &&
                           place->x + place->width + frame->right <= area.x + area.width &&
                           place->y + place->height + frame->bottom <= area.y + area.height &&
                           std::abs(aid->height() * scale - float(place->height)) <= scale;
                });
                ASSERT_TRUE(frame && place) << "the window manager did not frame the design aid";
                ASSERT_TRUE(fits) << "the design aid and its frame do not fit the work area " << area.width
                                  << "x" << area.height << ": " << place->width << "x" << place->height
                                  << " at " << place->x << ", " << place->y << ", frame above " << frame->top
                                  << " and below " << frame->bottom;
                desk.pumpUntil([&] {
                    aid->pixelZoom().setSourceFrame(editor);
                    return aid->pixelZoom().sourceContext() != nullptr;
                });

                auto* bar = dynamic_cast<UI::ScrollBar*>(aid->childNamed("Design Aid Vertical ScrollBar"));
                const bool scrolls = bar && bar->isVisible();
                const int contentWidth = aid->width() - (scrolls ? bar->width() : 0);
                const UI::Rect client(0, contentWidth - 1, 0, aid->height() - 1);
                // (With the fixed-metrics font the aid needs more than either
                // screen's height at both scales.)
                EXPECT_LT(aid->height(), aid->leastClientHeight());
                EXPECT_TRUE(scrolls) << "a design aid shorter than its controls has no scroll bar";
                if (scrolls) {
                    EXPECT_EQ(aid->pixelZoom().height(), aid->pixelZoom().minimumHeight())
                        << "the magnified area gives way before anything scrolls";
                }

                // Everything the aid shows, the pixel zoom's area and the bar
                // aside, is a control to reach.
                std::vector<UI::Window*> controls;
                int lowest = 0;
                for (UI::Window* window : DesignTest::shownControls(*aid)) {
                    lowest = std::max(lowest, window->frameRect().bottom);
                    if (window != &aid->pixelZoom() && window != bar)
                        controls.push_back(window);
                }
                ASSERT_GT(controls.size(), 40u) << "the pixel zoom's controls are not shown";
                // The rows scroll under the aid's edges on purpose. Captions
                // are whole wherever the width between the margins can hold
                // them, as at the aid's least width.
                DesignTest::expectSoundLayout(
                    DesignTest::shownControls(*aid),
                    UI::Rect(0, aid->width() - 1, aid->pixelZoom().frameRect().top, lowest), false,
                    aid.get());
                for (const UI::Window* control : controls)
                    EXPECT_LE(control->frameRect().right, client.right) << DesignTest::describe(*control);
                for (int i = 0; i < UI::DesignAid::kCommandButtonCount; ++i) {
                    const UI::SimplePushButton& button = aid->commandButton(i);
                    if (button.captionTextWidth() + 2 <= contentWidth - 10) {
                        EXPECT_LE(button.captionTextWidth(), button.width() - 2)
                            << button.captionText().toStdString();
                    }
                }

                std::set<const UI::Window*> reached;
                const auto record = [&] {
                    for (const UI::Window* control : controls)
                        if (inside(control->frameRect(), client))
                            reached.insert(control);
                };
                record();
                // The wheel over the bar, a notch at a time, to the end.
                const float scale = aid->frame().scaleFactor();
                const std::string x = std::to_string(static_cast<int>((aid->width() - 4) * scale));
                const std::string y = std::to_string(static_cast<int>(aid->height() / 2 * scale));
                const UI::Window& last = aid->commandButton(UI::DesignAid::kCommandButtonCount - 1);
                for (int notch = 0; scrolls && bar->value() < bar->maximum() && notch < 200; ++notch) {
                    const UI::Rect before = last.frameRect();
                    const TestSupport::ProgramRun wheel = runProgram(
                        {"xdotool", "mousemove", "--window", std::to_string(id), x, y, "click", "5"});
                    ASSERT_EQ(wheel.status, 0) << wheel.errors;
                    ASSERT_TRUE(desk.pumpUntil([&] { return last.frameRect() != before; }))
                        << "the wheel did not scroll the design aid";
                    record();
                }
                for (const UI::Window* control : controls)
                    EXPECT_TRUE(reached.count(control))
                        << DesignTest::describe(*control) << " is never in the client "
                        << client.toString().toStdString();

                aid->pixelZoom().forgetFrame(editor);
                aid->hideAllTools();
                desk.canvas.setMainFrame(nullptr);
            });
        }
    }
}

} // namespace
