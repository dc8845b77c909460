/*
 * Sends key events to a frame and checks which windows receive them, how Tab moves the focus and
 * when the focus indicator shows. Windows write what they receive to a shared log, so the tests
 * check order as well as outcome, and they clear the log after setup that would add lines of its
 * own. A key climbs from the focus window through its parents and, if nobody takes it, goes on to
 * the canvas's key-forward frame. Focus depends on the fake platform as well: a window gets it at
 * once only while its host's native window has the keyboard.
 */
#include "CanvasFixture.h"
#include "InputEventKinds.h"

#include "Canvas/UI/FocusIndicator.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using UITest::RecordingWindow;

using UITest::kCharacter;
using UITest::kKeyDown;
using UITest::kKeyUp;

namespace {

constexpr std::uint32_t kTab = 9;
// A bit in the event's modifiers, not a key code. Tab takes its direction from here, while the
// design shortcut asks the platform for the key state.
constexpr std::uint32_t kShift = 0x10;

// A frame with a focus indicator and three windows A, B, C in a parent P,
// tabbed in that order; A has the focus.
class FrameKeyboardTest : public UITest::CanvasFixture {
protected:
    // The order matters. The creator is set before the frame exists, and the native window is open
    // and focused before A asks for the focus, which would otherwise stay pending. Clearing the
    // log at the end drops the lines that this setup caused.
    FrameKeyboardTest() {
        canvas->widgetCreators().focusIndicator = [](UI::Frame& f, UI::Window* parent) {
            return new UI::FocusIndicator(f, parent);
        };
        keys = std::make_unique<UITest::FakeHostWindow>(*canvas, "Keys");
        keys->open();
        platform->focused = keys->nativeWindow();
        p = add("P", nullptr, UI::Rect(0, 99, 0, 99));
        a = add("A", p, UI::Rect(0, 9, 0, 9));
        b = add("B", p, UI::Rect(20, 29, 0, 9));
        c = add("C", p, UI::Rect(40, 49, 0, 9));
        f().setFocusOrder({a, b, c});
        a->takeFocus();
        log.clear();
    }
    // The windows go before the frame they live on. A test may have deleted A or B by then, so
    // only P is named here.
    ~FrameKeyboardTest() override {
        delete p;
        keys.reset();
    }

    UI::Frame& f() { return *keys->frame(); }
    // Rect edges are inclusive while setGeometry wants a size: Rect(20, 29, 0, 9) becomes position
    // 20, 0 and size 10 by 10.
    RecordingWindow* add(const String& name, UI::Window* parent, const UI::Rect& r) {
        auto* window = new RecordingWindow(f(), parent, name, log);
        window->setGeometry(r.left, r.top, static_cast<int>(r.width()), static_cast<int>(r.height()));
        return window;
    }
    bool key(std::int32_t kind, std::uint32_t code, std::uint32_t character = 0,
             std::uint32_t modifiers = 0) {
        return f().handleKeyEvent(kind, code, character, modifiers, false);
    }

