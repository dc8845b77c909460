/*
 * Sends real key presses and clicks through xdotool to a native frame window, and checks that the
 * key chord starts design mode or that a setting keeps it off. Each test writes its settings
 * first, then openFrame() builds the host window and returns the frame's Design, and
 * pressDesignKeys() works on that host. Input arrives as X events, so results are awaited by
 * pumping the loop, with canvas->onTick() called by hand where design mode has to advance.
 */
#include "Canvas/UI/Widgets/x11/WidgetOnXFixture.h"

#include "Canvas/UI/CanvasServices.h"
#include "Canvas/UI/Design/Design.h"
#include "Canvas/UI/Design/DesignCanvasServices.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Window.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Trackable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using UI::Native::NativeHostWindow;

// A frame on the display with the design tools' services, switched into
// design mode by the keys a developer presses.
class DesignOnX : public WidgetTest::WidgetOnXFixture {
protected:
    void SetUp() override {
        WidgetOnXFixture::SetUp();
        // A skip or fatal failure in the base only returns from the base's SetUp(), so it has to
        // be checked here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        UI::CanvasServices::install(std::make_shared<UI::DesignCanvasServices>());
    }
    void TearDown() override {
        // The host was built on the fixture's canvas and system, so it goes before the base
        // teardown. After a skipped setup it is null and the reset does nothing.
        host.reset();
        UI::CanvasServices::install(nullptr);
        WidgetOnXFixture::TearDown();
    }

    static void setSetting(const char* name, unsigned value) {
        Util::ConfigFile("SOFTWARE/Quorlan").setUInt(name, value);
    }

    // The editor-sized frame with a "Status" window at (90,106 289x23).
    UI::Design* openFrame() {
        auto frame = std::make_unique<UI::Frame>(*canvas, UI::Point{}, String("Designed Frame"),
                                                 UI::Rect(0, 469, 0, 222));
        UI::Frame* main = frame.get();
        host = std::make_unique<NativeHostWindow>(*canvas, "Designed", std::move(frame), settings, system);
        bool mapped = false;
        // Connected before create(), so that the first mapping cannot be missed.
        host->mapped.connect([&mapped] { mapped = true; }, lifetime.trackableInternals());
        // Rect takes left, right, top, bottom with inclusive edges: 40 to 509 and 60 to 282 give
        // 470 x 223, the size of the frame's own rectangle.
        host->create(0, 0, "Designed", UI::Rect(40, 509, 60, 282), false, true,
                     UI::Native::WindowStyleFlags{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}, false);
        EXPECT_TRUE(pumpUntil([&mapped] { return mapped; }));
        main->setPaintingEnabled(true);
        auto* status = new UI::Window(*main, nullptr, "Status");
        status->setGeometry(90, 106, 289, 23);
        return UI::Design::of(*main);
    }

    // Ctrl+Shift+Alt+D pressed into the focused frame window and held until
    // the frame has read it (it reads the modifiers as they are when the key
    // arrives), with the timer ticking, until the canvas's toggle flips.
    bool pressDesignKeys() {
        if (!run("xdotool windowfocus --sync " + idText(host->nativeWindow())))
            return false;
        if (!run("xdotool keydown ctrl+shift+alt+d"))
            return false;
        const bool flipped = pumpUntil(
            [this] {
                canvas->onTick();
                return canvas->designToggle();
            },
            20);
        // Released whether or not the toggle flipped, or the modifiers would stay down for the
        // clicks that follow.
        run("xdotool keyup ctrl+shift+alt+d");
        return flipped;
    }

    std::shared_ptr<Util::ConfigFile> settings = std::make_shared<Util::ConfigFile>(String("Quorlan/X Tests"));
    std::unique_ptr<NativeHostWindow> host;
    const Trackable lifetime;
};

TEST_F(DesignOnX, TheKeysTurnDesignModeOnAndAClickSelects) {
    setSetting("RuntimeDesignEnable", 1);
    UI::Design* design = openFrame();
    ASSERT_TRUE(design);
    ASSERT_TRUE(pressDesignKeys());
    ASSERT_TRUE(pumpUntil([&] {
        canvas->onTick();
        return design->isActive();
    }));
    EXPECT_NE(output("xdotool search --name '^Dynamic Layout$'"), "") << "the design host window is on the display";

    // The point lies inside "Status", which covers x 90 to 378 and y 106 to 128.
    ASSERT_TRUE(run("xdotool mousemove --sync --window " + idText(host->nativeWindow()) + " 150 115 click 1"));
    ASSERT_TRUE(pumpUntil([&] { return !design->selection().empty(); }));
    EXPECT_EQ(design->statusText(), "Status [90,106 289x23]");
    EXPECT_TRUE(host->frame()->findTopLevelWindow("Status")->isVisible()) << "the click reached design mode only";
}

TEST_F(DesignOnX, PreventRuntimeDesignKeepsItOff) {
    setSetting("RuntimeDesignEnable", 1);
    setSetting("PreventRuntimeDesign", 1);
    UI::Design* design = openFrame();
    ASSERT_TRUE(design);
    // The toggle must still flip here; without that check, the test would also pass if the keys
    // never arrived.
    ASSERT_TRUE(pressDesignKeys());
    canvas->onTick();
    EXPECT_FALSE(design->isActive());
    EXPECT_EQ(output("xdotool search --name '^Dynamic Layout$'"), "");
}

} // namespace
