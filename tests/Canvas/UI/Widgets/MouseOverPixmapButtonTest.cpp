/*
 * Drives a button that shows one of four archive images, chosen by its parameter's value and by
 * whether the mouse is over it. The fixture connects a recording parameter and logs the published
 * states and undo texts, while drawnImage draws the button into a recorder and names the picture
 * that came out. The picture belongs to an internal child pixmap, so several tests compare button
 * and child to see that they stay in step. Further tests cover the button modes, inversion, the
 * alpha when disabled and clicks that land on the picture.
 */
#include "ArchiveImages.h"
#include "RecordingParams.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/buttons/MouseOverPixmapButton.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include "Canvas/UI/Native/png/Image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;
using Mode = UI::Button::Mode;

// Has to match the property's name to the letter, since properties are looked up by this text.
const char* const kInvertProperty = "Invert UI State (off when controller is on, on when controller is off)";

// Creates the button afresh for each test, with no images set; a test that looks at pictures sets
// the ones it needs.
class MouseOverPixmapButtonTest : public WidgetTest::WidgetFixture {
protected:
    // The signals are connected after setParam, so a state published while the parameter is
    // attached would not be in the log. The connections are tied to the fixture's observer.
    MouseOverPixmapButtonTest() {
        button = new UI::MouseOverPixmapButton(frame(), nullptr, "Help");
        button->setGeometry(20, 20, 30, 20);
        button->setParam(&param);
        button->stateChanged.connect([this](UI::MouseOverPixmapButton::State s) { states.push_back(s); },
                                     observer.trackableInternals());
        button->undoPointSignal.connect([this](const String& text) { undo.push_back(text.toStdString()); },
                                        observer.trackableInternals());
    }

    // The four images have the same size and differ in name and colour, so the name alone tells
    // which one was drawn.
    void setAllImages() {
        UI::setOwnProperty<String>(*button, "Image Button Not Pressed Without Mouse Over", notPressed);
        UI::setOwnProperty<String>(*button, "Image Button Not Pressed With Mouse Over", notPressedHover);
        UI::setOwnProperty<String>(*button, "Image Button Pressed Without Mouse Over", pressed);
        UI::setOwnProperty<String>(*button, "Image Button Pressed With Mouse Over", pressedHover);
    }
    void setMode(Mode mode) { UI::setOwnProperty<Mode>(*button, "Button Mode", mode); }

    // The picture the internal pixmap draws now, by its archive name. The
    // child draws in frame coordinates: the whole surface is the clip.
    String drawnImage() {
        DrawRecorder dc;
        dc.setOrigin(UI::Point{});
        button->draw(dc);
        const std::vector<DrawRecorder::Op> found = dc.of(Kind::Image);
        if (found.empty())
            return String("none");
        EXPECT_EQ(found[0].point, button->internalPixmap->framePosition());
        EXPECT_EQ(found[0].alpha, button->internalPixmap->drawAlpha());
        return found[0].text;
    }

    // Declared before the four names because members are initialised in order and the names are
    // made by adding to it.
    WidgetTest::ArchiveImages images{home.root()};
    String notPressed = images.add("NotPressed", 18, 14, 0xFF101010u);
    String notPressedHover = images.add("NotPressedHover", 18, 14, 0xFF202020u);
    String pressed = images.add("Pressed", 18, 14, 0xFF303030u);
    String pressedHover = images.add("PressedHover", 18, 14, 0xFF404040u);
    // Before the parameter: its end reaches the button, which still reports.
    std::vector<UI::MouseOverPixmapButton::State> states;
    // Undo texts in the order they were announced, for example "Help: Off".
    std::vector<std::string> undo;
    WidgetTest::RecordingBoolParam param{false};
    UI::MouseOverPixmapButton* button = nullptr;
};

// Covers the value, hover and enabled combinations listed in the table on one button. Each pass
// sets all three inputs again, so no case depends on what the previous one left behind.
TEST_F(MouseOverPixmapButtonTest, ShowsTheImageOfItsState) {
    setAllImages();
    struct Case {
        bool value;
        bool hovered;
        bool enabled;
        // Points at the fixture's member, whose name was fixed when the image was added.
        const String* expected;
    };
    const Case cases[] = {
        {false, false, true, &notPressed},
        {false, true, true, &notPressedHover},
        {true, false, true, &pressed},
        {true, true, true, &pressedHover},
        // A disabled button never shows the hover images.
        {true, true, false, &pressed},
        {false, true, false, &notPressed},
    };
    for (const Case& c : cases) {
        param.setValue(c.value);
        button->setEnabled(c.enabled);
        if (c.hovered)
            button->mouseEnter();
        else
            button->mouseLeave();
        EXPECT_EQ(drawnImage(), *c.expected) << "value " << c.value << " hovered " << c.hovered;
        // The button's own answer and the image held by the child must be the same object, not
        // just look alike.
        EXPECT_EQ(button->currentImage(), button->internalPixmap->image);
    }
}

