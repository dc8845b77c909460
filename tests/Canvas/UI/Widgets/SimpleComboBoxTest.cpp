/*
 * Builds a SimpleComboBox both with its own list and with one installed by hand, then chooses
 * items by mouse, by call and through a bound parameter. Mouse choices cross two host windows, the
 * frame's and the popup's, so the tests give each a screen origin by which a point over the combo
 * box can be matched to a row of the list.
 */
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/BasicWidgetCreators.h"
#include "Canvas/UI/Widgets/lists/SimpleComboBox.h"
#include "Canvas/UI/Widgets/lists/SimpleComboBoxPopup.h"

#include "params/EnumParamMemory.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using UITest::FakeHostWindow;

// The way a panel builds a drop-down by hand: the combo box without a list,
// then the list in the combo box's own popup host.
class SimpleComboBoxTest : public WidgetTest::WidgetFixture {
protected:
    // The creator set is global: it is saved in the initializer, before the body overwrites it,
    // and put back by the destructor for the tests that follow.
    SimpleComboBoxTest()
        : saved(UI::basicWidgetCreatorSet()) {
        UI::initBasicWidgetCreatorSet();
        canvas->widgetCreators() = UI::basicWidgetCreatorSet();
        platform->clientOrigins[host->nativeWindow()] = UI::Point{100, 200};
    }
    ~SimpleComboBoxTest() override { UI::basicWidgetCreatorSet() = saved; }

    // The last constructor argument, 1, keeps the combo box from making a list. The popup is then
    // built in the host window that the combo box supplies, and gets a reference to the combo box
    // it serves.
    UI::SimpleComboBox* makeByHand() {
        auto* combo = new UI::SimpleComboBox(frame(), nullptr, "Column", "", 1);
        combo->setGeometry(30, 10, 100, 20);
        EXPECT_EQ(combo->popup(), nullptr) << "no list of its own with the flag";
        combo->setPopup(new UI::SimpleComboBoxPopup(*combo->popupHostWindow(), *combo));
        return combo;
    }

    UI::WidgetCreatorSet saved;
};

TEST_F(SimpleComboBoxTest, WithoutTheFlagItMakesItsOwnListAndTakesItsLabel) {
    auto* combo = new UI::SimpleComboBox(frame(), nullptr, "Mode", "Mode:");
    EXPECT_NE(combo->popup(), nullptr);
    EXPECT_EQ(combo->labelText(), "Mode:");
    EXPECT_EQ(combo->itemCount(), 0u);
}

TEST_F(SimpleComboBoxTest, AHandInstalledListOpensAndChoosesTheRowReleasedOn) {
    UI::SimpleComboBox* combo = makeByHand();
    ASSERT_NE(dynamic_cast<UI::SimpleComboBoxPopup*>(combo->popup()), nullptr);
    combo->setItems({"Off", "Low", "High"});
    std::vector<unsigned int> chosen;
    combo->chosenIndex.connect([&chosen](unsigned int index) { chosen.push_back(index); },
                               observer.trackableInternals());
    // Pressed and not released: the list opens under a held button, and the release over a row
    // both chooses it and closes the list.
    press(*combo);
    ASSERT_TRUE(combo->isPopupOpen());
    auto& popupHost = *static_cast<FakeHostWindow*>(combo->popupHostWindow());
    // The list lies below the combo box on the screen: 100 + 30 across, and 200 + 10 + 21 down.
    platform->clientOrigins[popupHost.nativeWindow()] = UI::Point{130, 231};
    // Row 2 of the list: combo y 21 + 2 rows.
    const UI::Point overRowTwo = at(*combo, UI::Point{10, 21 + 2 * 25});
    moveTo(overRowTwo);
    releaseAt(overRowTwo);
    // 9 is no valid row, so a missing selection fails the comparison.
    EXPECT_EQ(combo->selectedIndex().valueOr(9), 2u);
    EXPECT_EQ(chosen, (std::vector<unsigned int>{2u}));
    EXPECT_FALSE(combo->isPopupOpen());
}

TEST_F(SimpleComboBoxTest, ABoundParameterFollowsChoicesMadeThroughTheList) {
    UI::SimpleComboBox* combo = makeByHand();
    Controller::EnumParamMemory level(0u, std::vector<String>{"Off", "Low", "High"});
    // Binding fills the list from the parameter's names, so no setItems() is needed. From here
    // changes run both ways: a choice sets the parameter, and a new parameter value moves the
    // selection.
    combo->setParam(&level);
    EXPECT_EQ(combo->itemCount(), 3u);
    combo->chooseItem(1);
    EXPECT_EQ(level.getValue(), 1u);
    level.setValue(2u);
    EXPECT_EQ(combo->selectedIndex().valueOr(9), 2u);
}

} // namespace
