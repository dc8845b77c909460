/*
 * Drives the tooltip and the dynamic help of a canvas by hand, with a fake clock and a fake window
 * system. A mouse event tells the frame where the pointer is. Nothing opens until a later tick, at
 * which the canvas looks for the window under that point, waits out the delay, and fills, places
 * and shows the tooltip's host window. Dynamic help uses the same remembered point and the same
 * ticks, but sends a command without the delay. A test therefore moves first and ticks afterwards,
 * and the order of the two decides the outcome.
 */
#include "CanvasFixture.h"
#include "InputEventKinds.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/CommandManager.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/SetDynamicHelpLayoutCommand.h"
#include "Canvas/UI/Window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using UITest::RecordingWindow;

using UITest::kLeftDown;
using UITest::kMove;

namespace {


// The widget that shows tooltip texts: a window with a "Text".
class TipWindow : public UI::Window {
public:
    explicit TipWindow(UI::Frame& frame)
        : UI::Window(frame, nullptr, "ToolTip", 4) {
        // The canvas hands over the tooltip text by writing this property by name, and shownText
        // reads it back.
        addProperty<String>("Text", "String", String(""));
    }
};

// The main frame's client area lies at (100, 200) on the screen. W (with a
// tooltip) covers frame pixels 10..59; V (with another) 70..119.
class CanvasToolTipTest : public UITest::CanvasFixture {
protected:
    // The order matters. Asking for the tooltip frame makes the platform create its host window,
    // so the first entry in hostWindows exists from then on. The tooltip window needs that frame
    // and must be installed before it gets its size of 80 by 20.
    CanvasToolTipTest() {
        platform->clientOrigins[host->nativeWindow()] = UI::Point{100, 200};
        platform->windowUnderPointer = host->nativeWindow();
        tipFrame = canvas->toolTipFrame();
        tip = new TipWindow(*tipFrame);
        canvas->setToolTipWindow(tip);
        // Installing covers the frame; the widget sizes itself to its text.
        tip->setGeometry(0, 0, 80, 20);
        tipHost = platform->hostWindows.at(0);
        w = make("W", nullptr, UI::Rect(10, 59, 10, 59));
        w->setStringByName("ToolTip", "Hello");
        v = make("V", nullptr, UI::Rect(70, 119, 10, 59));
        v->setStringByName("ToolTip", "There");
    }
    // A test that deletes one of these windows sets its pointer to null, as deleting null does
    // nothing. This body runs before the fixture is torn down, so the windows go while canvas and
    // frame still exist.
    ~CanvasToolTipTest() override {
        delete w;
        delete v;
    }

    // The pointer moves to a frame point and the frame hears of it.
    void moveTo(int x, int y, std::int32_t kind = kMove) {
        // Sets two things that must agree: the window system's pointer in screen coordinates and
        // the event's point in frame coordinates. Frame point (20, 20) is (120, 220) on the
        // screen.
        platform->pointer = UI::Point{100 + x, 200 + y};
        frame().handleMouseEvent(kind, UI::Point{x, y}, 0, 0);
    }
    void tickAfter(std::int64_t ms) {
        // Runs a single tick however long the time is. Advancing the clock alone changes nothing,
        // so timing limits are tested by where the ticks fall.
        clock.advanceMs(ms);
        canvas->onTick();
    }
    String shownText() const { return tip->getString("Text").value; }

