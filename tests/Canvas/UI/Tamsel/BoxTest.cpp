/*
 * Checks that Tamsel boxes take their brightness from the gamma setting, that the dialog button
 * group does not move its children, and which defaults windows created by type name start with.
 * The gamma tests differ in whether the setting is published before the box is made, and in
 * whether its value changes afterwards.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Tamsel/FamilySetup.h"
#include "Canvas/UI/Tamsel/backgrounds/Box.h"
#include "Canvas/UI/Tamsel/backgrounds/ControlBackground.h"
#include "Canvas/UI/Tamsel/panels/DialogButtonGroup.h"
#include "Canvas/UI/Tamsel/panels/TabView.h"
#include "Canvas/UI/WindowFactory.h"

#include <gtest/gtest.h>

namespace {

class FamilyBoxTest : public FamilyTest::FamilyFixture {
protected:
    // The box is made under the panel and the tests never delete it. The fill colour is set so
    // that a test can see it unchanged.
    UI::Tamsel::Box* makeBox() {
        UI::Box::Appearance look;
        look.fillColor = 0xFF808080u;
        look.borderWidth = 1;
        return new UI::Tamsel::Box(frame(), panel, "Box", look);
    }
};

// Zero counts differently by when it arrives: in force at creation it gives no brightness, but a
// change from 100 back to 0 gives a valid brightness of 0.
TEST_F(FamilyBoxTest, BrightnessFollowsTheGammaSetting) {
    publishGamma(0.0f);
    UI::Tamsel::Box* box = makeBox();
    EXPECT_FALSE(box->brightness().valid);
    gamma.setValue(100.0f);
    ASSERT_TRUE(box->brightness().valid);
    EXPECT_EQ(box->brightness().value, 100.0f);
    gamma.setValue(0.0f);
    EXPECT_EQ(box->brightness().value, 0.0f);
}

// Nothing changes the setting after the box exists, so -40 can only come from reading it at
// creation.
TEST_F(FamilyBoxTest, ASettingInForceWhenTheBoxIsMadeAppliesAtOnce) {
    publishGamma(-40.0f);
    UI::Tamsel::Box* box = makeBox();
    ASSERT_TRUE(box->brightness().valid);
    EXPECT_EQ(box->brightness().value, -40.0f);
}

TEST_F(FamilyBoxTest, WithoutTheSettingTheBoxKeepsItsColours) {
    UI::Tamsel::Box* box = makeBox();
    EXPECT_FALSE(box->brightness().valid);
    EXPECT_EQ(box->fillColor().value, 0xFF808080u);
}

TEST_F(FamilyBoxTest, TheDialogButtonGroupLeavesItsChildrenWhereTheyAre) {
    auto* group = new UI::Tamsel::DialogButtonGroup(frame(), panel, "Buttons");
    EXPECT_EQ(group->rect(), UI::Rect(0, 99, 0, 99));
    EXPECT_EQ(group->layoutOrigin(), UI::Window::OwnLayoutFile);
    UI::Window* ok = make("OK", group, UI::Rect(60, 89, 70, 89));
    // Resizes the group from its initial 100 by 100 to 300 by 40, a change that would show in the
    // child's rectangle if the group arranged or scaled its children.
    group->setGeometry(0, 0, 300, 40);
    EXPECT_EQ(ok->rect(), UI::Rect(60, 89, 70, 89));
}

TEST_F(FamilyBoxTest, LayoutTypesMakeTheirDefaultForms) {
    UI::Tamsel::registerWindowTypes(canvas->windowFactory());
    const auto create = [this](const char* type) {
        return canvas->windowFactory().create(type, frame(), panel, String("Made"));
    };
    // The cast gives null both when nothing was created and when the type is wrong, so the
    // assertion after it covers both and guards the calls that follow.
    auto* box = dynamic_cast<UI::Tamsel::Box*>(create("Tamsel Box"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->fillColor().valid);
    EXPECT_FALSE(box->borderColor().valid);
    EXPECT_EQ(box->borderWidth(), 1u);
    EXPECT_EQ(box->cornerRadius(), 0u);

    auto* background = dynamic_cast<UI::Tamsel::ControlBackground*>(create("Tamsel ControlBackground"));
    ASSERT_NE(background, nullptr);
    EXPECT_FALSE(background->wantsMouseMoves());

    auto* tab = dynamic_cast<UI::Tamsel::TabView*>(create("Tamsel TabView"));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->style(), 0);
}

} // namespace
