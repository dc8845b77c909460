#include "console/ParamPanelWindow.h"

#include "console/ConsoleCommandDelegate.h"
#include "console/ConsoleCommandManager.h"
#include "console/ParamPanel.h"
#include "console/PerfAndPanelCommands.h"

#include "Canvas/UI/CanvasFixture.h"
#include "Canvas/UI/Native/MessageBoxes.h"

#include "kvbase/util/ConfigFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The window side as the panel's window needs it: a frame, a settings store
// and no DSP set.
class PanelWindowDelegate : public ConsoleCommand::Delegate {
public:
    explicit PanelWindowDelegate(UI::Frame& frame)
        : m_frame(frame) {}

    UI::Frame& frame() override { return m_frame; }
    Util::ConfigFile& configFile() override { return settings; }
    void handleUnknownCommand(const String&) override {}
    void showPaletteEditor() override {}
    void setResourceDirectory(const checked_value<String>&) override {}
    String versionInfo() override { return "v1"; }
    DSP::DSPSetBase* dspSet() override { return nullptr; }
    DSP::ParamSetImpl* paramSet() override { return nullptr; }
    void paramsChanged() override {}
    void presetCommand(ConsoleCommand::ConsoleCommandPresetMessage, bool) override {}
    void showScriptConsole() override {}
    void addBugReportFields(std::map<String, String>&) override {}

    Util::ConfigFile settings{"SOFTWARE/Quorlan/ParamPanelWindowTest"};

private:
    UI::Frame& m_frame;
};

class ParamPanelWindowTest : public UITest::CanvasFixture {
protected:
    PanelWindowDelegate delegate{frame()};
    ConsoleCommand::ParamPanelWindow window{delegate};
};

TEST_F(ParamPanelWindowTest, TheFirstToggleBuildsAndOpensTheToolWindow) {
    window.toggle();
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
    UI::ParamPanel* panel = window.panel();
    window.toggle();
    ASSERT_EQ(platform->hostWindows.size(), 1u);
    EXPECT_EQ(platform->hostWindows[0]->events.back(), "close");
    EXPECT_EQ(window.panel(), panel);
}

TEST_F(ParamPanelWindowTest, WithoutWindowsNothingIsBuilt) {
    platform->makesHostWindows = false;
    window.toggle();
    window.toggle();
    EXPECT_EQ(window.hostWindow(), nullptr);
    EXPECT_EQ(window.panel(), nullptr);
}

// The two commands as the console lists and runs them.
TEST_F(ParamPanelWindowTest, PerfAndParamPanelJoinTheConsole) {
    std::vector<std::string> captions;
    UI::Native::setMessageBoxScript([&captions](const UI::Native::MessageBoxRequest& request) {
        captions.push_back(request.caption.toStdString());
        return std::optional<std::int32_t>(UI::Native::AnswerOk);
    });
    {
        ConsoleCommand::Manager manager(delegate);
        ConsoleCommand::addPerfAndPanelCommands(manager, delegate);
        ASSERT_EQ(manager.commands().count("perf"), 1u);
        EXPECT_EQ(manager.commands().at("perf").help,
                  "Sets state and accesses various options of the inline profiler. Options:\n"
                  "perf status: Show inline profiler status.\n"
                  "perf enablelogging: Enables performance logging. Requires reinstantiation.\n"
                  "perf disablelogging: Disables performance logging. Requires reinstantiation.\n"
                  "perf threshold n%: Sets dropout threshold to n%.\n"
                  "perf enablealerts: Enables dropout alerts when CPU usage crosses the threshold.\n"
                  "perf disablealerts: Disables dropout alerts.\n"
                  "perf list: Shows a list of all registered profilers.\n"
                  "perf clearlog: Reinitializes the state of the current performance log.\n"
                  "perf copylog <profiler name or index>: Copies the performance log for a profiler to the "
                  "clipboard.");
        ASSERT_EQ(manager.commands().count("parampanel"), 1u);
        EXPECT_EQ(manager.commands().at("parampanel").help,
                  "Opens a panel that lists all DSP parameters in editable form");

        // This program registers no profiler.
        manager.execute("perf status");
        EXPECT_EQ(captions, std::vector<std::string>{"No Profilers Available"});
        manager.execute("parampanel");
        ASSERT_EQ(platform->hostWindows.size(), 1u);
        EXPECT_TRUE(platform->hostWindows[0]->visible);
    }
    UI::Native::setMessageBoxScript({});
}

} // namespace
