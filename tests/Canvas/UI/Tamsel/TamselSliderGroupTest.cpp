/*
 * Checks the slider group, the window that holds a slider and adds caption, unit and range-end
 * labels, a context menu and a parameter binding. Tests make a group over a float parameter,
 * change a property or the parameter, and read the effect back from the inner slider, the labels
 * or the parameter. Some of these windows are children of the group, while the captions, the
 * readout and the slider's units label sit in the group's parent, so expected coordinates use one
 * origin or the other. The last test builds the group and an edit box through the family's creator
 * set.
 */
#include "SliderFixture.h"

#include "Canvas/UI/Widgets/ContextMenuSupport.h"

#include "Canvas/UI/Tamsel/FamilySetup.h"
#include "Canvas/UI/Tamsel/backgrounds/ControlBackground.h"
#include "Canvas/UI/Tamsel/sliders/SliderGroup.h"
#include "Canvas/UI/Tamsel/sliders/SliderReadoutText.h"
#include "Canvas/UI/Tamsel/text/EditBox.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/popups/Menu.h"

#include "kvbase/util/Clipboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using UI::Tamsel::SliderGroup;

// A float parameter whose minimum stands for minus infinity.
class MinusInfinityParam : public Controller::FloatParamMemory {
public:
    using FloatParamMemory::FloatParamMemory;
    // This flag is the one difference from FloatParamMemory, so a group bound to this type can be
    // compared directly with one bound to an ordinary parameter.
    bool getFlag() const override { return true; }
};

class TamselSliderGroupTest : public FamilyTest::SliderFixture {
protected:
    // Without a bound parameter the group uses the fixture's param, so tests can change param and
    // watch the group. Orientation 0 is horizontal, 1 vertical.
    SliderGroup* makeGroup(int orientation = 0, Controller::FloatParam* bound = nullptr) {
        auto* group =
            new SliderGroup(frame(), panel, "Gain", String(""), orientation, bound ? bound : &param);
        // Label positions expected in panel coordinates build on this origin, for example 60 + 2
        // for the caption's left edge.
        group->move(60, 40);
        return group;
    }
    // Reads the item texts in menu order. The cast is unchecked, so this suits only menus whose
    // item windows are all UI::Text.
    std::vector<std::string> menuTexts(const UI::Menu& menu) const {
        std::vector<std::string> texts;
        for (const UI::Menu::Item& item : menu.items())
            texts.push_back(static_cast<UI::Text&>(*item.window).text().toStdString());
        return texts;
    }

    // Starts at 0 in a range of -60 to 12; the range-end labels and the clamping test depend on
    // these limits.
    Controller::FloatParamMemory param{0.0f, value_range<float>{-60.0f, 12.0f}, String("dB")};
};

TEST_F(TamselSliderGroupTest, StartsAtItsOrientationsSizeWithTheSliderFillingIt) {
    SliderGroup* horizontal = makeGroup(0);
    EXPECT_EQ(horizontal->width(), 100);
    EXPECT_EQ(horizontal->height(), 21);
    ASSERT_NE(horizontal->familySlider(), nullptr);
    // The slider's rectangle is relative to the group, so it starts at 0 and ends at 99 although
    // the group itself was moved to (60, 40).
    EXPECT_EQ(horizontal->familySlider()->rect(),
              UI::Rect(0, 99, 0, horizontal->familySlider()->height() - 1));
    EXPECT_EQ(horizontal->label()->parent(), panel);
    EXPECT_EQ(horizontal->unitLabel()->parent(), panel);
    EXPECT_FALSE(horizontal->editEnabled);

    SliderGroup* vertical = makeGroup(1);
    EXPECT_EQ(vertical->width(), 41);
    EXPECT_EQ(vertical->height(), 100);
}

TEST_F(TamselSliderGroupTest, ALineBreakSplitsTheCaption) {
    SliderGroup* group = makeGroup();
    UI::setOwnProperty<String>(*group, "Label", String("Input\nGain"));
    EXPECT_EQ(group->label()->text(), String("Input"));
    ASSERT_NE(group->secondLabel(), nullptr);
    EXPECT_EQ(group->secondLabel()->text(), String("Gain"));
    // The two lines differ in width, so it is their centres that must agree, not their left edges.
    EXPECT_EQ(group->secondLabel()->rect().left + group->secondLabel()->width() / 2,
              group->label()->rect().left + group->label()->width() / 2);

    // A caption without a line break removes the second label again, so secondLabel() has to be
    // fetched anew and not kept across a caption change.
    UI::setOwnProperty<String>(*group, "Label", String("Gain"));
    EXPECT_EQ(group->secondLabel(), nullptr);
    EXPECT_EQ(group->label()->text(), String("Gain"));
    EXPECT_EQ(group->label()->rect().left, 60 + 2);
    // The group covers columns 60 to 159 of the panel; the unit label starts at 160, just past its
    // right edge.
    EXPECT_EQ(group->unitLabel()->rect().left, 60 + 99 + 1);
}

