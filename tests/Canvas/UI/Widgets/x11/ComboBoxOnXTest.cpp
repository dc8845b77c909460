/*
 * Opens a combo box's list with real pointer clicks and checks where the popup lands on the X
 * display and what closes it. openMain() builds the host window and its box, xdotool clicks in it,
 * and the tests run the loop until the combo box and xwininfo agree that the list is open or gone.
 * Expected positions are worked out from the client area's place on the screen, so they hold
 * wherever the window ends up. The test at scale two builds its own canvas and window on another
 * thread instead of using openMain().
 */
#include "WidgetOnXFixture.h"

#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/WidgetCreatorSet.h"
#include "Canvas/UI/Widgets/BasicWidgetCreators.h"
#include "Canvas/UI/Widgets/lists/ComboBox.h"
#include "Canvas/UI/Widgets/lists/ComboBoxPopup.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Trackable.h"

#include "platform/FontEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

using UI::Native::NativeHostWindow;

using WidgetTest::valueAfter;

class ComboBoxOnX : public WidgetTest::WidgetOnXFixture {
protected:
    void SetUp() override {
        WidgetOnXFixture::SetUp();
        // A skip or fatal failure in the base SetUp() returns only from that function, so it has
        // to be asked for here before canvas is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The basic creator set is shared by the whole process; this copy lets TearDown() put it
        // back as it was.
        saved = UI::basicWidgetCreatorSet();
        UI::initBasicWidgetCreatorSet();
        canvas->widgetCreators() = UI::basicWidgetCreatorSet();
    }
    void TearDown() override {
        // The host was built on the canvas and window system of the base fixture, so it goes
        // before the base takes those down.
        host.reset();
        WidgetOnXFixture::TearDown();
        UI::basicWidgetCreatorSet() = saved;
    }

    // A main window at (x, y) with a combo box of three items at (10, 10).
    UI::ComboBox* openMain(int x, int y) {
        auto frame = std::make_unique<UI::Frame>(*canvas, UI::Point{}, String("Combo Test Frame"),
                                                 UI::Rect(0, 239, 0, 99));
        UI::Frame* main = frame.get();
        host = std::make_unique<NativeHostWindow>(*canvas, "Combo Test", std::move(frame), settings, system);
        bool mapped = false;
        host->mapped.connect([&mapped] { mapped = true; }, lifetime.trackableInternals());
        // Edges are inclusive: x to x + 239 is 240 pixels wide, matching the frame's 0 to 239.
        host->create(0, 0, "Combo Test", UI::Rect(x, x + 239, y, y + 99), false, true,
                     UI::Native::WindowStyleFlags{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}, false);
        // An ASSERT returns without a value, which a function returning a pointer cannot do, so a
        // failed wait is recorded and the setup goes on.
        EXPECT_TRUE(pumpUntil([&mapped] { return mapped; }));
        main->setPaintingEnabled(true);
        auto* combo = new UI::ComboBox(*main, nullptr, "Mode", "", nullptr);
        combo->setGeometry(10, 10, 100, 20);
        combo->addItem("One");
        combo->addItem("Two");
        combo->addItem("Three");
        return combo;
    }
    // The popup's window name comes from the combo box's name, "Mode", so the two have to change
    // together.
    std::string popupInfo() { return output("xwininfo -name 'Mode Popup'"); }
    bool popupViewable() { return popupInfo().find("IsViewable") != std::string::npos; }
    // Coordinates are relative to the host window. A failed ASSERT leaves only this helper; the
    // test itself carries on to its next wait.
    void clickAt(int x, int y) {
        ASSERT_TRUE(run("xdotool mousemove --sync --window " + idText(host->nativeWindow()) + " " +
                        std::to_string(x) + " " + std::to_string(y) + " click 1"));
    }

    std::shared_ptr<Util::ConfigFile> settings =
        std::make_shared<Util::ConfigFile>(String("Quorlan/X Tests"));
    std::unique_ptr<NativeHostWindow> host;
    UI::WidgetCreatorSet saved;
    const Trackable lifetime;
};

TEST_F(ComboBoxOnX, OpensAnOverrideRedirectPopupBelowAndAClickOutsideClosesIt) {
    UI::ComboBox* combo = openMain(40, 60);
    clickAt(30, 20);
    // Both sides are asked, since the combo box can count its popup as open before the X server
    // has made the window viewable.
    ASSERT_TRUE(pumpUntil([&] { return combo->isPopupOpen() && popupViewable(); }));
    const std::string info = popupInfo();
    EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;
    const UI::Point client = host->frame()->clientScreenPosition();
    EXPECT_EQ(valueAfter(info, "Absolute upper-left X:"), client.x + 10) << info;
    // The box covers rows 10 to 29 of the client area, and the list starts at 10 + 21 = 31, which
    // leaves row 30 free between them.
    EXPECT_EQ(valueAfter(info, "Absolute upper-left Y:"), client.y + 10 + 21) << info;
    EXPECT_EQ(valueAfter(info, "Height:"), 60) << info;

    // A click on the combo box itself, outside the popup: it closes and
    // stays closed. (Each click moves the pointer: a synced move to where
    // it already is waits for a motion that never comes.)
    clickAt(34, 22);
    ASSERT_TRUE(pumpUntil([&] { return !combo->isPopupOpen() && !popupViewable(); }));
    // Waiting out the pending close gives a wrongly reopened list time to appear; the two checks
    // that follow would then catch it.
    EXPECT_TRUE(pumpUntil([&] { return !combo->popupHostWindow()->isClosePending(); }));
    EXPECT_FALSE(combo->isPopupOpen());
    EXPECT_FALSE(popupViewable());

    // Opened again, a click elsewhere in the main window closes it too.
    clickAt(38, 18);
    ASSERT_TRUE(pumpUntil([&] { return combo->isPopupOpen() && popupViewable(); }));
    clickAt(200, 80);
    ASSERT_TRUE(pumpUntil([&] { return !combo->isPopupOpen() && !popupViewable(); }));
    EXPECT_FALSE(combo->selectedIndex().valid) << "no choice";
}

