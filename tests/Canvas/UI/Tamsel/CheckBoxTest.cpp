/*
 * Drives one check box through its bool parameter, its properties and its clicks, and reads back
 * its geometry, colours and recorded pictures. The fixture registers the four pictures and a
 * parent window before a box is made, then hands the same parameter to each box that make()
 * builds. A test changes the parameter and asks the box at once, so the box has to follow it
 * without another call. Picture checks draw only the graphics part into a fresh recorder, while
 * the pulse checks read the label's colour and the stored weight, first with direct calls and then
 * through a real timer.
 */
#include "Canvas/UI/Widgets/ArchiveImages.h"
#include "Canvas/UI/Widgets/RecordingParams.h"
#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/Tamsel/backgrounds/ControlBackground.h"
#include "Canvas/UI/Tamsel/buttons/CheckBox.h"
#include "Canvas/UI/Widgets/common/PulseOverlayTimer.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/MultiText.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Palette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using UI::Tamsel::CheckBox;
using UI::Tamsel::CheckBoxGraphics;
using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

// A delegate of a fixed state.
class FixedState : public CheckBoxGraphics::Delegate {
public:
    // Takes any int, so one test can step through the states without a parameter or a whole check
    // box.
    explicit FixedState(int state)
        : m_state(state) {}
    int checkState() override { return m_state; }

private:
    int m_state;
};

class TamselCheckBoxTest : public WidgetTest::WidgetFixture {
protected:
    // The sizes matter to the expected places. The 11 by 2 bar is expected at (2, 7), which is its
    // centred place in a 16 pixel square: (16 - 11) / 2 = 2 and (16 - 2) / 2 = 7. The 12 pixel
    // popover pictures match the height of a box built white.
    TamselCheckBoxTest() {
        images.addNamed("png/Checkmark_Blue.png", 15, 15, 0xFF2080FFu);
        images.addNamed("png/Checkbox_Popover_On.png", 12, 12, 0xFFFFFFFFu);
        images.addNamed("png/Checkbox_Popover_Off.png", 12, 12, 0xFFDDDDDDu);
        images.addNamed("png/AlteredSelectionState.png", 11, 2, 0xFF2080FFu);
        parent = new UI::Window(frame(), nullptr, "Panel");
        parent->setGeometry(0, 0, 200, 100);
    }

    // Boxes made in one test share the fixture's param and undo list, so a value set for the first
    // is already in force when a second is built.
    CheckBox* make(const char* label, bool inverted = false, bool white = false, bool pulse = false) {
        CheckBox* box = new CheckBox(frame(), parent, "Box", String(label), &param, inverted, white, pulse);
        box->undoPointSignal.connect([this](const String& text) { undo.push_back(text.toStdString()); },
                                     observer.trackableInternals());
        return box;
    }
    // The pictures the graphics draws over its box, by name and place.
    static std::vector<std::pair<std::string, UI::Point>> picturesOf(CheckBoxGraphics& graphics) {
        DrawRecorder dc;
        drawAlone(graphics, dc);
        std::vector<std::pair<std::string, UI::Point>> found;
        // Only image operations count. A visible box background adds none, which is why an
        // unchecked box yields an empty list.
        for (const DrawRecorder::Op& op : dc.of(Kind::Image))
            found.emplace_back(op.text.toStdString(), op.point);
        return found;
    }

    // Built from the home folder of the base fixture, which exists by then. It must also be ready
    // before the constructor body adds pictures to it.
    WidgetTest::ArchiveImages images{home.root()};
    std::vector<std::string> undo;
    WidgetTest::RecordingBoolParam param{false};
    UI::Window* parent = nullptr;
};

using Pictures = std::vector<std::pair<std::string, UI::Point>>;