TEST_F(TamselSliderGroupTest, ValueLabelsShowTheRangeEnds) {
    SliderGroup* group = makeGroup();
    EXPECT_FALSE(group->minLabel()->isVisible());
    EXPECT_FALSE(group->minLabel()->background()->isVisible());
    UI::setOwnProperty<bool>(*group, "Draw Min/Max Value Labels", true);
    EXPECT_EQ(group->minLabel()->text(), String("-60"));
    EXPECT_EQ(group->maxLabel()->text(), String("12"));
    EXPECT_TRUE(group->minLabel()->isVisible());
    // These labels are children of the group: the minimum starts at its first column and the
    // maximum ends at its last.
    EXPECT_EQ(group->minLabel()->rect().left, 0);
    EXPECT_EQ(group->maxLabel()->rect().right, group->width() - 1);
    // The front of the child list is painted first, so the label can't cover the slider.
    EXPECT_EQ(group->childList().front(), group->maxLabel()) << "behind the slider";
    EXPECT_EQ(group->minLabel()->color(), 0x000F0F0Fu);
}

TEST_F(TamselSliderGroupTest, AMinusInfinityMinimumReadsInf) {
    MinusInfinityParam silent{0.0f, value_range<float>{-96.0f, 0.0f}, String("dB")};
    SliderGroup* group = makeGroup(0, &silent);
    // The value stays the real limit, -96; only the readout replaces it with "-Inf" once the
    // parameter reaches it.
    ASSERT_TRUE(group->minimumEndValue().valid);
    EXPECT_EQ(group->minimumEndValue().value, -96.0f);
    silent.setValue(-96.0f);
    EXPECT_EQ(group->familySlider()->readoutText(), String("-Inf"));

    // The ordinary parameter also has a finite minimum, -60, but without the flag no end value is
    // reported.
    SliderGroup* plain = makeGroup();
    EXPECT_FALSE(plain->minimumEndValue().valid);
}

TEST_F(TamselSliderGroupTest, ADisabledGroupGreysItsCaptionAndDeactivatesItsSlider) {
    SliderGroup* group = makeGroup();
    group->setEnabled(false);
    EXPECT_EQ(group->label()->ownAlpha(), 120);
    // The group deactivates its slider and doesn't merely disable it. That matters for the 120
    // below, since a slider that is only disabled keeps alpha 255.
    EXPECT_FALSE(group->familySlider()->isActive());
    EXPECT_EQ(group->familySlider()->ownAlpha(), 120);
    group->setEnabled(true);
    EXPECT_EQ(group->label()->ownAlpha(), 255);
    EXPECT_TRUE(group->familySlider()->isActive());
}

TEST_F(TamselSliderGroupTest, TheMenuOffersCopyAndPasteButNeverEdit) {
    // The menu is installed on the frame before the right press, which has to find it there to
    // fill it.
    UI::Menu* menu = WidgetTest::installContextMenu(frame());
    SliderGroup* group = makeGroup();
    EXPECT_TRUE(group->rightButtonDown(UI::Point{50, 10}, 0));
    // Nothing has been copied yet in this test, so Paste is not offered.
    EXPECT_EQ(menuTexts(*menu), (std::vector<std::string>{"Copy"}));
    menu->close();

    param.setValue(-6.0f);
    group->onContextMenuItem(UI::ControlValueClipboard::CopyItem);
    // Moving the parameter away from the copied -6 makes the paste below provable: without it the
    // final check would pass even if pasting did nothing.
    param.setValue(3.0f);
    // The readout's right press reaches the group's menu too.
    group->familySlider()->readoutRightPressed.emit(centre(*group), 0u);
    EXPECT_EQ(menuTexts(*menu), (std::vector<std::string>{"Copy", "Paste"}));
    group->onContextMenuItem(UI::ControlValueClipboard::PasteItem);
    EXPECT_EQ(param.getValue(), -6.0f);
}