    std::unique_ptr<UITest::FakeHostWindow> keys;
    RecordingWindow* p = nullptr;
    RecordingWindow* a = nullptr;
    RecordingWindow* b = nullptr;
    RecordingWindow* c = nullptr;
};

// The shortcut is swallowed before any window sees it, hence the empty log, and it does not turn
// the indicator on as other handled keys do.
TEST_F(FrameKeyboardTest, CtrlShiftAltDOnKeyDownTogglesDesignQuietly) {
    platform->control = platform->shift = platform->alt = true;
    EXPECT_TRUE(key(kKeyDown, 'D', 'd'));
    EXPECT_TRUE(canvas->designToggle());
    EXPECT_TRUE(key(kKeyDown, 'D', 'D'));
    EXPECT_FALSE(canvas->designToggle());
    EXPECT_FALSE(f().focusIndicatorShowing());
    EXPECT_THAT(log, IsEmpty());

    // Key-up and character events of the same keys are ordinary keys.
    key(kKeyUp, 'D', 'd');
    key(kCharacter, 0, 'd');
    EXPECT_THAT(log, ElementsAre("A keyUp 68", "P keyUp 68", "A char 100", "P char 100"));
    EXPECT_FALSE(canvas->designToggle());

    // The platform's key state counts, not the event's modifiers.
    platform->alt = false;
    log.clear();
    key(kKeyDown, 'D', 'd', 0x08 | 0x10 | 0x40);
    EXPECT_FALSE(canvas->designToggle());
    EXPECT_THAT(log, ElementsAre("A keyDown 68", "P keyDown 68"));
}

// A declines the character and P takes it. The notice about the focus display still goes to A, the
// focus window, and not to P, which handled the key. 0x20AC is 8364 in the log.
TEST_F(FrameKeyboardTest, KeysClimbTheFocusChainUntilOneTakesThem) {
    p->handles = {"char"};
    EXPECT_TRUE(key(kCharacter, 0, 0x20AC));
    // A handled key turns the keyboard-navigation display on.
    EXPECT_THAT(log, ElementsAre("A char 8364", "P char 8364", "A focusDisplayChanged"));
    EXPECT_TRUE(f().focusIndicatorShowing());
}

TEST_F(FrameKeyboardTest, TheFirstTabShowsTheIndicatorThenTabsMoveTheFocus) {
    Trackable observer;
    std::vector<bool> tabs;
    // The signal fires for each Tab, including the first one, which only shows the indicator and
    // leaves the focus on A.
    f().tabKeySignal.connect([&](bool backward) { tabs.push_back(backward); }, observer.trackableInternals());

    EXPECT_TRUE(key(kKeyDown, kTab));
    EXPECT_EQ(f().focusWindow(), a);
    EXPECT_TRUE(f().focusIndicatorShowing());
    ASSERT_NE(f().focusIndicator(), nullptr);
    EXPECT_TRUE(f().focusIndicator()->isVisible());
    EXPECT_EQ(f().focusIndicator()->rect(), a->frameRect());

    key(kKeyDown, kTab);
    EXPECT_EQ(f().focusWindow(), b);
    // The visible indicator glides to the new focus window.
    clock.advanceMs(UI::FocusIndicator::kMoveDurationMs);
    f().tick();
    EXPECT_EQ(f().focusIndicator()->rect(), b->frameRect());
    EXPECT_THAT(tabs, ElementsAre(false, false));
    // Tab itself never reaches a window.
    EXPECT_EQ(std::count(log.begin(), log.end(), "B keyDown 9"), 0);
}

// Going back from A wraps to the end, skips the hidden C and lands on B. Disabling B leaves no
// focus window, so the next step back starts at the end with C, now visible again. From C it skips
// the disabled B and reaches A.
TEST_F(FrameKeyboardTest, ShiftTabWrapsToTheLastUsableWindow) {
    key(kKeyDown, kTab); // shows the indicator
    c->hide();
    key(kKeyDown, kTab, 0, kShift);
    EXPECT_EQ(f().focusWindow(), b);
    c->show();
    b->setEnabled(false); // drops the focus: b was the focus window
    key(kKeyDown, kTab, 0, kShift);
    EXPECT_EQ(f().focusWindow(), c);
    key(kKeyDown, kTab, 0, kShift);
    EXPECT_EQ(f().focusWindow(), a);
}

// P can have the focus without being in the tab order, so there is no position to step from.
TEST_F(FrameKeyboardTest, TabFromOutsideTheOrderStartsAtItsFirstEntry) {
    key(kKeyDown, kTab);
    p->takeFocus();
    key(kKeyDown, kTab);
    EXPECT_EQ(f().focusWindow(), a);
}

TEST_F(FrameKeyboardTest, WithNoUsableEntryTabKeepsTheFocusAndIsStillHandled) {
    key(kKeyDown, kTab);
    b->hide();
    c->setEnabled(false);
    a->setEnabled(false); // drops the focus: a was the focus window
    p->takeFocus();
    EXPECT_TRUE(key(kKeyDown, kTab));
    EXPECT_EQ(f().focusWindow(), p);
}

// Two hosts take part: the keys are typed in the one with A, B and C, and the fixture's own frame
// is the forward target.
TEST_F(FrameKeyboardTest, UnhandledKeysGoToTheKeyForwardFrame) {
    auto* mainWindow = make("MainWindow", nullptr, UI::Rect(0, 9, 0, 9));
    mainWindow->handles = {"keyDown"};
    // MainWindow's host needs the keyboard for a moment, or its focus would only be pending.
    // Neither frame is told of a loss when the platform focus moves back, so A and MainWindow both
    // remain focus windows of their frames.
    platform->focused = host->nativeWindow();
    mainWindow->takeFocus();
    platform->focused = keys->nativeWindow();
    canvas->setKeyForwardFrame(&frame());
    log.clear();
    EXPECT_TRUE(key(kKeyDown, 'X', 'x'));
    // The forward frame turns on its own focus display, so MainWindow gets the notice and A does
    // not.
    EXPECT_THAT(log, ElementsAre("A keyDown 88", "P keyDown 88", "MainWindow keyDown 88",
                                 "MainWindow focusDisplayChanged"));

    // Typed in the forward frame itself, nothing goes round again.
    mainWindow->handles.clear();
    log.clear();
    EXPECT_FALSE(frame().handleKeyEvent(kKeyDown, 'X', 'x', 0, false));
    EXPECT_THAT(log, ElementsAre("MainWindow keyDown 88"));
    delete mainWindow;
}

// The first overlay stays until it is deleted, and it is stretched over the whole frame, here 200
// by 100. It receives keys without becoming the focus window: A still gets the display notice, and
// keys go to A again once the overlay is gone.
TEST_F(FrameKeyboardTest, TheOverlayTakesKeysFirstAndASecondOverlayIsRefused) {
    auto* overlay = add("Overlay", nullptr, UI::Rect(0, 9, 0, 9));
    auto* other = add("Other", nullptr, UI::Rect(0, 9, 0, 9));
    f().setModalOverlay(overlay);
    f().setModalOverlay(other);
    EXPECT_EQ(f().modalOverlay(), overlay);
    EXPECT_EQ(overlay->rect(), UI::Rect(0, 199, 0, 99));
    overlay->handles = {"keyDown"};
    key(kKeyDown, 'Q');
    EXPECT_THAT(log, ElementsAre("Overlay keyDown 81", "A focusDisplayChanged"));
    delete overlay;
    EXPECT_EQ(f().modalOverlay(), nullptr);
    log.clear();
    key(kKeyDown, 'Q');
    EXPECT_THAT(log, ElementsAre("A keyDown 81", "P keyDown 81"));
    delete other;
}

// Without the keyboard the request is only remembered, yet A loses the focus at once. A gain turns
// the pending window into the focus window, and a loss turns it back into the pending one, so the
// focus survives a switch to another program and back.
TEST_F(FrameKeyboardTest, FocusWaitsForTheNativeWindowAndArrivesWithIt) {
    platform->focused = 0;
    b->takeFocus();
    EXPECT_EQ(f().focusWindow(), nullptr);
    EXPECT_EQ(f().pendingFocusWindow(), b);
    EXPECT_THAT(log, ElementsAre("A focusLost"));

    platform->focused = keys->nativeWindow();
    f().onHostFocusGained();
    EXPECT_EQ(f().focusWindow(), b);
    EXPECT_THAT(log, ElementsAre("A focusLost", "B focusGained"));

    f().onHostFocusLost();
    EXPECT_EQ(f().focusWindow(), nullptr);
    EXPECT_EQ(f().pendingFocusWindow(), b);
}

// An entry over B takes the keyboard and gives it back; B takes the focus
// again as the entry closes, before the window system tells the frame that
// its native window has the keyboard again. That late news leaves B focused.
TEST_F(FrameKeyboardTest, AGainToldAfterAControlTookTheFocusBackLeavesItThere) {
    b->takeFocus();
    platform->focused = 0;
    f().onHostFocusLost();
    ASSERT_EQ(f().pendingFocusWindow(), b);

    // The platform has to report the keyboard as back first; otherwise this second request would
    // only renew the pending one.
    platform->focused = keys->nativeWindow();
    b->takeFocus();
    ASSERT_EQ(f().focusWindow(), b);
    f().onHostFocusGained();
    EXPECT_EQ(f().focusWindow(), b);
    EXPECT_EQ(f().pendingFocusWindow(), nullptr);
}

// The proxy is resolved on both paths: when B asks for the focus, and when the tab order is set,
// which then stores C in place of B.
TEST_F(FrameKeyboardTest, AWindowWithAFocusProxyPassesTheFocusOn) {
    b->proxy = c;
    b->takeFocus();
    EXPECT_EQ(f().focusWindow(), c);
    f().setFocusOrder({b});
    EXPECT_THAT(f().focusOrder(), ElementsAre(c));
}

// The limit is exactly 3000 ms: after 2999 the indicator still shows, one more millisecond hides
// it, and the focus window is told.
TEST_F(FrameKeyboardTest, TheIndicatorHidesThreeSecondsAfterTheLastHandledKey) {
    a->handles = {"keyDown"};
    key(kKeyDown, 'K');
    ASSERT_TRUE(f().focusIndicatorShowing());
    clock.advanceMs(2999);
    canvas->onTick();
    EXPECT_TRUE(f().focusIndicatorShowing());
    log.clear();
    clock.advanceMs(1);
    canvas->onTick();
    EXPECT_FALSE(f().focusIndicatorShowing());
    EXPECT_FALSE(f().focusIndicator()->isVisible());
    EXPECT_THAT(log, ElementsAre("A focusDisplayChanged"));
}

TEST_F(FrameKeyboardTest, TheIndicatorStaysOnceAnAccessibilityClientAsked) {
    // Asking for the root is what counts as a client's request and creates it, so this line is
    // part of the setup and not just a check.
    ASSERT_NE(f().accessibilityRoot(), nullptr);
    a->handles = {"keyDown"};
    key(kKeyDown, 'K');
    clock.advanceMs(60'000);
    canvas->onTick();
    EXPECT_TRUE(f().focusIndicatorShowing());
    // The focus that A already had is not reported afterwards; only later changes are.
    EXPECT_THAT(platform->accessibilityRoot->events, ElementsAre());
    b->takeFocus();
    EXPECT_THAT(platform->accessibilityRoot->events, ElementsAre("focus B"));
}

// The count starts 1000 below its 32-bit maximum, so 2500 ms later it reads 1499. Unsigned
// subtraction still gives 2500 elapsed, which is under the limit, and another 500 reaches it.
// Comparing the raw counts with a deadline would fail here.
TEST_F(FrameKeyboardTest, TheTimeoutHoldsAcrossTheWrapOfTheTickCount) {
    clock.setMs(0xFFFFFFFFll - 1000);
    a->handles = {"keyDown"};
    key(kKeyDown, 'K');
    clock.advanceMs(2500); // the 32-bit count has wrapped
    canvas->onTick();
    EXPECT_TRUE(f().focusIndicatorShowing());
    clock.advanceMs(500);
    canvas->onTick();
    EXPECT_FALSE(f().focusIndicatorShowing());
}

// The frame must not touch A once its handler has returned, and the climb still has to reach P.
// Deleting A also clears the focus window and removes A from the tab order.
TEST_F(FrameKeyboardTest, AFocusWindowDeletedInItsOwnKeyHandlerLeavesNoReference) {
    a->onEvent = [this](const std::string& event) {
        if (event == "keyDown") {
            delete a;
            a = nullptr;
        }
    };
    key(kKeyDown, 'K');
    EXPECT_EQ(f().focusWindow(), nullptr);
    EXPECT_THAT(f().focusOrder(), ElementsAre(b, c));
    // P got the key after A: A's handler left its parent alone.
    EXPECT_THAT(log, ElementsAre("A keyDown 75", "P keyDown 75"));
}

// With B gone the order is A, C: Tab goes from A straight to C and then wraps to A.
TEST_F(FrameKeyboardTest, TabNeverReachesAWindowDeletedFromTheTabOrder) {
    key(kKeyDown, kTab);
    delete b;
    b = nullptr;
    key(kKeyDown, kTab);
    EXPECT_EQ(f().focusWindow(), c);
    key(kKeyDown, kTab);
    EXPECT_EQ(f().focusWindow(), a);
}

// The host is never opened, so its native handle is still 0 and its frame has no focus window. The
// key is passed on all the same, this time to the frame with A, B and C, where MainWindow has
// taken the focus from A.
TEST_F(FrameKeyboardTest, KeysBeforeTheNativeWindowStillReachTheForwardFrame) {
    UITest::FakeHostWindow unopened(*canvas, "Unopened");
    auto* mainWindow = add("MainWindow", nullptr, UI::Rect(0, 9, 0, 9));
    mainWindow->handles = {"keyDown"};
    mainWindow->takeFocus();
    log.clear();
    canvas->setKeyForwardFrame(&f());
    EXPECT_TRUE(unopened.frame()->handleKeyEvent(kKeyDown, 'K', 'k', 0, false));
    EXPECT_THAT(log, ElementsAre("MainWindow keyDown 75", "MainWindow focusDisplayChanged"));
    delete mainWindow;
}

} // namespace
