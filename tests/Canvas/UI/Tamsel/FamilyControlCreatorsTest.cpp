/*
 * Checks which widgets come out of the creator slots once the family is switched on for a canvas.
 * Standard scroll views and combo boxes are built directly and their inner bars and popup are
 * inspected, which shows that those parts come from the canvas's slots. The canvas's set is a mix:
 * its combo-box slot still makes the basic widget, while the family's own set makes the family's.
 * The basic set is shared beyond a single test, so the fixture saves and restores it.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Tamsel/FamilySetup.h"
#include "Canvas/UI/Tamsel/lists/ComboBox.h"
#include "Canvas/UI/Tamsel/lists/ComboBoxPopup.h"
#include "Canvas/UI/Tamsel/lists/ScrollBar.h"
#include "Canvas/UI/WidgetCreatorSet.h"
#include "Canvas/UI/Widgets/BasicWidgetCreators.h"
#include "Canvas/UI/Widgets/lists/ComboBox.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"

#include <gtest/gtest.h>

namespace {

// A canvas the family was switched on for, over the basic set.
class FamilyControlCreatorsTest : public FamilyTest::FamilyFixture {
protected:
    // The saved copy is taken in the initialiser list, before the body refills the shared set. The
    // canvas then gets the basic set first and the family on top; in the reverse order the
    // assignment would overwrite the slots the family had filled.
    FamilyControlCreatorsTest()
        : saved(UI::basicWidgetCreatorSet()) {
        UI::initBasicWidgetCreatorSet();
        canvas->widgetCreators() = UI::basicWidgetCreatorSet();
        UI::Tamsel::installOnCanvas(*canvas);
    }
    ~FamilyControlCreatorsTest() override { UI::basicWidgetCreatorSet() = saved; }

    const UI::WidgetCreatorSet saved;
};

TEST_F(FamilyControlCreatorsTest, ScrollViewsGetThinFamilyBars) {
    auto* view = new UI::ScrollView(frame(), panel, "V", UI::ScrollView::FreeLayout, UI::ScrollView::Always,
                                    UI::ScrollView::Always);
    view->setGeometry(0, 0, 120, 90);
    struct Expected {
        UI::ScrollBar* bar;
        const char* name;
        bool vertical;
    };
    for (const Expected& e : {Expected{view->horizontalBar(), "V Horizontal ScrollBar", false},
                              Expected{view->verticalBar(), "V Vertical ScrollBar", true}}) {
        auto* bar = dynamic_cast<UI::Tamsel::ScrollBar*>(e.bar);
        ASSERT_NE(bar, nullptr) << e.name;
        EXPECT_EQ(bar->getName(), String(e.name));
        EXPECT_EQ(bar->isVertical(), e.vertical);
        EXPECT_EQ(bar->variant(), UI::Tamsel::ScrollBar::Light);
        // The thickness is measured across the bar: the width of a vertical one, the height of a
        // horizontal one.
        EXPECT_EQ(e.vertical ? bar->width() : bar->height(), 11);
        EXPECT_EQ(bar->minimumThumbLength(), 25);
        EXPECT_EQ(UI::Tamsel::ScrollBar::kThumbColor, 0xFF444846u);
    }
}

TEST_F(FamilyControlCreatorsTest, AStandardComboBoxGetsTheFamilysPopup) {
    // This is the basic combo box class, so a popup of the family's class must have come through
    // the canvas's creators. The popup has no family combo box to refer to, hence the null owner
    // below.
    auto* combo = new UI::ComboBox(frame(), panel, "C", String());
    auto* popup = dynamic_cast<UI::Tamsel::ComboBoxPopup*>(combo->popup());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getName(), String("C Popup"));
    EXPECT_EQ(popup->familyOwner(), nullptr);
    EXPECT_EQ(popup->rowHeight(), combo->height()) << "the base row height";

    // The combo-box slot keeps the basic creator.
    UI::Window* made = canvas->widgetCreators().comboBox(frame(), panel, "Other", String(), nullptr);
    EXPECT_EQ(dynamic_cast<UI::Tamsel::ComboBox*>(made), nullptr);
    EXPECT_NE(dynamic_cast<UI::ComboBox*>(made), nullptr);
}

TEST_F(FamilyControlCreatorsTest, TheFamilysComboBoxSlotMakesANormalComboBox) {
    // Reads the family's own set, not the canvas's, whose combo-box slot still holds the basic
    // creator.
    const UI::WidgetCreatorSet& family = UI::Tamsel::widgetCreatorSet();
    ASSERT_TRUE(family.comboBox);
    auto* combo =
        dynamic_cast<UI::Tamsel::ComboBox*>(family.comboBox(frame(), panel, "Family", String(), nullptr));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->style(), UI::Tamsel::ComboBox::Normal);
    EXPECT_EQ(combo->labelPosition(), UI::Tamsel::ComboBox::Left);
    EXPECT_EQ(combo->parent(), panel);
    ASSERT_TRUE(family.scrollBar);
    auto* bar = dynamic_cast<UI::Tamsel::ScrollBar*>(family.scrollBar(frame(), panel, "Bar", 7));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVertical()) << "any non-zero orientation is vertical";
}

} // namespace
