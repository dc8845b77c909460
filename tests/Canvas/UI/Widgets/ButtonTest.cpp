/*
 * Checks how a button turns mouse gestures, keys and simulated clicks into signals, commands and a
 * pressed state. The button's signals and the commands it runs all append to one string, so a
 * single comparison proves both which events came and in what order. Mouse gestures are written as
 * short step strings that the fixture plays back, and a table of such strings covers the button
 * modes. The log grows until a test clears it, so a test with several gestures clears it in
 * between or expects the joined text.
 */
#include "CommandLogging.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/buttons/Button.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A button that draws nothing and logs the commands it is asked to run.
using LoggingButton = WidgetTest::CommandLogging<UI::Button>;

class ButtonTest : public WidgetTest::WidgetFixture {
protected:
    ButtonTest() {
        button = new LoggingButton(log, frame(), nullptr, "Button");
        button->setGeometry(10, 10, 40, 20);
        button->pressNotifications = true;
        // The inner lambda copies only the pointer to the mark, which is enough because string
        // literals outlive the test. Connections hang on the observer's trackable internals.
        const auto track = [this](Signal<>& signal, const char* mark) {
            signal.connect([this, mark] { log += mark; }, observer.trackableInternals());
        };
        track(button->clicked, "c");
        track(button->pressed, "p");
        track(button->released, "r");
        track(button->rightClicked, "R");
        track(button->altClicked, "A");
        track(button->doubleClicked, "D");
    }

    // Runs the steps: d press inside, u release inside, U release outside,
    // o and i captured moves outside and inside.
    void run(const std::string& steps) {
        // The button is 40 wide and starts at x 10, so 100 to the right of its centre lies well
        // past its edge. Calls hold no gesture state of their own: run("do") followed by run("i")
        // continues the same drag. A letter without a case is skipped silently.
        const UI::Point inside = centre(*button);
        const UI::Point outside{inside.x + 100, inside.y};
        for (const char step : steps) {
            switch (step) {
            case 'd':
                mouse(UITest::kLeftDown, inside, UITest::kLeftButton);
                break;
            case 'u':
                mouse(UITest::kLeftUp, inside);
                break;
            case 'U':
                mouse(UITest::kLeftUp, outside);
                break;
            case 'o':
                moveTo(outside);
                break;
            case 'i':
                moveTo(inside);
                break;
            }
        }
    }

    std::string log;
    LoggingButton* button = nullptr;
};

struct ModeCase {
    UI::Button::Mode mode;
    const char* steps;
    const char* events;
    bool pressedAfter;
};

class ButtonModeTest : public ButtonTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ButtonModeTest, EventsAndPressedState) {
    const ModeCase& c = GetParam();
    // The mode has to be set before the steps run, because it decides the events of the press as
    // well as of the release.
    button->mode = c.mode;
    run(c.steps);
    EXPECT_EQ(log, c.events);
    EXPECT_EQ(button->isPressed, c.pressedAfter);
    EXPECT_NE(frame().captureWindow(), button) << "every capture ends with its release";
}

// Captured moves add no letters, so "doiu" logs the same as "du". For toggle on release, "dudoU"
// reads as follows: "du" logs prc and switches the button on, the second press logs p, and the
// release outside logs r without c, leaving it on. In sticky mode a second click on a pressed
// button logs nothing. Mode 9 matches no enumerator used here and must stay silent.
INSTANTIATE_TEST_SUITE_P(
    ModeTimesSequence, ButtonModeTest,
    ::testing::Values(ModeCase{UI::Button::MODE_DEFAULT, "du", "prc", false},
                      ModeCase{UI::Button::MODE_DEFAULT, "doiu", "prc", false},
                      ModeCase{UI::Button::MODE_DEFAULT, "doU", "pr", false},
                      ModeCase{UI::Button::MODE_STICKY, "du", "prc", true},
                      ModeCase{UI::Button::MODE_STICKY, "dudu", "prc", true},
                      ModeCase{UI::Button::MODE_EMITONMOUSEPRESS, "du", "c", false},
                      ModeCase{UI::Button::MODE_TOGGLEONMOUSEPRESS, "du", "c", true},
                      ModeCase{UI::Button::MODE_TOGGLEONMOUSEPRESS, "dudu", "cc", false},
                      ModeCase{UI::Button::MODE_TOGGLEONMOUSERELEASE, "du", "prc", true},
                      ModeCase{UI::Button::MODE_TOGGLEONMOUSERELEASE, "doiu", "prc", true},
                      // A release outside neither clicks nor toggles.
                      ModeCase{UI::Button::MODE_TOGGLEONMOUSERELEASE, "doU", "pr", false},
                      ModeCase{UI::Button::MODE_TOGGLEONMOUSERELEASE, "dudoU", "prcpr", true},
                      ModeCase{UI::Button::Mode(9), "du", "", false}));