TEST_F(ComboBoxOnX, OpensAboveNearTheBottomOfTheScreen) {
    const Platform::ScreenRect screen = system->workArea();
    // With its top 60 above the bottom of the work area, the window leaves about 60 - 10 - 20 = 30
    // pixels under the box, too few for a list 60 high.
    UI::ComboBox* combo = openMain(40, screen.y + screen.height - 60);
    const UI::Point client = host->frame()->clientScreenPosition();
    clickAt(30, 20);
    ASSERT_TRUE(pumpUntil([&] { return combo->isPopupOpen() && popupViewable(); }));
    const std::string info = popupInfo();
    // The list's last row falls on the box's top row. With client.y at 800 that row is 810, so a
    // list 60 high starts at 751: 751 + 60 - 1 = 810.
    EXPECT_EQ(valueAfter(info, "Absolute upper-left Y:") + valueAfter(info, "Height:") - 1, client.y + 10)
        << info;
    clickAt(200, 80);
    ASSERT_TRUE(pumpUntil([&] { return !combo->isPopupOpen(); }));
}

// On a display of scale 2 (Xft.dpi 192) the box at (10, 10), 100 x 20 in
// the frame, is 200 x 40 of the screen's pixels at (20, 20): its list opens
// right under it, as wide, three 20-pixel rows 120 high.
TEST_F(ComboBoxOnX, AtScaleTwoTheListOpensUnderItsBox) {
    onThreadAtDpi(192, [this] {
        // Window system and run loop belong to the current thread, so this body fetches its own
        // and pumps them itself in place of the fixture's pumpUntil().
        const auto windows = Platform::WindowSystem::forCurrentThread();
        ASSERT_TRUE(windows);
        ASSERT_EQ(windows->scaleFactor(), 2.0f);
        const auto thread = Platform::RunLoop::forCurrentThread();
        const auto pump = [&](const std::function<bool()>& done) {
            return TestSupport::pumpRunLoopUntil(*thread, done, 60, [&windows] { windows->flush(); });
        };
        // A canvas of its own starts without the fixture's setup, so the widget creators and the
        // fixed-metrics font are given to it here.
        UI::Canvas scaled("Scaled", 1, 0, String(), "UI/Layout", UI::StringCacheSettings{});
        scaled.widgetCreators() = UI::basicWidgetCreatorSet();
        UI::FontSpec spec("Fixed", 12.0f, 1);
        spec.path = WidgetTest::FixedMetricsFontEngine::kPath;
        scaled.setFont(0, std::make_shared<UI::Font>(scaled, spec));
        // No frame is passed in; the host provides one, which is reached through main.frame() once
        // the window is created.
        NativeHostWindow main(scaled, "Combo Test", nullptr, nullptr, windows);
        bool mapped = false;
        const Trackable watched;
        main.mapped.connect([&mapped] { mapped = true; }, watched.trackableInternals());
        main.create(0, 0, "Combo Test", UI::Rect(40, 279, 60, 159), false, true,
                    UI::Native::WindowStyleFlags{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}, false);
        ASSERT_TRUE(pump([&mapped] { return mapped; })) << "the main window was never mapped";
        main.frame()->setPaintingEnabled(true);
        auto* combo = new UI::ComboBox(*main.frame(), nullptr, "Mode", "", nullptr);
        combo->setGeometry(10, 10, 100, 20);
        combo->addItem("One");
        combo->addItem("Two");
        combo->addItem("Three");

        const std::string window = idText(main.nativeWindow());
        // xdotool counts screen pixels: (60, 40) is (30, 20) in the frame, inside the box.
        ASSERT_TRUE(run("xdotool mousemove --sync --window " + window + " 60 40 click 1"));
        ASSERT_TRUE(pump([&] { return combo->isPopupOpen() && popupViewable(); }))
            << "the list never showed";
        const std::string info = popupInfo();
        const std::string box = output("xwininfo -id " + window);
        const int boxLeft = valueAfter(box, "Absolute upper-left X:") + 20;
        const int boxBottom = valueAfter(box, "Absolute upper-left Y:") + 20 + 40 - 1;
        EXPECT_EQ(valueAfter(info, "Absolute upper-left X:"), boxLeft) << info << box;
        // The box's last pixel row is 20 + 40 - 1 = 59 and the list starts at 62, twice the 31
        // expected at scale one.
        EXPECT_EQ(valueAfter(info, "Absolute upper-left Y:"), boxBottom + 3) << info << box;
        EXPECT_EQ(valueAfter(info, "Width:"), 200) << info;
        EXPECT_EQ(valueAfter(info, "Height:"), 120) << info;

        ASSERT_TRUE(run("xdotool mousemove --sync --window " + window + " 400 160 click 1"));
        EXPECT_TRUE(pump([&] { return !combo->isPopupOpen() && !popupViewable(); }))
            << "a click outside left the list open";
        // The close finishes while the window, canvas and loop are still there; the locals among
        // them end with this lambda.
        EXPECT_TRUE(pump([&] { return !combo->popupHostWindow()->isClosePending(); }));
    });
}

} // namespace
