/*
 * Checks two ways in which buttons exclude each other. Radio buttons do it through a shared enum
 * parameter: a click stores the clicked radio's value, and the change of that parameter updates
 * the check marks of the radios bound to it. A ButtonGroup does it by id, for buttons that need no
 * parameter, and reports clicks through its selected signal. The tests send simulated clicks and
 * compare button states, the parameter's log and the collected signals.
 */
#include "ArchiveImages.h"
#include "RecordingParams.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/buttons/ButtonGroup.h"
#include "Canvas/UI/Widgets/buttons/OnOffButton.h"
#include "Canvas/UI/Widgets/buttons/RadioButton.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RadioButtonTest : public WidgetTest::WidgetFixture {
protected:
    // Radio i is bound to value i of the one shared parameter, so the start value 0 leaves the
    // first radio checked. The rows sit at y 10, 30 and 50 and are 16 pixels high, so a click on
    // one radio cannot land on another.
    RadioButtonTest() {
        panel = new UI::Window(frame(), nullptr, "Panel");
        panel->setGeometry(0, 0, 200, 100);
        for (unsigned int i = 0; i < 3; ++i) {
            auto* radio = new UI::RadioButton(frame(), panel, "Choice " + std::to_string(i), &choice, i);
            radio->setGeometry(10, 10 + 20 * int(i), 16, 16);
            radio->undoPointSignal.connect([this](const String& text) { undo.push_back(text.toStdString()); },
                                           observer.trackableInternals());
            // The prefix ends up in front of the chosen value in the undo text: "Mode" and value 1
            // give "Mode: 1".
            UI::setOwnProperty<String>(*radio, "UndoPrefix", String("Mode"));
            radios.push_back(radio);
        }
    }

    // States come in the order of the enum values, so {false, true, false} reads as value 1.
    std::vector<bool> checked() const {
        std::vector<bool> states;
        for (const UI::RadioButton* radio : radios)
            states.push_back(radio->isChecked());
        return states;
    }

    WidgetTest::RecordingEnumParam choice{0u, value_range<unsigned int>{0u, 2u}};
    UI::Window* panel = nullptr;
    std::vector<UI::RadioButton*> radios;
    std::vector<std::string> undo;
};