TEST_F(TamselSliderGroupTest, ReadoutDecimalsAndValuesSetAsTyped) {
    SliderGroup* group = makeGroup();
    param.setValue(1.26f);
    EXPECT_EQ(group->familySlider()->readoutText(), String("1.3"));
    // The new precision must reformat the readout at once, with no further parameter change: 1.26
    // goes from "1.3" to "1.260".
    UI::setOwnProperty<unsigned int>(*group, "Readout Decimal Precision", 3u);
    EXPECT_EQ(group->familySlider()->readoutText(), String("1.260"));

    group->setValue(100.0f);
    EXPECT_EQ(param.getValue(), 12.0f) << "clamped like a typed value";
}

TEST_F(TamselSliderGroupTest, UnitsLabelFollowsItsProperties) {
    SliderGroup* group = makeGroup();
    UI::Text* units = group->familySlider()->unitsLabel();
    EXPECT_FALSE(units->isVisible());
    UI::setOwnProperty<String>(*group, "Text Of Units Label", String("Hz"));
    UI::setOwnProperty<bool>(*group, "Show Label For Units", true);
    EXPECT_TRUE(units->isVisible());
    EXPECT_EQ(units->text(), String("Hz"));
    // The group's property only passes the gap to its slider, which uses it when it places the
    // label after the readout.
    UI::setOwnProperty<int>(*group, "Unit Label X Offset", 4);
    EXPECT_EQ(group->familySlider()->unitsLabelXGap, 4);
}

// The readout and the units label sit in the group's parent: a move that
// keeps the group's size must take them along, as a layout's or design
// mode's move does.
TEST_F(TamselSliderGroupTest, TheReadoutAndUnitsLabelFollowEveryMove) {
    for (const int orientation : {0, 1}) {
        SCOPED_TRACE(orientation);
        SliderGroup* group = makeGroup(orientation);
        // The units label starts hidden, so it is shown before its rectangle is recorded.
        UI::setOwnProperty<bool>(*group, "Show Label For Units", true);
        const UI::Window* readout = group->familySlider()->readout();
        const UI::Window* units = group->familySlider()->unitsLabel();
        ASSERT_NE(readout, nullptr);
        ASSERT_EQ(readout->parent(), panel);
        ASSERT_TRUE(units->isVisible());
        const UI::Rect readoutBefore = readout->rect();
        const UI::Rect unitsBefore = units->rect();
        const int width = group->width();
        const int height = group->height();

        // The two distances differ, so a mix-up of the axes would show in the result.
        group->move(group->rect().left + 37, group->rect().top + 23);

        // An unchanged size proves that the labels followed the move itself and not a resize.
        ASSERT_EQ(group->width(), width);
        ASSERT_EQ(group->height(), height);
        EXPECT_EQ(readout->rect(), UI::Rect(readoutBefore.left + 37, readoutBefore.right + 37,
                                            readoutBefore.top + 23, readoutBefore.bottom + 23))
            << readout->rect().toString().toStdString();
        EXPECT_EQ(units->rect(), UI::Rect(unitsBefore.left + 37, unitsBefore.right + 37, unitsBefore.top + 23,
                                          unitsBefore.bottom + 23))
            << units->rect().toString().toStdString();
    }
}

TEST_F(TamselSliderGroupTest, TheFamilysCreatorsMakeItAndTheEditBox) {
    const UI::WidgetCreatorSet& family = UI::Tamsel::widgetCreatorSet();
    // The creators are checked before they are called, since calling an empty one would end the
    // run instead of failing this test.
    ASSERT_TRUE(family.sliderGroup);
    ASSERT_TRUE(family.editBox);
    UI::Window* group = family.sliderGroup(frame(), panel, "Made", String("Caption"), 1, &param);
    // The dynamic_cast proves the real type first, which is what makes the static_casts on the
    // same pointer valid.
    ASSERT_NE(dynamic_cast<SliderGroup*>(group), nullptr);
    EXPECT_EQ(static_cast<SliderGroup*>(group)->labelText(), String("Caption"));
    // Width 41 belongs to the vertical layout, so it shows that orientation 1 got through the
    // creator.
    EXPECT_EQ(group->width(), 41);
    UI::Window* edit = family.editBox(frame(), panel, "Field", String("x"));
    ASSERT_NE(dynamic_cast<UI::Tamsel::EditBox*>(edit), nullptr);
    EXPECT_EQ(static_cast<UI::Tamsel::EditBox*>(edit)->getText(), String("x"));
}

} // namespace