// With only one image set, the three other states fall back to it instead of drawing nothing.
TEST_F(MouseOverPixmapButtonTest, TheNotPressedImageStandsInForEveryOther) {
    UI::setOwnProperty<String>(*button, "Image Button Not Pressed Without Mouse Over", notPressed);
    for (bool value : {false, true}) {
        param.setValue(value);
        for (bool hovered : {false, true}) {
            hovered ? button->mouseEnter() : button->mouseLeave();
            EXPECT_EQ(drawnImage(), notPressed);
        }
    }
    EXPECT_EQ(button->internalPixmap->width(), 18) << "the picture takes the image's size";
    EXPECT_EQ(button->internalPixmap->height(), 14);
    EXPECT_EQ(button->width(), 30) << "the button keeps its own without auto-resize";

    UI::setOwnProperty<bool>(*button, "Auto-resize when \"Not Pressed Without Mouse Over\" image is changed.",
                             true);
    UI::setOwnProperty<String>(*button, "Image Button Not Pressed Without Mouse Over",
                               images.add("Bigger", 24, 22, 0xFF000000u));
    // With auto-resize on, the new image gives the button its size while the top-left corner
    // stays: 20 + 24 - 1 gives 43 and 20 + 22 - 1 gives 41.
    EXPECT_EQ(button->rect(), UI::Rect(20, 43, 20, 41));
}

// In the two modes that do not toggle, a click leaves both the parameter and the pressed flag off.
// The parameter is reset before the mode is set, so each pass starts from the same value.
TEST_F(MouseOverPixmapButtonTest, TogglingModesWriteTheParameterOthersLeaveIt) {
    struct Case {
        Mode mode;
        bool writes;
    };
    const Case cases[] = {
        {UI::Button::MODE_DEFAULT, false},
        {UI::Button::MODE_EMITONMOUSEPRESS, false},
        {UI::Button::MODE_TOGGLEONMOUSEPRESS, true},
        {UI::Button::MODE_TOGGLEONMOUSERELEASE, true},
    };
    for (const Case& c : cases) {
        param.setValue(false);
        setMode(c.mode);
        click(*button);
        EXPECT_EQ(param.getValue(), c.writes) << "mode " << c.mode;
        EXPECT_EQ(button->isPressed, c.writes) << "mode " << c.mode;
        // An outside change, as opposed to a click. A toggling button is already pressed here and
        // stays so; in the other modes the flag must remain false although the parameter is now
        // on.
        param.setValue(true);
        EXPECT_EQ(button->isPressed, c.writes) << "the pressed flag follows the parameter only when toggling";
        // Clears the flag by hand so the next mode starts unpressed.
        button->setPressed(false);
    }
}

// Inversion sits between parameter and button: with the parameter on, the button counts as off,
// and a click that turns the button on writes false.
TEST_F(MouseOverPixmapButtonTest, InversionShowsOnWhileTheParameterIsOff) {
    setMode(UI::Button::MODE_TOGGLEONMOUSEPRESS);
    param.setValue(true);
    UI::setOwnProperty<bool>(*button, kInvertProperty, true);
    EXPECT_FALSE(button->isPressed);
    // Guards the call to back, which is undefined on an empty vector.
    ASSERT_FALSE(states.empty());
    EXPECT_FALSE(states.back().on);

    UI::setOwnProperty<String>(*button, "UndoPrefix", String("Help"));
    click(*button);
    EXPECT_TRUE(button->isPressed);
    EXPECT_FALSE(param.getValue());
    EXPECT_TRUE(states.back().on);
    // The undo text names the parameter's new value, Off, although the button now shows on.
    EXPECT_EQ(undo, (std::vector<std::string>{"Help: Off"}));

    // setOn takes the state to show and not the value to write, so false stores true in the
    // parameter.
    button->setOn(false);
    EXPECT_TRUE(param.getValue());
    EXPECT_FALSE(button->isPressed);
}

// Mouse, enabling, pressing and the parameter each lead to a published state. Only the first step
// checks for exactly one report; the others look at the latest, so extra reports would pass.
TEST_F(MouseOverPixmapButtonTest, EveryChangeOfStateIsPublished) {
    // Drops whatever was published during setup, so the count below starts from zero.
    states.clear();
    button->mouseEnter();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(states[0].mouseOver);
    EXPECT_TRUE(states[0].enabled);
    button->setEnabled(false);
    EXPECT_FALSE(states.back().enabled);
    // The child is disabled along with the button.
    EXPECT_FALSE(button->internalPixmap->isEnabled());
    button->setPressed(true);
    EXPECT_TRUE(states.back().pressed);
    param.setValue(true);
    EXPECT_TRUE(states.back().on);
    button->mouseLeave();
    EXPECT_FALSE(states.back().mouseOver);
}

// Only the low eight bits of the property count: 300 - 256 gives 44. The alpha applies while the
// button is disabled and goes back to 255 once it is enabled.
TEST_F(MouseOverPixmapButtonTest, ADisabledButtonFadesToTheLowByteOfItsAlpha) {
    struct Case {
        unsigned int property;
        int alpha;
    };
    for (const Case& c : {Case{135, 135}, Case{300, 44}, Case{0, 0}}) {
        UI::setOwnProperty<unsigned int>(*button, "Disabled Alpha Value (0->255)", c.property);
        button->setEnabled(false);
        EXPECT_EQ(button->ownAlpha(), c.alpha) << c.property;
        button->setEnabled(true);
        EXPECT_EQ(button->ownAlpha(), 255);
    }
}

// The child covers 18 by 14 of the button's 30 by 20 pixels. If it kept the mouse to itself,
// presses there would never reach the parameter. The mode toggles on the press, so no release is
// needed.
TEST_F(MouseOverPixmapButtonTest, ThePictureLetsTheMouseThroughToTheButton) {
    setAllImages();
    setMode(UI::Button::MODE_TOGGLEONMOUSEPRESS);
    // The click lands on the picture, which covers the button's top-left.
    press(*button->internalPixmap);
    EXPECT_TRUE(param.getValue());
    EXPECT_EQ(button->internalPixmap->getName(), String("Help Internal Pixmap"));
}

} // namespace