TEST_F(ButtonTest, DraggingOffUnpressesUnlessThePropertyIsOff) {
    run("do");
    EXPECT_FALSE(button->isPressed);
    run("i");
    EXPECT_TRUE(button->isPressed);
    run("u");

    UI::setOwnProperty<bool>(*button, "Unpress automatically when mouse moves off button", false);
    // The first gesture ended inside and logged prc, so the log is emptied to let the last check
    // see only this drag. Its release outside gives r but no c.
    log.clear();
    run("do");
    EXPECT_TRUE(button->isPressed) << "stays pressed while dragged out";
    run("U");
    EXPECT_FALSE(button->isPressed);
    EXPECT_EQ(log, "pr");
}

TEST_F(ButtonTest, ToggleOnReleaseDragDoesNotOverwriteTheState) {
    button->mode = UI::Button::MODE_TOGGLEONMOUSERELEASE;
    // In this mode isPressed holds the toggle value, so the test starts from on: a drag that
    // cleared or set it would show up. Only the release inside flips it.
    button->setPressed(true);
    run("do");
    EXPECT_TRUE(button->isPressed);
    run("i");
    EXPECT_TRUE(button->isPressed);
    run("u");
    EXPECT_FALSE(button->isPressed);
}

TEST_F(ButtonTest, AltPressOnlyReportsItself) {
    platform->alt = true;
    run("du");
    EXPECT_EQ(log, "A");
    EXPECT_FALSE(button->isPressed);
    // The press takes no capture, which is why the following release adds nothing to the log.
    EXPECT_EQ(frame().captureWindow(), nullptr);
}

TEST_F(ButtonTest, APressOutsideTheHitRectangleIsNotHandled) {
    button->hitRect = UI::Rect(0, 9, 0, 9);
    // The handler is called directly to see its return value, with points in the button's own
    // coordinates. With the rectangle 0..9 on both axes, x 20 misses and the corner 9,9 still
    // hits.
    EXPECT_FALSE(button->leftButtonDown(UI::Point{20, 5}, 0));
    EXPECT_EQ(frame().focusWindow(), nullptr) << "the focus stays where it was";
    EXPECT_TRUE(button->leftButtonDown(UI::Point{9, 9}, 0)) << "bounds included";
    EXPECT_EQ(frame().focusWindow(), button);
}

TEST_F(ButtonTest, ActivationKeys) {
    frame().setFocusWindow(button);
    struct Case {
        std::uint32_t key;
        std::uint32_t modifiers;
        bool executeOnEnter;
        const char* events;
    };
    // Keypad Enter clicks whatever the property says, while Return needs it on. Shift turns keypad
    // Enter into a right click, even though this test never sets rightButtonEnabled. A key click
    // logs c alone, without the p and r of a mouse click.
    for (const Case& c : {Case{UI::Button::kKeypadEnter, 0, false, "c"},
                          Case{UI::Button::kReturn, 0, false, ""}, Case{UI::Button::kReturn, 0, true, "c"},
                          Case{UI::Button::kKeypadEnter, kShift, false, "R"}, Case{32, 0, true, ""}}) {
        log.clear();
        UI::setOwnProperty<bool>(*button, "Execute on Enter/Return Keypress", c.executeOnEnter);
        key(c.key, c.modifiers);
        EXPECT_EQ(log, c.events) << "key " << c.key;
        keyUp(c.key, c.modifiers);
        EXPECT_FALSE(button->keyPressed) << "any key release ends the key press";
    }
}

TEST_F(ButtonTest, DisabledAlpha) {
    button->setEnabled(false);
    EXPECT_EQ(button->ownAlpha(), 135);
    button->setEnabled(true);
    EXPECT_EQ(button->ownAlpha(), 255);
}

TEST_F(ButtonTest, TheCommandRunsBeforeObservers) {
    run("du");
    EXPECT_EQ(log, "prc") << "no command without a CommandID";
    UI::setOwnProperty<String>(*button, "CommandID", String("Bypass"));
    log.clear();
    run("du");
    EXPECT_EQ(log, "pr[Bypass]c");
}

TEST_F(ButtonTest, RightClicksOnlyWhenEnabled) {
    const UI::Point inside = centre(*button);
    mouse(UITest::kRightDown, inside);
    // Without a capture the ignored press leaves nothing to undo, so the next press can start
    // straight away.
    EXPECT_EQ(frame().captureWindow(), nullptr);
    button->rightButtonEnabled = true;
    mouse(UITest::kRightDown, inside);
    EXPECT_TRUE(button->rightPressed);
    mouse(4, inside);
    EXPECT_EQ(log, "R");
    EXPECT_FALSE(button->rightPressed);
}

TEST_F(ButtonTest, SimulatedClick) {
    button->simulateClick();
    EXPECT_EQ(log, "prc");
}

} // namespace
