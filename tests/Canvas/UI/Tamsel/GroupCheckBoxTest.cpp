/*
 * Checks a check box that stands for a whole group of bool parameters. The tests change the
 * parameters or click the box, then compare the box's state with the values read back from the
 * parameters. The fixture owns the parameters and hands them to a box by reference, so a box and
 * its group share state for as long as the box lives.
 */
#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/Tamsel/FamilySetup.h"
#include "Canvas/UI/Tamsel/buttons/GroupCheckBox.h"

#include "params/BoolParamMemory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using UI::Tamsel::CheckBoxGraphics;
using UI::Tamsel::GroupCheckBox;

class GroupCheckBoxTest : public WidgetTest::WidgetFixture {
protected:
    GroupCheckBox* makeFromLayout() {
        UI::Tamsel::registerWindowTypes(canvas->windowFactory());
        return dynamic_cast<GroupCheckBox*>(
            canvas->windowFactory().create("Tamsel Group CheckBox", frame(), nullptr, "All"));
    }
    // A box at (10, 10) over a group of parameters with the given values.
    GroupCheckBox* makeGroup(std::vector<bool> values) {
        auto* box = new GroupCheckBox(frame(), nullptr, "Outputs");
        box->setGeometry(10, 10, 0, 0);
        for (bool value : values) {
            params.push_back(std::make_unique<Controller::BoolParamMemory>(value));
            box->addParam(*params.back());
        }
        return box;
    }
    std::vector<bool> values() const {
        std::vector<bool> result;
        for (const auto& param : params)
            result.push_back(param->getValue());
        return result;
    }

    // Held by pointer because addParam gets a reference: the vector may move its elements as it
    // grows, but each parameter stays where it is.
    std::vector<std::unique_ptr<Controller::BoolParamMemory>> params;
};

TEST_F(GroupCheckBoxTest, ALayoutMakesAnUncheckedBoxTheSizeOfItsGraphicsThatLayoutsCannotResize) {
    GroupCheckBox* box = makeFromLayout();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->graphics, nullptr);
    EXPECT_EQ(box->graphics->getName(), "All Graphics");
    EXPECT_EQ(box->width(), 15);
    EXPECT_EQ(box->height(), 16);
    EXPECT_EQ(box->width(), box->graphics->width());
    EXPECT_EQ(box->height(), box->graphics->height());
    box->setGeometry(4, 5, 60, 30);
    // Rect is left, right, top, bottom with inclusive edges, so the box moves to (4, 5) but stays
    // 15 by 16: 4 + 15 - 1 = 18 and 5 + 16 - 1 = 20.
    EXPECT_EQ(box->rect(), UI::Rect(4, 18, 5, 20));
    EXPECT_EQ(box->checkState(), CheckBoxGraphics::Delegate::Off);
    click(*box);
    EXPECT_EQ(box->checkState(), CheckBoxGraphics::Delegate::Off) << "an empty group stays unchecked";
}

TEST_F(GroupCheckBoxTest, TheStateSummarisesTheGroup) {
    using State = CheckBoxGraphics::Delegate::State;
    struct Case {
        std::vector<bool> values;
        int state;
    } const cases[] = {
        {{true}, State::On},          {{false}, State::Off},         {{true, true, true}, State::On},
        {{false, false}, State::Off}, {{true, false}, State::Mixed}, {{false, false, true}, State::Mixed},
    };
    for (const Case& c : cases) {
        // The box of the previous pass was deleted before this, so it no longer refers to the
        // parameters destroyed here.
        params.clear();
        GroupCheckBox* box = makeGroup(c.values);
        EXPECT_EQ(box->checkState(), c.state) << c.values.size();
        delete box;
    }
}

TEST_F(GroupCheckBoxTest, AClickSwitchesAllOnUnlessAllWereOn) {
    // From a mixed group, clicks give all on, then all off, then all on again.
    GroupCheckBox* box = makeGroup({true, false});
    click(*box);
    EXPECT_EQ(values(), (std::vector<bool>{true, true}));
    EXPECT_EQ(box->checkState(), CheckBoxGraphics::Delegate::On);
    click(*box);
    EXPECT_EQ(values(), (std::vector<bool>{false, false}));
    click(*box);
    EXPECT_EQ(values(), (std::vector<bool>{true, true}));
}

TEST_F(GroupCheckBoxTest, AParameterChangeRepaintsAndADeadBoxNoLongerListens) {
    GroupCheckBox* box = makeGroup({false, false});
    // Painting first keeps the dirty area left by making the box out of the check after setValue.
    frame().paint(false);
    params[0]->setValue(true);
    EXPECT_FALSE(frame().dirtyRects().empty());
    EXPECT_EQ(box->checkState(), CheckBoxGraphics::Delegate::Mixed);
    delete box;
    params[1]->setValue(true); // must not reach the dead box
    EXPECT_TRUE(params[1]->getValue());
}

} // namespace
