/*
 * Checks a check box bound to a boolean parameter, from clicks, keys and its label through to the
 * signals, undo texts and drawing that result. Two signals append letters to one string, c for a
 * changed state and u for a toggle by the user, so the tests can tell user actions from changes
 * made in code. The box and its label are siblings in one panel, and clicks on either reach the
 * same parameter. The last test follows the box in and out of a shared pulse timer.
 */
#include "RecordingParams.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/buttons/CheckBox.h"
#include "Canvas/UI/Widgets/common/PulseOverlayTimer.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/MultiText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

class CheckBoxTest : public WidgetTest::WidgetFixture {
protected:
    CheckBoxTest() {
        panel = new UI::Window(frame(), nullptr, "Panel");
        panel->setGeometry(0, 0, 200, 100);
        // The box works on the parameter itself: a click shows up in mute, and mute.setValue
        // changes what the box draws. Tests can therefore drive or inspect the state from either
        // side.
        box = new UI::CheckBox(frame(), panel, "Mute", "", &mute);
        box->setGeometry(10, 10, 100, 10);
        box->userToggled.connect([this] { events += "u"; }, observer.trackableInternals());
        box->checkedChanged.connect([this] { events += "c"; }, observer.trackableInternals());
        box->undoPointSignal.connect([this](const String& text) { undo.push_back(text.toStdString()); },
                                     observer.trackableInternals());
    }

    WidgetTest::RecordingBoolParam mute{false};
    UI::Window* panel = nullptr;
    UI::CheckBox* box = nullptr;
    std::string events;
    std::vector<std::string> undo;
};

TEST_F(CheckBoxTest, ANewCheckBoxAndItsLabelLayout) {
    auto* fresh = new UI::CheckBox(frame(), panel, "Fresh", "");
    EXPECT_FALSE(fresh->isChecked());
    EXPECT_EQ(fresh->width(), 100);
    EXPECT_EQ(fresh->height(), 10);
    // The label is a child of the panel and not of the check box, so its position is in panel
    // coordinates. It starts at 10 + 4 = 14.
    EXPECT_EQ(fresh->label()->rect().left, 14) << "the box's height plus the gap of 4";
    EXPECT_EQ(fresh->label()->parent(), panel);

    UI::setOwnProperty<String>(*fresh, "Label", String("Solo"));
    EXPECT_EQ(fresh->width(), 10 + 4 + 4 * kCharWidth);
    UI::setOwnProperty<String>(*fresh, "Label", String(""));
    // An empty label drops the gap as well as the text, leaving just the square of 10 by 10.
    EXPECT_EQ(fresh->width(), 10);
    EXPECT_EQ(fresh->height(), 10);
}

TEST_F(CheckBoxTest, ClicksToggleAndAnnounce) {
    UI::setOwnProperty<String>(*box, "UndoPrefix", String("Mute"));
    click(*box);
    EXPECT_TRUE(mute.getValue());
    click(*box);
    EXPECT_FALSE(mute.getValue());
    // Each click reports the changed state before the user's toggle. The undo text is the prefix
    // followed by the new state, and an empty prefix records no undo point although the box still
    // toggles.
    EXPECT_EQ(events, "cucu");
    EXPECT_EQ(undo, (std::vector<std::string>{"Mute: On", "Mute: Off"}));

    UI::setOwnProperty<String>(*box, "UndoPrefix", String(""));
    click(*box);
    EXPECT_EQ(undo.size(), 2u);
}

TEST_F(CheckBoxTest, AltClickRestoresTheDefaultOnlyWhenItChangesSomething) {
    // Setting the parameter directly adds no letter, so the later "cu" comes from the Alt click
    // alone. The default is false, so the second Alt click finds nothing to restore and stays
    // silent.
    mute.setValue(true);
    platform->alt = true;
    click(*box);
    EXPECT_FALSE(mute.getValue());
    EXPECT_EQ(events, "cu");
    click(*box);
    EXPECT_EQ(events, "cu");
}

