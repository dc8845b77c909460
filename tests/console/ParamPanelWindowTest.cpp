/*
 * Exercises the parameter panel's tool window against a fake platform that records each host
 * window's creation arguments, visibility and events. Most tests call toggle() directly on a
 * window built over a recording delegate. The last one types commands into a console manager
 * instead, and reads the outcome from message box captions and the same list of host windows.
 */
#include "console/ParamPanelWindow.h"

#include "ConsoleFixture.h"

#include "console/ConsoleCommandDelegate.h"
#include "console/ConsoleCommandManager.h"
#include "console/ParamPanel.h"
#include "console/PerfAndPanelCommands.h"

#include "Canvas/UI/CanvasFixture.h"
#include "Canvas/UI/Native/dialogs/MessageBoxes.h"
#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "kvbase/util/ConfigFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Real (fixed-metric) fonts: the panel's texts measure themselves.
class ParamPanelWindowTest : public WidgetTest::WidgetFixture {
protected:
    // Declared before the window, which is constructed from it, so it is built first and destroyed
    // last.
    ConsoleTest::RecordingDelegate delegate{frame()};
    ConsoleCommand::ParamPanelWindow window{delegate};
};

TEST_F(ParamPanelWindowTest, TheFirstToggleBuildsAndOpensTheToolWindow) {
    window.toggle();
    // Fatal check, because the next line indexes the list.
    ASSERT_EQ(platform->hostWindows.size(), 1u);
    UITest::FakeHostWindow& host = *platform->hostWindows[0];
    EXPECT_EQ(host.name, "ParamPanel HostWindow");
    EXPECT_TRUE(host.savedGeometry);
    EXPECT_EQ(host.createdTitle, "Param Panel");
    EXPECT_EQ(host.createdRect, UI::Rect(100, 949, 100, 699));
    EXPECT_EQ(host.createdStyle, (UI::Native::WindowStyleFlags{0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(host.minimumWidth, checked_value<int>(680));
    EXPECT_EQ(host.minimumHeight, checked_value<int>(400));
    EXPECT_TRUE(host.visible);
    ASSERT_NE(window.panel(), nullptr);
    EXPECT_EQ(&window.panel()->frame(), host.frame());
    EXPECT_EQ(host.frame()->modalOverlay(), window.panel());
    EXPECT_EQ(window.panel()->rect(), UI::Rect(0, 199, 0, 99)) << "the panel covers its frame";
    EXPECT_TRUE(window.panel()->rows().empty());
}

TEST_F(ParamPanelWindowTest, TheNextToggleClosesTheOpenWindowAndKeepsThePanel) {
    window.toggle();
    // Remembered so the comparison after closing proves that the same panel object survives, not
    // merely that some panel exists.
    UI::ParamPanel* panel = window.panel();
    window.toggle();
    ASSERT_EQ(platform->hostWindows.size(), 1u);
    EXPECT_EQ(platform->hostWindows[0]->events.back(), "close");
    EXPECT_EQ(window.panel(), panel);
}

TEST_F(ParamPanelWindowTest, WithoutWindowsNothingIsBuilt) {
    // The platform now refuses to make host windows. The second toggle checks that a failed first
    // attempt leaves nothing half built for the next one to trip over.
    platform->makesHostWindows = false;
    window.toggle();
    window.toggle();
    EXPECT_EQ(window.hostWindow(), nullptr);
    EXPECT_EQ(window.panel(), nullptr);
}

// The console runs the two commands through the handlers installed here.
TEST_F(ParamPanelWindowTest, PerfAndParamPanelJoinTheConsole) {
    std::vector<std::string> captions;
    // Answers each message box with OK and records its caption through a reference to the local
    // vector.
    UI::Native::setMessageBoxScript([&captions](const UI::Native::MessageBoxRequest& request) {
        captions.push_back(request.caption.toStdString());
        return std::optional<std::int32_t>(UI::Native::AnswerOk);
    });
    {
        ConsoleCommand::Manager manager(delegate);
        manager.execute("perf status");
        manager.execute("parampanel");
        EXPECT_TRUE(captions.empty()) << "nothing runs before the handlers are installed";
        EXPECT_TRUE(platform->hostWindows.empty());

        ConsoleCommand::installPerfAndPanelCommands(manager, delegate);
        // This program registers no profiler.
        manager.execute("perf status");
        EXPECT_EQ(captions, std::vector<std::string>{"No Profilers Available"});
        manager.execute("parampanel");
        ASSERT_EQ(platform->hostWindows.size(), 1u);
        EXPECT_TRUE(platform->hostWindows[0]->visible);
    }
    // The script refers to the local captions, so it is removed before that vector goes out of
    // scope.
    UI::Native::setMessageBoxScript({});
}

} // namespace