TEST_F(TamselCheckBoxTest, AnEmptyBoxIsSixteenSquareWithItsPictureInTheCorner) {
    CheckBox* box = make("");
    EXPECT_EQ(box->width(), 16);
    EXPECT_EQ(box->height(), 16);
    // Rect takes left, right, top, bottom with inclusive edges, so this is 15 wide and 16 high,
    // one column narrower than the box.
    EXPECT_EQ(box->graphics->rect(), UI::Rect(0, 14, 0, 15));
    EXPECT_TRUE(box->graphics->boxBackground->isVisible());
    EXPECT_EQ(picturesOf(*box->graphics), Pictures{});
    param.setValue(true);
    EXPECT_EQ(picturesOf(*box->graphics), (Pictures{{"png/Checkmark_Blue.png", UI::Point{0, 1}}}));
}

TEST_F(TamselCheckBoxTest, TheWhiteStyleHidesTheBoxAndShowsBothPopoverPictures) {
    CheckBox* box = make("");
    // Switching the style afterwards changes the pictures and hides the background but does not
    // resize: the height stays 16. Only a box constructed white gets 12, as the last check shows.
    UI::setOwnProperty<bool>(*box, "White Style", true);
    EXPECT_FALSE(box->graphics->boxBackground->isVisible());
    EXPECT_EQ(box->height(), 16) << "keeps the height it was made with";
    EXPECT_EQ(picturesOf(*box->graphics), (Pictures{{"png/Checkbox_Popover_Off.png", UI::Point{0, 0}}}));
    param.setValue(true);
    EXPECT_EQ(picturesOf(*box->graphics), (Pictures{{"png/Checkbox_Popover_On.png", UI::Point{0, 0}}}));

    EXPECT_EQ(make("", false, true)->height(), 12);
}

TEST_F(TamselCheckBoxTest, StatesDrawTheirPictures) {
    struct Case {
        int state;
        Pictures expected;
    };
    const Case cases[] = {
        {CheckBoxGraphics::Delegate::On, {{"png/Checkmark_Blue.png", UI::Point{0, 1}}}},
        {CheckBoxGraphics::Delegate::Mixed, {{"png/AlteredSelectionState.png", UI::Point{2, 7}}}},
        {CheckBoxGraphics::Delegate::Off, {}},
    };
    for (const Case& c : cases) {
        // The graphics refers to this delegate, so the delegate is declared first and is destroyed
        // last. With a null parent, the graphics can live on the stack.
        FixedState state(c.state);
        CheckBoxGraphics graphics(frame(), nullptr, "Graphics", state);
        EXPECT_EQ(picturesOf(graphics), c.expected) << c.state;
    }
}

// The parameter starts false, so the inverted box begins checked. Only the displayed state is
// flipped; the parameter keeps its plain value.
TEST_F(TamselCheckBoxTest, InvertedShowsTheMarkWhileTheValueIsFalse) {
    CheckBox* box = make("", true);
    EXPECT_EQ(box->checkState(), CheckBoxGraphics::Delegate::On);
    param.setValue(true);
    EXPECT_EQ(box->checkState(), CheckBoxGraphics::Delegate::Off);
}

TEST_F(TamselCheckBoxTest, TheLabelIsASiblingRightOfTheBoxCentredOnIt) {
    CheckBox* box = make("Loop");
    box->move(10, 20);
    UI::MultiText* label = box->label();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->parent(), parent);
    EXPECT_GT(label->rect().left, box->rect().left + 15);
    // Both rects are in the parent's coordinates, hence the box's top of 20. The + 1 gives an odd
    // spare pixel to the space above: a label 13 high would start at 20 + (16 - 13 + 1) / 2 = 22.
    EXPECT_EQ(label->rect().top, 20 + (16 - label->height() + 1) / 2);
}

