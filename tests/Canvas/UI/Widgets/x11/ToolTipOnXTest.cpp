/*
 * Rests the real pointer over a window and checks when its tooltip appears, what it says and where
 * the X server has put it. The tip is created in the canvas's tooltip frame and registered with
 * the canvas before the pointer moves. The test waits first for the canvas to name the target and
 * then for the tip's own window to become viewable, because position and size are read from
 * xwininfo.
 */
#include "WidgetOnXFixture.h"

#include "Canvas/UI/FontSpec.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Native/windows/NativeHostWindow.h"
#include "Canvas/UI/Widgets/popups/SimpleToolTip.h"
#include "Canvas/UI/Window.h"
#include "kvbase/util/ConfigFile.h"
#include "kvbase/util/Trackable.h"

#include "platform/FontEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>

namespace {

using UI::Native::NativeHostWindow;

using WidgetTest::valueAfter;

class ToolTipOnX : public WidgetTest::WidgetOnXFixture {
protected:
    std::shared_ptr<Util::ConfigFile> settings =
        std::make_shared<Util::ConfigFile>(String("Quorlan/X Tests"));
};

TEST_F(ToolTipOnX, ShowsAfterTheRestBelowTheCursor) {
    auto frame =
        std::make_unique<UI::Frame>(*canvas, UI::Point{}, String("Tip Test Frame"), UI::Rect(0, 199, 0, 99));
    UI::Frame* main = frame.get();
    auto host = std::make_unique<NativeHostWindow>(*canvas, "Tip Test", std::move(frame), settings, system);
    bool mapped = false;
    const Trackable lifetime;
    host->mapped.connect([&mapped] { mapped = true; }, lifetime.trackableInternals());
    host->create(0, 0, "Tip Test", UI::Rect(40, 239, 60, 159), false, true,
                 UI::Native::WindowStyleFlags{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}, false);
    ASSERT_TRUE(pumpUntil([&mapped] { return mapped; }));
    main->setPaintingEnabled(true);
    auto* target = new UI::Window(*main, nullptr, "Target");
    // Covers the whole 200 by 100 frame, so the pointer at (50, 40) is certain to be over it.
    target->setGeometry(0, 0, 200, 100);
    target->setStringByName("ToolTip", "Hello");

    UI::Frame* tipFrame = canvas->toolTipFrame();
    ASSERT_NE(tipFrame, nullptr);
    auto* tip = new UI::SimpleToolTip(*tipFrame);
    canvas->setToolTipWindow(tip);
    host->startTick(10);

    const std::string id = idText(host->nativeWindow());
    // Read before the move, so the time xdotool takes is counted in. Only the lower bound of 750
    // ms is checked, which keeps a slow machine from failing the test.
    const auto moved = std::chrono::steady_clock::now();
    ASSERT_TRUE(run("xdotool mousemove --sync --window " + id + " 50 40"));
    ASSERT_TRUE(pumpUntil([&] { return canvas->toolTipShownFor() == target; }));
    const auto rested = std::chrono::steady_clock::now() - moved;
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(rested).count(), 750);
    EXPECT_EQ(tip->line(0), "Hello");

    std::string info;
    ASSERT_TRUE(pumpUntil([&] {
        info = output("xwininfo -name 'ToolTip HostWindow'");
        return info.find("IsViewable") != std::string::npos;
    })) << info;
    const std::string pointer = output("xdotool getmouselocation");
    EXPECT_EQ(valueAfter(info, "Absolute upper-left X:"), valueAfter(pointer, "x:")) << info << pointer;
    // The tip is placed from the pointer and not from the target: same x, 20 pixels further down.
    EXPECT_EQ(valueAfter(info, "Absolute upper-left Y:"), valueAfter(pointer, "y:") + 20) << info << pointer;
    // The fixed-metrics font gives each of the five letters of "Hello" the same advance, so the
    // width is five advances plus 8 pixels.
    EXPECT_EQ(valueAfter(info, "Width:"), 5 * WidgetTest::FixedMetricsFontFace::kAdvance + 8);
    EXPECT_EQ(valueAfter(info, "Height:"), WidgetTest::FixedMetricsFontFace::kLineHeight + 4);
}

} // namespace
