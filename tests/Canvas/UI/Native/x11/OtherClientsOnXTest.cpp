#include "XDisplayFixture.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Native/windows/WindowMessages.h"
#include "Canvas/UI/Window.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/ScopeExit.h"
#include "kvbase/util/Trackable.h"
#include "platform/RegisteredMessages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What other X clients may do to the editor's windows: send them client
// messages of any name, and grab the pointer once the editor no longer
// needs it. The other clients are the python3-xlib scripts of
// tests/data/x11, separate connections to the display.
namespace {

using UI::Native::NativeHostWindow;
using UI::Native::WindowMessage;
using UI::Native::WindowStyleFlags;

constexpr WindowStyleFlags kPlainWindow{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0};

class OtherClientsOnX : public XTest::XDisplayFixture {
protected:
    void SetUp() override {
        XDisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        openHost();
    }

    // A new top-level host window, shown and mapped, in place of the last.
    void openHost() {
        host.reset();
        host = std::make_unique<NativeHostWindow>(*canvas, "Other Clients", nullptr, settings, system);
        bool mapped = false;
        const Trackable untilMapped;
        host->mapped.connect([&mapped] { mapped = true; }, untilMapped.trackableInternals());
        host->create(0, 0, "Other Clients", UI::Rect(0, 199, 0, 99), false, true, kPlainWindow, false);
        ASSERT_NE(host->nativeWindow(), 0u);
        ASSERT_TRUE(pumpUntil([&mapped] { return mapped; })) << "the window was never mapped";
    }

    void TearDown() override {
        host.reset();
        XDisplayFixture::TearDown();
    }

    // The standard output of the script of tests/data/x11, its lines joined.
    static std::string script(const std::string& name, const std::string& arguments = std::string()) {
        const char* data = std::getenv("KV_TEST_DATA");
        std::string text = output("/usr/bin/python3 " + std::string(data ? data : "tests/data") + "/x11/" +
                                  name + " " + arguments);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    std::shared_ptr<Util::ConfigFile> settings =
        std::make_shared<Util::ConfigFile>(String("Quorlan/X Tests"));
    Trackable lifetime;
    std::unique_ptr<NativeHostWindow> host;
};

// The toolkit's own messages travel only inside the process: the same names
// sent by another client, as message types or as window-manager protocols,
// neither paint nor tick nor sync the tree, and are no close request either.
TEST_F(OtherClientsOnX, OnlyTheCloseRequestIsTakenFromAnotherClientsMessages) {
    int closeRequests = 0;
    host->closeRequested.connect(
        [this, &closeRequests] {
            ++closeRequests;
            host->vetoClose();
        },
        lifetime.trackableInternals());
    const std::vector<std::uint32_t> ownMessages{
        Platform::registerMessage("Quorlan_WM_KV_CANVAS_UPDATE"),
        Platform::registerMessage("Quorlan_WM_KV_SIMPLETIMER_NORMAL_PRIORITY_TICK"),
        Platform::registerMessage("Quorlan_WM_KV_CANVAS_SYNC_ACCESSIBILITY_TREE"),
        UI::Native::Msg::WM_TIMER,
    };
    // Nothing of the frame's own is pending: any of these from now on came
    // from outside.
    host->frame()->setPaintingEnabled(true);
    host->frame()->invalidate(UI::Rect(0, 199, 0, 99), true);
    ASSERT_TRUE(pumpUntil([this] { return host->frame()->dirtyRects().empty(); }))
        << "the first paint never ran";

    std::vector<std::uint32_t> ownSeen;
    bool sentinelSeen = false;
    NativeHostWindow::setInputObserver([&](NativeHostWindow& window, const WindowMessage& message) {
        if (&window != host.get())
            return;
        for (std::uint32_t id : ownMessages)
            if (message.message == id)
                ownSeen.push_back(id);
        if (message.message == UI::Native::Msg::WM_PAINT && message.area == UI::Rect(3, 8, 4, 10))
            sentinelSeen = true;
    });
    Util::ScopeExit removeObserver([] { NativeHostWindow::setInputObserver({}); });

    ASSERT_EQ(script("send_client_messages.py", idText(host->nativeWindow())), "sent");
    ASSERT_TRUE(pumpUntil([&sentinelSeen] { return sentinelSeen; }))
        << "the expose sent after the messages never arrived";
    EXPECT_EQ(closeRequests, 1) << "only WM_DELETE_WINDOW asks to close";
    EXPECT_TRUE(ownSeen.empty()) << ownSeen.size() << " of the toolkit's own messages came from outside";
    EXPECT_NE(host->nativeWindow(), 0u);
}

// While the frame holds the mouse capture the display's pointer is grabbed;
// each way the capture can end lets another client grab it.
TEST_F(OtherClientsOnX, ThePointerGrabEndsWithTheCapture) {
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<NativeHostWindow>& host, UI::Window* captured)> end;
    };
    const Case cases[] = {
        {"the capture window is deleted",
         [](auto&, UI::Window* captured) {
             delete captured;
         }},
        {"the host window is hidden",
         [](auto& host, UI::Window*) {
             host->hide();
         }},
        {"the host window is destroyed",
         [](auto& host, UI::Window*) {
             host.reset();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openHost();
        ASSERT_FALSE(HasFatalFailure());
        auto* captured = new UI::Window(*host->frame(), nullptr, "Captured");
        captured->setGeometry(0, 0, 50, 50);
        captured->show();
        host->frame()->setMouseCapture(captured);
        ASSERT_EQ(script("grab_pointer.py"), "AlreadyGrabbed") << "the capture did not grab the pointer";

        c.end(host, captured);
        EXPECT_EQ(script("grab_pointer.py"), "GrabSuccess");
        if (host) {
            EXPECT_EQ(host->frame()->captureWindow(), nullptr);
        }
    }
}

} // namespace