TEST_F(TamselCheckBoxTest, DisablingFadesTheBoxItsPartsAndItsLabel) {
    CheckBox* box = make("Loop");
    // Disabling comes first so that the second pass proves the full alpha returns. The label is a
    // sibling, so the box must pass the fade on to it; the label itself stays enabled and only
    // looks disabled.
    for (bool enabled : {false, true}) {
        box->setEnabled(enabled);
        const int alpha = enabled ? 255 : 119;
        EXPECT_EQ(box->propertyAlpha(), alpha);
        EXPECT_EQ(box->graphics->propertyAlpha(), alpha);
        EXPECT_EQ(box->graphics->boxBackground->propertyAlpha(), alpha);
        EXPECT_EQ(box->label()->propertyAlpha(), alpha);
        EXPECT_TRUE(box->label()->isEnabled());
    }
}

TEST_F(TamselCheckBoxTest, AClickTogglesAndAnnouncesWithAPrefix) {
    CheckBox* box = make("");
    int toggles = 0;
    box->toggled.connect([&toggles] { ++toggles; }, observer.trackableInternals());
    click(*box);
    EXPECT_TRUE(param.getValue());
    EXPECT_TRUE(undo.empty()) << "no prefix, no description";
    // Set between the clicks: the first click turns the value on and reports no undo text, the
    // second turns it off and reports "Loop: Off". Both count as toggles.
    UI::setOwnProperty<String>(*box, "UndoPrefix", String("Loop"));
    click(*box);
    EXPECT_FALSE(param.getValue());
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(undo, (std::vector<std::string>{"Loop: Off"}));
}

TEST_F(TamselCheckBoxTest, APulsingLabelBlendsTowardsTealByThePulse) {
    canvas->palette()->SetColor("LabelTextColor", 0xFF000000u);
    canvas->palette()->SetColor("TealColor", 0xFF00FEFEu);
    CheckBox* box = make("Loop", false, false, true);
    EXPECT_EQ(box->label()->color(), 0xFF000000u) << "unchecked";
    param.setValue(true);
    EXPECT_EQ(box->label()->color(), 0xFF00FEFEu) << "pure teal before the first tick";
    struct Case {
        int pulse;
        int weight;
    };
    // The weights fit 2 * (pulse - 127) held to 0 to 255: 127 gives 0, 128 gives 2, 254 gives 254,
    // and 255 would give 256 but stops at 255.
    for (const Case& c :
         {Case{0, 0}, Case{126, 0}, Case{127, 0}, Case{128, 2}, Case{254, 254}, Case{255, 255}}) {
        box->pulseChanged(1, std::uint8_t(c.pulse));
        // 99 is not an expected weight in the table, so a weight that was never set fails the
        // check.
        EXPECT_EQ(box->pulseWeight.valueOr(99), c.weight) << c.pulse;
    }
    // Pulse 128 means weight 2, and 2/255 of 0xFE is about 1.99, which shows as 02 in green and
    // blue.
    box->pulseChanged(1, 128);
    EXPECT_EQ(box->label()->color(), 0xFF000202u);
}

TEST_F(TamselCheckBoxTest, ACheckedPulsingBoxFollowsTheTimersTicks) {
    canvas->palette()->SetColor("LabelTextColor", 0xFF000000u);
    canvas->palette()->SetColor("TealColor", 0xFF00FEFEu);
    auto* timer = new UI::PulseOverlayTimer(frame(), nullptr, "Pulse");
    CheckBox* box = make("Loop", false, false, true);
    box->setPulseTimer(timer);
    EXPECT_FALSE(timer->hasClient(box));
    // Checking the box is what joins it to the timer, and unchecking takes it off again. Joining
    // notifies the box at once, so the label is already black here, not the pure teal of a checked
    // box that has had no notification.
    param.setValue(true);
    ASSERT_TRUE(timer->hasClient(box));
    EXPECT_EQ(timer->phase(), 3) << "a check box starts dimmed";
    EXPECT_EQ(box->pulseWeight.valueOr(99), 0) << "the timer's own notification at the phase start";
    EXPECT_EQ(box->label()->color(), 0xFF000000u);
    param.setValue(false);
    EXPECT_FALSE(timer->hasClient(box));
    // The timer has no parent, so the test deletes it, and only after the unchecked box has left
    // its client list.
    delete timer;
}

} // namespace
