/*
 * Checks that a native host window on an X display serves an accessibility object for its client
 * area, and that a control added later joins the tree only once the run loop has been pumped. One
 * test opens a window, asks it for the client object, then compares that object's name and child
 * count before and after a second control is made.
 */
#include "XDisplayFixture.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/accessibility/IAccessible.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Window.h"

#include "kvbase/util/ConfigFile.h"

#include <gtest/gtest.h>

namespace {

using UI::Native::Variant;

class ControlOnX : public UI::Window {
public:
    ControlOnX(UI::Frame& frame, UI::Window* parent, const String& name)
        : UI::Window(frame, parent, name) {
        setGeometry(0, 0, 20, 10);
    }
    bool accessibilityIgnored() override { return false; }
};

class AccessibilityOnX : public XTest::XDisplayFixture {
protected:
    std::shared_ptr<Util::ConfigFile> settings =
        std::make_shared<Util::ConfigFile>(String("Quorlan/X Tests"));
};

// The host window hands out the tree, and a new control's sync request
// travels through the host window's queue.
TEST_F(AccessibilityOnX, TheHostWindowServesTheTreeAndRunsItsSyncs) {
    auto host = std::make_unique<UI::Native::NativeHostWindow>(*canvas, "Access", nullptr, settings, system);
    host->create(0, 0, "Monitor Access", UI::Rect(0, 199, 0, 99), false, true,
                 {0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}, false);
    ASSERT_NE(host->nativeWindow(), 0u);
    UI::Frame& frame = *host->frame();
    // Made before the client object is first asked for, so the first count is expected to include
    // it without any pumping.
    new ControlOnX(frame, nullptr, "First Button");

    EXPECT_FALSE(host->accessibleObject(UI::Native::OBJID_WINDOW));
    UI::Native::ComPtr<UI::Native::IAccessible> client = host->accessibleObject(UI::Native::OBJID_CLIENT);
    ASSERT_TRUE(client);
    UI::Native::BStr name;
    EXPECT_EQ(client->get_accName(Variant::self(), &name), UI::Native::S_OK);
    EXPECT_EQ(name, UI::Native::BStr(String("Monitor Access")));
    auto childCount = [&client] {
        // Starts at -1 so that a call which writes nothing cannot pass for an empty tree or for
        // the expected 1 or 2.
        std::int32_t count = -1;
        client->get_accChildCount(&count);
        return count;
    };
    EXPECT_EQ(childCount(), 1);

    new ControlOnX(frame, nullptr, "Second");
    EXPECT_EQ(childCount(), 1) << "the tree syncs later, not inside the window's construction";
    EXPECT_TRUE(pumpUntil([&] { return childCount() == 2; }));

    host->destroyNativeWindow();
}

} // namespace
