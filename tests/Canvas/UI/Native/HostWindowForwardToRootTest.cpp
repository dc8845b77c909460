#include "Canvas/UI/CanvasFixture.h"

#include "support/FakeWindowSystem.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A host window inside another program's window, with clicks forwarded to
// that program's top-level window: Ctrl+Alt left presses and double clicks
// go there, at the same place on the screen; everything else reaches the
// frame as before.
namespace {

// The host's top-level window at (300, 200) on the screen, and a panel of
// it at (40, 30) inside, which holds the editor at (10, 20).
constexpr Platform::WindowId kHostTop = 0x70;
constexpr Platform::WindowId kHostPanel = 0x71;
constexpr int kOffsetX = 40 + 10;
constexpr int kOffsetY = 30 + 20;

class HostWindowForwardToRoot : public UITest::CanvasFixture {
protected:
    HostWindowForwardToRoot() {
        system->addForeignWindow(kHostTop, 0, {300, 200, 800, 600});
        system->addForeignWindow(kHostPanel, kHostTop, {40, 30, 500, 400});
    }
    ~HostWindowForwardToRoot() override { window.reset(); }

    // The editor's host window inside parent (0: a window of its own), with
    // a window that logs the frame's presses over all of it.
    void open(Platform::WindowId parent) {
        window =
            std::make_unique<UI::Native::NativeHostWindow>(*canvas, "Embedded", nullptr, nullptr, system);
        const UI::Native::WindowStyleFlags style{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        window->create(0, static_cast<UI::Native::WindowHandle>(parent), "Embedded",
                       UI::Rect(10, 209, 20, 119), false, true, style, false);
        ASSERT_NE(window->nativeWindow(), 0u);
        auto* target = new UITest::RecordingWindow(*window->frame(), nullptr, "Target", log);
        target->setGeometry(0, 0, 200, 100);
        target->handles = {"leftDown", "rightDown"};
    }
    // A press of the button at (x, y) of the editor, as the display
    // reports it.
    void press(int button, int x, int y, std::uint32_t state, std::uint64_t timeMs) {
        Platform::WindowEvent event;
        event.type = Platform::WindowEvent::ButtonDown;
        event.window = static_cast<Platform::WindowId>(window->nativeWindow());
        event.x = x;
        event.y = y;
        event.button = button;
        event.state = state;
        event.timeMs = timeMs;
        system->deliver(event);
        event.type = Platform::WindowEvent::ButtonUp;
        system->deliver(event);
    }
    // The presses the frame's window saw.
    std::vector<std::string> framePresses() const {
        std::vector<std::string> presses;
        for (const std::string& line : log)
            if (line.find("Down") != std::string::npos)
                presses.push_back(line.substr(0, line.find(" flags")));
        return presses;
    }

    std::shared_ptr<TestSupport::FakeWindowSystem> system = std::make_shared<TestSupport::FakeWindowSystem>();
    std::unique_ptr<UI::Native::NativeHostWindow> window;
};

constexpr std::uint32_t kCtrlAlt = Platform::ControlDown | Platform::AltDown;

TEST_F(HostWindowForwardToRoot, CtrlAltLeftPressesAndDoubleClicksGoToTheHostsTopLevelWindow) {
    open(kHostPanel);
    window->setForwardToRoot(true);
    press(1, 5, 6, kCtrlAlt, 1000);
    press(1, 5, 6, kCtrlAlt, 1100); // the second press of a double click
    ASSERT_EQ(system->presses.size(), 2u);
    for (const TestSupport::FakeWindowSystem::Press& sent : system->presses) {
        EXPECT_EQ(sent.window, kHostTop);
        EXPECT_EQ(sent.x, 5 + kOffsetX);
        EXPECT_EQ(sent.y, 6 + kOffsetY);
        EXPECT_EQ(sent.state & kCtrlAlt, kCtrlAlt);
    }
    EXPECT_TRUE(framePresses().empty());
}

TEST_F(HostWindowForwardToRoot, OtherPressesReachTheFrame) {
    const struct {
        const char* name;
        bool forwarding;
        int button;
        std::uint32_t state;
        std::string seen;
    } cases[] = {
        {"forwarding off", false, 1, kCtrlAlt, "Target leftDown 7,8"},
        {"Ctrl alone", true, 1, Platform::ControlDown, "Target leftDown 7,8"},
        {"Alt alone", true, 1, Platform::AltDown, "Target leftDown 7,8"},
        {"right button", true, 3, kCtrlAlt, "Target rightDown 7,8"},
    };
    open(kHostPanel);
    std::uint64_t time = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        window->setForwardToRoot(c.forwarding);
        press(c.button, 7, 8, c.state, time += 1000);
        EXPECT_TRUE(system->presses.empty());
        EXPECT_EQ(framePresses(), std::vector<std::string>{c.seen});
    }
}

TEST_F(HostWindowForwardToRoot, AWindowOfItsOwnKeepsItsPresses) {
    open(0);
    window->setForwardToRoot(true);
    press(1, 7, 8, kCtrlAlt, 1000);
    EXPECT_TRUE(system->presses.empty());
    EXPECT_EQ(framePresses(), std::vector<std::string>{"Target leftDown 7,8"});
}

} // namespace
