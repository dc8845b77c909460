#include "Canvas/UI/CanvasFixture.h"

#include "support/FakeWindowSystem.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/windows/ModalWindowDisabler.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Which of the thread's host windows a modal dialog takes input from, and
// that they take it again once it is over, against a window system without
// a display.
namespace modal_window_disabler {

using UI::Rect;
using UI::Native::ModalWindowDisabler;
using UI::Native::NativeHostWindow;
using UI::Native::WindowHandle;
using Targets = ModalWindowDisabler::Targets;
using WindowId = Platform::WindowId;

// A panel of another program's window, for a window embedded in it.
constexpr WindowId kHostTop = 0x70;
constexpr WindowId kHostPanel = 0x71;

const UI::Native::WindowStyleFlags kPlain{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const UI::Native::WindowStyleFlags kPopup{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

class ModalWindowDisablerTest : public UITest::CanvasFixture {
protected:
    ModalWindowDisablerTest() {
        system->addForeignWindow(kHostTop, 0, {300, 200, 800, 600});
        system->addForeignWindow(kHostPanel, kHostTop, {40, 30, 500, 400});
    }
    ~ModalWindowDisablerTest() override { windows.clear(); }

    // A host window of this thread, inside `parent` (0: top-level).
    NativeHostWindow& open(const std::string& name, WindowHandle parent,
                           const UI::Native::WindowStyleFlags& style = kPlain) {
        auto window = std::make_unique<NativeHostWindow>(*canvas, String(name), nullptr, nullptr, system);
        window->create(0, parent, String(name), Rect(10, 209, 20, 169), false, true, style, false);
        EXPECT_NE(window->nativeWindow(), 0u) << name;
        NativeHostWindow& made = *window;
        windows[name] = std::move(window);
        return made;
    }
    WindowHandle handle(const std::string& name) { return windows.at(name)->nativeWindow(); }
    // Which windows are enabled, by name.
    std::map<std::string, bool> enabled() const {
        std::map<std::string, bool> states;
        for (const auto& [name, window] : windows)
            states[name] = window->isEnabled();
        return states;
    }

    std::shared_ptr<TestSupport::FakeWindowSystem> system = std::make_shared<TestSupport::FakeWindowSystem>();
    std::map<std::string, std::unique_ptr<NativeHostWindow>> windows;
};

TEST_F(ModalWindowDisablerTest, TheOtherTopLevelAndEmbeddedWindowsTakeNoInputUntilItGoes) {
    open("owner", 0);
    open("other", 0);
    open("embedded", kHostPanel);
    // A popup inside one of our windows follows that window, not the dialog.
    open("popup", handle("other"), kPopup);
    open("disabled before", 0).setEnabled(false);
    open("gone meanwhile", 0);

    std::optional<ModalWindowDisabler> disabler;
    disabler.emplace(handle("owner"));
    EXPECT_EQ(enabled(), (std::map<std::string, bool>{{"disabled before", false},
                                                      {"embedded", false},
                                                      {"gone meanwhile", false},
                                                      {"other", false},
                                                      {"owner", true},
                                                      {"popup", true}}));
    EXPECT_EQ(disabler->disabled(),
              (std::vector<WindowHandle>{handle("other"), handle("embedded"), handle("gone meanwhile")}));

    windows.erase("gone meanwhile");
    disabler.reset();
    EXPECT_EQ(enabled(), (std::map<std::string, bool>{{"disabled before", false},
                                                      {"embedded", true},
                                                      {"other", true},
                                                      {"owner", true},
                                                      {"popup", true}}))
        << "a window disabled before the dialog stays disabled after it";
}

// The form that stands in for the system's own box: the owner alone.
TEST_F(ModalWindowDisablerTest, TheOwnerFormDisablesTheOwnerAloneWhenItIsOneOfOurs) {
    open("owner", 0);
    open("other", 0);
    struct Case {
        const char* name;
        WindowHandle owner;
        bool ownerDisabledBefore;
        std::map<std::string, bool> during;
        std::map<std::string, bool> after;
    };
    const Case cases[] = {
        {"our window",
         handle("owner"),
         false,
         {{"other", true}, {"owner", false}},
         {{"other", true}, {"owner", true}}},
        {"one disabled before stays so",
         handle("owner"),
         true,
         {{"other", true}, {"owner", false}},
         {{"other", true}, {"owner", false}}},
        {"another program's window",
         kHostPanel,
         false,
         {{"other", true}, {"owner", true}},
         {{"other", true}, {"owner", true}}},
        {"no owner", 0, false, {{"other", true}, {"owner", true}}, {{"other", true}, {"owner", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows.at("owner")->setEnabled(!c.ownerDisabledBefore);
        {
            const ModalWindowDisabler disabler(c.owner, Targets::Owner);
            EXPECT_EQ(enabled(), c.during);
        }
        EXPECT_EQ(enabled(), c.after);
    }
}

// A disabled window drops the pointer and the keys; disabling it ends its
// frame's capture, as the release of a button held then would never reach
// it and the frame would go on dragging once the dialog is over.
TEST_F(ModalWindowDisablerTest, ADisabledWindowDropsInputAndLosesItsMouseCapture) {
    NativeHostWindow& owner = open("owner", 0);
    std::vector<std::string> seen;
    auto* target = new UITest::RecordingWindow(*owner.frame(), nullptr, String("target"), seen);
    target->setGeometry(0, 0, 200, 150);
    target->show();
    const auto press = [&] {
        for (const Platform::WindowEvent::Type type :
             {Platform::WindowEvent::ButtonDown, Platform::WindowEvent::ButtonUp}) {
            Platform::WindowEvent event;
            event.type = type;
            event.window = static_cast<WindowId>(owner.nativeWindow());
            event.x = 20;
            event.y = 30;
            event.button = 1;
            system->deliver(event);
        }
    };

    owner.frame()->setMouseCapture(target);
    {
        const ModalWindowDisabler disabler(owner.nativeWindow(), Targets::Owner);
        EXPECT_EQ(owner.frame()->captureWindow(), nullptr);
        seen.clear();
        press();
        EXPECT_TRUE(seen.empty()) << seen.front();
    }
    press();
    const auto leftDown = [](const std::string& event) {
        return event.rfind("target leftDown 20,30", 0) == 0;
    };
    EXPECT_NE(std::find_if(seen.begin(), seen.end(), leftDown), seen.end()) << "the owner takes input again";
}

} // namespace modal_window_disabler