    UI::Frame* tipFrame = nullptr;
    TipWindow* tip = nullptr;
    UITest::FakeHostWindow* tipHost = nullptr;
    RecordingWindow* w = nullptr;
    RecordingWindow* v = nullptr;
};

TEST_F(CanvasToolTipTest, TheTooltipHostIsAPlainPopupExcludedFromDesign) {
    EXPECT_EQ(tipHost->name, "ToolTip HostWindow");
    EXPECT_EQ(tipHost->createdTitle, "ToolTip HostWindow");
    // The host's rectangle at creation has no meaning for the user. The place is worked out each
    // time a tooltip opens and is then found in windowRect.
    EXPECT_EQ(tipHost->createdRect, UI::Rect(0, 0, 0, 0));
    EXPECT_EQ(tipHost->createdStyle, (UI::Native::WindowStyleFlags{1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(tipHost->auxFlag);
    EXPECT_TRUE(tipFrame->isDesignExcluded());
    EXPECT_EQ(tipFrame->modalOverlay(), tip);
    EXPECT_EQ(canvas->toolTipFrame(), tipFrame);
}

TEST_F(CanvasToolTipTest, ShownAtTheFirstTickAfterTheDelayBelowTheCursor) {
    moveTo(20, 20);
    // The delay is 750 ms: the tick at 749 shows nothing, and the one at 750 does.
    tickAfter(749);
    EXPECT_FALSE(tipHost->visible);
    tickAfter(1);
    EXPECT_TRUE(tipHost->visible);
    EXPECT_EQ(shownText(), "Hello");
    // The pointer is at (120, 220) on the screen. The tooltip starts at the same x and 20 pixels
    // lower, at 240, and its 80 by 20 pixels end at 199 and 259.
    EXPECT_EQ(tipHost->windowRect, UI::Rect(120, 199, 240, 259));
    EXPECT_EQ(canvas->toolTipShownFor(), w);
    // The host is shown without being activated, so the main window does not lose the activation
    // to a tooltip.
    EXPECT_EQ(tipHost->events.back(), "showWithoutActivating");
}

TEST_F(CanvasToolTipTest, TheTooltipStaysInsideTheWorkArea) {
    platform->workArea = UI::Rect(0, 149, 0, 239);
    moveTo(20, 30);
    tickAfter(750);
    // From the pointer at (120, 230) the tooltip would cover 120..199 and 250..269. It is moved
    // left by 50 and up by 30 to end on the last pixels of the area, 149 and 239.
    EXPECT_EQ(tipHost->windowRect, UI::Rect(70, 149, 220, 239));
}

TEST_F(CanvasToolTipTest, MovingInsideKeepsItAndMovingOutOrClickingHidesIt) {
    moveTo(20, 20);
    tickAfter(750);
    moveTo(30, 30);
    EXPECT_TRUE(tipHost->visible);
    // This point lies in the gap between W, which ends at 59, and V, which starts at 70. Hiding
    // follows from the mouse event itself and needs no tick.
    moveTo(65, 30);
    EXPECT_FALSE(tipHost->visible);

    moveTo(80, 20);
    tickAfter(750);
    ASSERT_TRUE(tipHost->visible);
    moveTo(80, 20, kLeftDown);
    EXPECT_FALSE(tipHost->visible);
}

TEST_F(CanvasToolTipTest, ANextTooltipWithinASecondShowsAtOnceUnlessAClickCameBetween) {
    moveTo(20, 20);
    tickAfter(750);
    moveTo(80, 20); // out of W: hidden, V under the pointer
    // A tooltip was visible a moment ago, so V's opens at the next tick instead of after 750 ms.
    tickAfter(10);
    EXPECT_TRUE(tipHost->visible);
    EXPECT_EQ(shownText(), "There");

    moveTo(20, 20); // back to W, hidden again
    // The click ends that quick reopening, so 10 ms later nothing shows. The move to (25, 25) then
    // starts the delay anew: at 749 ms after it, 759 after the click, the tooltip is still hidden.
    moveTo(20, 20, kLeftDown);
    tickAfter(10);
    EXPECT_FALSE(tipHost->visible);
    moveTo(25, 25);
    tickAfter(749);
    EXPECT_FALSE(tipHost->visible);
    tickAfter(1);
    EXPECT_TRUE(tipHost->visible);
}

TEST_F(CanvasToolTipTest, AWindowWhoseTooltipWasShownWaitsUntilTheMouseLeftIt) {
    moveTo(20, 20);
    tickAfter(750);
    // Here the click hits W while its tooltip shows, so W is passed over until the pointer has
    // been outside it. Moving within W does not help, even after 2000 ms.
    moveTo(20, 20, kLeftDown); // hides it; W stays dismissed
    moveTo(25, 25);
    tickAfter(2000);
    EXPECT_FALSE(tipHost->visible);
    moveTo(65, 30); // left W
    moveTo(25, 25);
    tickAfter(750);
    EXPECT_TRUE(tipHost->visible);
}

TEST_F(CanvasToolTipTest, ThePointerLeavingWithoutAMouseEventIsCaughtByTheLeaveCheck) {
    moveTo(20, 20);
    tickAfter(750);
    platform->pointer = UI::Point{100 + 65, 200 + 30}; // no event reaches the frame
    // The window system is asked for the pointer one second after the tooltip opened: at 999 ms it
    // still shows, and at 1000 ms the pointer is found in the gap and the tooltip is hidden.
    tickAfter(999);
    EXPECT_TRUE(tipHost->visible);
    tickAfter(1);
    EXPECT_FALSE(tipHost->visible);
}

// On a display of scale 2 the frame's pixels are two of the screen's: the
// tooltip sits 20 of its own pixels (40 of the screen's) below the pointer,
// fits the work area at its size there, and the leave check reads the
// pointer in frame pixels.
class CanvasToolTipAtScaleTwo : public CanvasToolTipTest {
protected:
    CanvasToolTipAtScaleTwo() {
        // Both hosts need the scale. The main one turns screen positions into frame pixels, the
        // tooltip's own one sets its offset and its size on the screen.
        host->scale = 2.0f;
        tipHost->scale = 2.0f;
    }
    void pointerAt(int x, int y) { platform->pointer = UI::Point{100 + 2 * x, 200 + 2 * y}; }
    // Hides the moveTo of the base class, so the version with an event kind cannot be called by
    // that name here. The event keeps frame pixels, and just the screen pointer is doubled.
    void moveTo(int x, int y) {
        pointerAt(x, y);
        frame().handleMouseEvent(kMove, UI::Point{x, y}, 0, 0);
    }
};

TEST_F(CanvasToolTipAtScaleTwo, TheTooltipOpensTwentyOfItsPixelsBelowThePointer) {
    moveTo(20, 20);
    tickAfter(750);
    ASSERT_TRUE(tipHost->visible);
    // Frame point (20, 20) is (140, 240) on the screen, and 40 screen pixels lower is 280.
    // windowRect combines a screen position with a size in the tooltip's own pixels, hence 80 by
    // 20 and not 160 by 40.
    EXPECT_EQ(tipHost->windowRect, UI::Rect(140, 219, 280, 299));
}

TEST_F(CanvasToolTipAtScaleTwo, TheTooltipFitsTheWorkAreaAtItsSizeOnTheScreen) {
    platform->workArea = UI::Rect(0, 299, 0, 299);
    // The pointer is at (140, 260), so the top would be 300. With 40 screen pixels of height it
    // has to be 260 to end at 299. The width fits exactly, as 140 + 160 ends at 299 too.
    moveTo(20, 30);
    tickAfter(750);
    // 80 x 20 is 160 x 40 on the screen: moved up to end with the area.
    EXPECT_EQ(tipHost->windowRect, UI::Rect(140, 219, 260, 279));
}

TEST_F(CanvasToolTipAtScaleTwo, TheLeaveCheckReadsThePointerInFramePixels) {
    moveTo(20, 20);
    tickAfter(750);
    // On the screen this is x = 210, which is 110 from the origin and 55 in frame pixels. Without
    // the division by the scale, 110 would count as outside W and the tooltip would vanish.
    pointerAt(55, 30); // still in W, no event reaches the frame
    tickAfter(1000);
    EXPECT_TRUE(tipHost->visible);
    pointerAt(65, 30);
    tickAfter(1000);
    EXPECT_FALSE(tipHost->visible);
}

TEST_F(CanvasToolTipTest, AWindowCoveredByADialogShowsNoTooltip) {
    auto* dialog = make("Dialog", nullptr, UI::Rect(0, 39, 0, 39));
    // The dialog covers 0..39 and so the point (20, 20) of W. It has no tooltip of its own, and W
    // must not answer from beneath it.
    dialog->dialog = true;
    moveTo(20, 20);
    tickAfter(750);
    EXPECT_FALSE(tipHost->visible);
    moveTo(45, 45); // W, outside the dialog
    tickAfter(750);
    EXPECT_TRUE(tipHost->visible);
    delete dialog;
}

TEST_F(CanvasToolTipTest, TheDeepestWindowWithATooltipWinsAndItsSourceGivesTheText) {
    // Child rectangles are relative to the parent: Part covers frame pixels 15..24, and Plain
    // 15..19 within it.
    auto* part = make("Part", w, UI::Rect(5, 14, 5, 14));
    auto* plain = make("Plain", part, UI::Rect(0, 4, 0, 4));
    part->setToolTipSource(w);
    moveTo(16, 16); // in Plain, which has none: Part answers with W's text
    tickAfter(750);
    // The source supplies the text alone. The tooltip still belongs to Part, the window under the
    // pointer, and not to W.
    EXPECT_EQ(canvas->toolTipShownFor(), part);
    EXPECT_EQ(shownText(), "Hello");
    (void)plain;
}

TEST_F(CanvasToolTipTest, ObserversMayRefreshTheTextOrCancelTheTooltip) {
    Trackable observer;
    // The signal runs before the text is read, so an observer can set the text at the last moment.
    w->toolTipSignal.connect([&](UI::Window* window) { window->setStringByName("ToolTip", "Fresh"); },
                             observer.trackableInternals());
    moveTo(20, 20);
    tickAfter(750);
    EXPECT_EQ(shownText(), "Fresh");

    // An observer may also hide the tooltip while it is about to open. The canvas has to notice
    // this after the signal and must not go on to show it.
    v->toolTipSignal.connect([&](UI::Window*) { canvas->hideToolTip(); }, observer.trackableInternals());
    moveTo(80, 20);
    tickAfter(750);
    EXPECT_FALSE(tipHost->visible);
    EXPECT_EQ(canvas->toolTipShownFor(), nullptr);
}

TEST_F(CanvasToolTipTest, DeletingTheWindowWhoseTooltipShowsHidesIt) {
    moveTo(20, 20);
    tickAfter(750);
    delete w;
    w = nullptr;
    EXPECT_FALSE(tipHost->visible);
    EXPECT_EQ(canvas->toolTipShownFor(), nullptr);
    // Ticks past the leave check and the delay, when the canvas must no longer reach for the
    // deleted window.
    tickAfter(2000);
}

TEST_F(CanvasToolTipTest, DeletingTheTooltipWindowUninstallsIt) {
    // The canvas and the tooltip frame both point to this window and must let go of it when it is
    // deleted. A later tick then has no window to fill and shows nothing.
    delete tip;
    tip = nullptr;
    EXPECT_EQ(canvas->toolTipWindow(), nullptr);
    EXPECT_EQ(tipFrame->modalOverlay(), nullptr);
    moveTo(20, 20);
    tickAfter(750);
    EXPECT_FALSE(tipHost->visible);
}

TEST_F(CanvasToolTipTest, IdleTicksAskTheWindowSystemNothingAboutThePointer) {
    moveTo(150, 80); // over no tooltip window
    // Counting starts after the move. The 100 ticks then span 3300 ms, well past the delay and the
    // leave check, and none of them may query the pointer, neither over empty space nor after the
    // mouse left.
    platform->pointerQueries = 0;
    for (int i = 0; i < 100; ++i)
        tickAfter(33);
    frame().onMouseLeftHost();
    for (int i = 0; i < 100; ++i)
        tickAfter(33);
    EXPECT_EQ(platform->pointerQueries, 0);
}

TEST_F(CanvasToolTipTest, TheTooltipTargetIsWhereThePointerLastMovedInTheFrame) {
    platform->windowUnderPointer = 0; // asking the window system would find no frame
    moveTo(80, 20);
    tickAfter(750);
    EXPECT_EQ(canvas->toolTipShownFor(), v);
}

TEST_F(CanvasToolTipTest, NoTooltipOpensAfterThePointerLeftTheFrame) {
    moveTo(20, 20);
    // The fake pointer still stands inside W, so it is this notice from the frame that drops the
    // waiting tooltip.
    frame().onMouseLeftHost();
    tickAfter(750);
    EXPECT_FALSE(tipHost->visible);
    EXPECT_EQ(canvas->pointerFrame(), nullptr);
}

class DynamicHelpTest : public CanvasToolTipTest {
protected:
    DynamicHelpTest() {
        canvas->commandManager()
            .registerCommand(Command::SetDynamicHelpLayoutCommand::name)
            .connect(
                [this](const Command::CommandInvocation& invocation, bool& handled) {
                    const auto* help = dynamic_cast<const Command::SetDynamicHelpLayoutCommand*>(&invocation);
                    // Records the key of each help command, or "?" for an invocation of another
                    // type, so that a wrong command shows up in the list.
                    keys.push_back(help ? help->layoutKey().toStdString() : "?");
                    handled = true;
                },
                observer.trackableInternals());
        w->setStringByName("HelpLayoutKey", "Help_W");
        v->setStringByName("HelpLayoutKey", "Help_V");
    }

    // The handler's connection is tied to this member. It is destroyed before the base class
    // destructor deletes W and V.
    Trackable observer;
    std::vector<std::string> keys;
};

TEST_F(DynamicHelpTest, TheHelpCommandIsSentOncePerChangeOfHelpWindow) {
    moveTo(20, 20);
    tickAfter(10);
    tickAfter(10);
    EXPECT_THAT(keys, ElementsAre("Help_W"));
    // Nothing is sent over empty space, and W stays remembered as the last help window. Coming
    // back to it is no change, so the next command is the one for V.
    moveTo(150, 80); // over no help window
    tickAfter(10);
    moveTo(20, 20); // back: the same window as before
    tickAfter(10);
    EXPECT_THAT(keys, ElementsAre("Help_W"));
    moveTo(80, 20);
    tickAfter(10);
    EXPECT_THAT(keys, ElementsAre("Help_W", "Help_V"));
}

TEST_F(DynamicHelpTest, FollowsThePointersEventsWithoutAskingTheWindowSystem) {
    platform->windowUnderPointer = 0;
    // The window system's answers are made useless, and moveTo is avoided because it would set the
    // pointer. The result can come from the frame's events alone.
    platform->pointer = {};
    platform->pointerQueries = 0;
    frame().onMouseEnteredHost();
    frame().handleMouseEvent(kMove, UI::Point{20, 20}, 0, 0);
    tickAfter(33);
    frame().handleMouseEvent(kMove, UI::Point{80, 20}, 0, 0);
    tickAfter(33);
    EXPECT_THAT(keys, ElementsAre("Help_W", "Help_V"));
    EXPECT_EQ(platform->pointerQueries, 0);
}

TEST_F(DynamicHelpTest, StopsWhileThePointerIsOutsideAndResumesWhenItMovesIn) {
    moveTo(20, 20);
    tickAfter(33);
    frame().onMouseLeftHost();
    // V now lies where the pointer was; it is not under the pointer any more.
    v->setGeometry(10, 10, 50, 50);
    tickAfter(33);
    EXPECT_THAT(keys, ElementsAre("Help_W"));
    moveTo(20, 20);
    tickAfter(33);
    EXPECT_THAT(keys, ElementsAre("Help_W", "Help_V"));
}

TEST_F(DynamicHelpTest, AWindowMovingUnderAStillPointerIsFound) {
    moveTo(20, 20);
    tickAfter(33);
    v->setGeometry(10, 10, 50, 50);
    // No mouse event comes between the two ticks. Each tick looks again for the window at the last
    // known point and so finds V there.
    tickAfter(33);
    EXPECT_THAT(keys, ElementsAre("Help_W", "Help_V"));
}

TEST_F(DynamicHelpTest, AFrameThatGoesTakesThePointerAlong) {
    moveTo(20, 20);
    tickAfter(33);
    // The windows must go before the host, whose frame they belong to. Setting the pointers to
    // null keeps the destructor from deleting them again.
    delete w;
    delete v;
    w = v = nullptr;
    host.reset();
    EXPECT_EQ(canvas->pointerFrame(), nullptr);
    // This tick comes with no frame under the pointer, so no command is added.
    tickAfter(33);
    EXPECT_THAT(keys, ElementsAre("Help_W"));
}

} // namespace