TEST_F(CheckBoxTest, OutsideChangesRepaintWithoutAnnouncing) {
    // Setting the state it already has is not a change, so no c is logged.
    box->setChecked(false);
    EXPECT_EQ(events, "");
    box->setChecked(true);
    EXPECT_EQ(events, "c") << "no userToggled";
    mute.setValue(false);
    EXPECT_EQ(events, "c");
    EXPECT_TRUE(undo.empty());
    DrawRecorder dc;
    drawAlone(*box, dc);
    EXPECT_EQ(dc.ops.size(), 1u) << "unchecked: only the outline";
}

TEST_F(CheckBoxTest, TheLabelTogglesUnlessDisabled) {
    UI::setOwnProperty<String>(*box, "Label", String("Mute"));
    UI::MultiText* label = box->label();
    click(*label);
    EXPECT_TRUE(mute.getValue());
    // The click lands on the label, yet the focus goes to the box, which is what then receives the
    // keys.
    EXPECT_EQ(frame().focusWindow(), box);

    box->setEnabled(false);
    DrawRecorder dc;
    drawAlone(*box, dc);
    ASSERT_EQ(dc.ops.size(), 2u);
    EXPECT_EQ(dc.ops[0].alpha, 68);
    // The second operation is the check mark: the square spans 0..9 and the mark is inset by 2 on
    // each side, giving 2..7.
    EXPECT_EQ(dc.ops[1].rect, UI::Rect(2, 7, 2, 7));
    label->leftButtonDown(UI::Point{1, 1}, 0);
    EXPECT_TRUE(mute.getValue()) << "a disabled check box ignores its label";
}

TEST_F(CheckBoxTest, APlainCheckBoxIgnoresKeys) {
    auto* plain = new UI::SimpleCheckBox(frame(), panel, "Plain", "Plain");
    frame().setFocusWindow(plain);
    key(UI::Button::kKeypadEnter);
    EXPECT_FALSE(plain->isChecked());
    EXPECT_TRUE(plain->focusRect().isEmpty());

    frame().setFocusWindow(box);
    key(UI::Button::kKeypadEnter);
    EXPECT_TRUE(mute.getValue()) << "the standard one toggles on keypad Enter";
}

} // namespace

// The box is a client of the timer only while it is checked, has a checked colour and is visible.
// The test adds these conditions one at a time, then takes visibility and the check away again.
// The colour stays set throughout, so checking the box is enough to join again.
TEST_F(CheckBoxTest, ACheckedColouredVisibleBoxIsAClientOfThePulseTimer) {
    auto* timer = new UI::PulseOverlayTimer(frame(), nullptr, "Pulse");
    box->setPulseTimer(timer);
    EXPECT_FALSE(timer->hasClient(box)) << "not checked";
    box->setChecked(true);
    EXPECT_FALSE(timer->hasClient(box)) << "no checked colour";
    box->setCheckedColor(checked_value<std::uint32_t>(0xFF00FF00u));
    EXPECT_TRUE(timer->hasClient(box));
    EXPECT_EQ(timer->phase(), 3) << "a check box starts the pulse dimmed";

    box->hide();
    EXPECT_FALSE(timer->hasClient(box));
    box->show();
    EXPECT_TRUE(timer->hasClient(box));
    box->setChecked(false);
    EXPECT_FALSE(timer->hasClient(box));
    EXPECT_EQ(timer->phase(), 0) << "the last client stops the pulse";

    box->setChecked(true);
    ASSERT_TRUE(timer->hasClient(box));
    // The box goes first, while it is still a client, so that the timer is alive to be left and
    // can be asked for its phase afterwards.
    delete box;
    box = nullptr;
    EXPECT_EQ(timer->phase(), 0) << "a box leaves the timer when it dies";
    delete timer;
}