TEST_F(RadioButtonTest, RadiosOfOneParameterAreExclusiveThroughIt) {
    EXPECT_EQ(checked(), (std::vector<bool>{true, false, false}));
    click(*radios[1]);
    EXPECT_EQ(choice.getValue(), 1u);
    EXPECT_EQ(checked(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(undo, (std::vector<std::string>{"Mode: 1"}));

    choice.setValue(2);
    EXPECT_EQ(checked(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(undo.size(), 1u) << "automation announces nothing";

    // The log still holds the earlier stores of 1 and 2. Once it is cleared, an empty log proves
    // that the click opened no edit bracket and stored nothing.
    choice.log.clear();
    click(*radios[2]);
    EXPECT_EQ(choice.log, "") << "clicking the checked radio does nothing";
    EXPECT_EQ(undo.size(), 1u);
}

TEST_F(RadioButtonTest, AnOldParameterNeverDrivesTheButton) {
    // The new parameter starts at 1, the value this radio stands for, so the radio must show as
    // checked right after binding.
    WidgetTest::RecordingEnumParam other{1u, value_range<unsigned int>{0u, 2u}};
    radios[1]->setParam(&other);
    EXPECT_TRUE(radios[1]->isChecked());
    // Neither 2 nor 0 is this radio's value, so a leftover connection to the old parameter would
    // uncheck it here.
    choice.setValue(2);
    choice.setValue(0);
    EXPECT_TRUE(radios[1]->isChecked()) << "follows only the parameter bound now";
    other.setValue(0);
    EXPECT_FALSE(radios[1]->isChecked());
}

TEST_F(RadioButtonTest, ShiftClickCanBeIgnored) {
    UI::setOwnProperty<bool>(*radios[1], "Ignore Shift Click", true);
    // Shift stays held to the end, so the property alone decides whether the press is taken.
    platform->shift = true;
    EXPECT_FALSE(radios[1]->leftButtonDown(UI::Point{2, 2}, 0));
    UI::setOwnProperty<bool>(*radios[1], "Ignore Shift Click", false);
    click(*radios[1]);
    EXPECT_EQ(choice.getValue(), 1u);
}

TEST_F(RadioButtonTest, LabelSizesTheButtonAndIsDeletedWithIt) {
    auto* labelled = new UI::RadioButton(frame(), panel, "Wide", "Wide");
    labelled->setGeometry(100, 10, 16, 16);
    labelled->autoSizeToLabel();
    UI::Text* label = labelled->label();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(labelled->height(), kLineHeight);
    // A square box of one line height, a gap of 4 and the four characters of "Wide".
    EXPECT_EQ(labelled->width(), kLineHeight + 4 + 4 * kCharWidth);
    EXPECT_EQ(label->rect().left, 100 + kLineHeight + 4);
    EXPECT_FALSE(labelled->isChecked()) << "no parameter of its own";
    delete labelled;
    // The label is looked up under the panel, beside the button, so it would stay behind there if
    // the button did not take it along.
    EXPECT_EQ(panel->childNamed("RadioButton Wide Label Text"), nullptr);
}

TEST_F(RadioButtonTest, BothImagesAreNeededForTheImageLook) {
    WidgetTest::ArchiveImages images(home.root());
    UI::RadioButton* radio = radios[0];
    UI::setOwnProperty<String>(*radio, "On Bits", images.add("RadioOn", 30, 20, 0xFF00FF00u));
    // One picture already sets the size, though it is not drawn until its partner is there.
    EXPECT_EQ(radio->width(), 30);
    EXPECT_EQ(radio->height(), 20);
    WidgetTest::DrawRecorder dc;
    drawAlone(*radio, dc);
    EXPECT_TRUE(dc.of(WidgetTest::DrawRecorder::Kind::Image).empty()) << "the plain box";
    UI::setOwnProperty<String>(*radio, "Off Bits", images.add("RadioOff", 30, 20, 0xFFFF0000u));
    dc.clearOps();
    drawAlone(*radio, dc);
    EXPECT_EQ(dc.of(WidgetTest::DrawRecorder::Kind::Image).size(), 1u);
}

class ButtonGroupTest : public WidgetTest::WidgetFixture {};

TEST_F(ButtonGroupTest, IdsRunOnAndADuplicateIsRefused) {
    UI::ButtonGroup group(&frame(), nullptr, "Group", true);
    std::vector<UI::Button*> buttons;
    for (int i = 0; i < 4; ++i)
        buttons.push_back(new UI::SimplePushButton(frame(), nullptr, "B" + std::to_string(i), "B", ""));
    EXPECT_TRUE(group.addButton(buttons[0]));
    EXPECT_TRUE(group.addButton(buttons[1]));
    // An explicit id moves the running count: 0 and 1 are handed out, 10 is given, and the next
    // automatic id is 11.
    EXPECT_TRUE(group.addButton(buttons[2], 10u));
    EXPECT_TRUE(group.addButton(buttons[3]));
    EXPECT_EQ(group.button(0), buttons[0]);
    EXPECT_EQ(group.button(1), buttons[1]);
    EXPECT_EQ(group.button(11), buttons[3]);
    auto* extra = new UI::SimplePushButton(frame(), nullptr, "Extra", "E", "");
    // The refusal is reported on stderr, so the capture surrounds just this call.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(group.addButton(extra, 10u));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ID 10 is not unique\n");
    EXPECT_EQ(group.button(10), buttons[2]);
    EXPECT_EQ(extra->mode, UI::Button::MODE_DEFAULT) << "a refused button is left alone";
}

TEST_F(ButtonGroupTest, AnExclusiveGroupKeepsOneSelected) {
    UI::ButtonGroup group(&frame(), nullptr, "Group", true);
    std::vector<UI::Button*> buttons;
    for (int i = 0; i < 3; ++i) {
        auto* button = new UI::SimplePushButton(frame(), nullptr, "B" + std::to_string(i), "B", "");
        button->setGeometry(10 + 40 * i, 10, 30, 20);
        group.addButton(button);
        buttons.push_back(button);
    }
    std::vector<unsigned int> selected;
    group.selected.connect([&](unsigned int id) { selected.push_back(id); }, observer.trackableInternals());
    click(*buttons[1]);
    click(*buttons[2]);
    EXPECT_FALSE(buttons[0]->isPressed);
    EXPECT_FALSE(buttons[1]->isPressed);
    EXPECT_TRUE(buttons[2]->isPressed) << "sticky: stays pressed";
    EXPECT_EQ(selected, (std::vector<unsigned int>{1, 2}));

    group.select(0);
    EXPECT_TRUE(buttons[0]->isPressed);
    EXPECT_FALSE(buttons[2]->isPressed);
    EXPECT_EQ(selected.size(), 2u) << "select emits nothing";
    group.select(99);
    EXPECT_FALSE(buttons[0]->isPressed) << "an unknown id releases everything";
}

TEST_F(ButtonGroupTest, OnOffButtonsAndRadiosWithoutParameters) {
    UI::ButtonGroup group(&frame(), nullptr, "Group", true);
    auto* first = new UI::OnOffButton(frame(), nullptr, "First");
    first->setGeometry(0, 0, 20, 20);
    auto* second = new UI::OnOffButton(frame(), nullptr, "Second");
    second->setGeometry(30, 0, 20, 20);
    auto* radio = new UI::RadioButton(frame(), nullptr, "Radio", "R");
    radio->setGeometry(60, 0, 16, 16);
    group.addButton(first);
    group.addButton(second);
    group.addButton(radio);
    click(*first);
    EXPECT_TRUE(first->isOn());
    click(*second);
    EXPECT_FALSE(first->isOn());
    EXPECT_TRUE(second->isOn());
    // The radio has no parameter here, so the group is what links it to the on/off buttons and
    // switches the second one off.
    click(*radio);
    EXPECT_TRUE(radio->isChecked());
    EXPECT_FALSE(second->isOn());

    // Both buttons are off by now because the radio was clicked last, so each on state below comes
    // from select on this group.
    UI::ButtonGroup loose(&frame(), nullptr, "Loose", false);
    loose.addButton(first);
    loose.addButton(second);
    loose.select(0);
    loose.select(1);
    EXPECT_TRUE(first->isOn()) << "a non-exclusive group never switches off";
    EXPECT_TRUE(second->isOn());
}

} // namespace
