/*
 * Checks the shared set of widget creators: which slots its initialiser fills, what the creators
 * make, and how far a change to a canvas's set reaches. The fixture fills the process-wide set, a
 * test builds a canvas from it, and then frames or widgets made through that canvas are examined.
 * The order matters, because a canvas works from its own copy of the set: a slot changed in one
 * canvas leaves the shared set as it was.
 */
#include "WidgetFixture.h"

#include "Canvas/UI/FocusIndicator.h"
#include "Canvas/UI/WidgetCreatorSet.h"
#include "Canvas/UI/Widgets/BasicWidgetCreators.h"
#include "Canvas/UI/Widgets/buttons/CheckBox.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/popups/SimpleToolTip.h"
#include "Canvas/UI/Widgets/scrolling/SimpleScrollBar.h"
#include "Canvas/UI/Widgets/scrolling/Splitter.h"
#include "Canvas/UI/Widgets/values/SimpleSliderGroup.h"

#include "params/FloatParamMemory.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fills the process-wide basic set for one test and puts the old one back,
// so that the other tests of the program keep the set they started with.
class BasicWidgetCreatorsTest : public WidgetTest::WidgetFixture {
protected:
    // The copy is taken in the initialiser list, so it holds the set as it was before the body
    // overwrites it.
    BasicWidgetCreatorsTest()
        : saved(UI::basicWidgetCreatorSet()) {
        UI::initBasicWidgetCreatorSet();
    }
    // Assigns through the reference the accessor returns, which puts back the shared set itself. A
    // destructor also runs when an ASSERT has ended the test early.
    ~BasicWidgetCreatorsTest() override { UI::basicWidgetCreatorSet() = saved; }

    // A canvas made after the set was filled, as every canvas of the
    // library is.
    std::unique_ptr<UI::Canvas> freshCanvas() {
        return std::make_unique<UI::Canvas>("Fresh", 1, 0, String(), "UI/Layout", UI::StringCacheSettings{});
    }

    // Held by value; a reference would follow the refill and leave nothing to restore.
    UI::WidgetCreatorSet saved;
};

TEST_F(BasicWidgetCreatorsTest, FillsEverySlotButTheEditBoxAndTheSpare) {
    const UI::WidgetCreatorSet& basic = UI::basicWidgetCreatorSet();
    EXPECT_TRUE(basic.focusIndicator);
    EXPECT_TRUE(basic.toolTip);
    EXPECT_TRUE(basic.pushButton);
    EXPECT_TRUE(basic.checkBox);
    EXPECT_TRUE(basic.sliderGroup);
    EXPECT_TRUE(basic.scrollBar);
    EXPECT_TRUE(basic.splitter);
    EXPECT_TRUE(basic.comboBox);
    EXPECT_TRUE(basic.comboBoxPopup);
    // These two slots stay empty after the initialiser, so code that needs an edit box cannot
    // count on this set for a creator.
    EXPECT_FALSE(basic.editBox);
    EXPECT_FALSE(basic.reserved);
}

TEST_F(BasicWidgetCreatorsTest, AFreshCanvasGivesItsFramesPlainHiddenFocusIndicators) {
    std::unique_ptr<UI::Canvas> fresh = freshCanvas();
    UI::Frame frame(*fresh, UI::Point{}, "Fresh Frame", UI::Rect(0, 99, 0, 99));
    UI::FocusIndicator* indicator = frame.focusIndicator();
    ASSERT_NE(indicator, nullptr);
    // typeid of the dereferenced pointer compares the exact dynamic type, so a derived indicator
    // fails here where a dynamic_cast would accept it. The ASSERT above keeps a null pointer from
    // being dereferenced.
    EXPECT_EQ(typeid(*indicator), typeid(UI::FocusIndicator));
    EXPECT_EQ(indicator->getName(), String("FocusIndicator"));
    EXPECT_EQ(indicator->parent(), nullptr);
    EXPECT_FALSE(indicator->isVisible());
}

// The creators come from the fresh canvas, but the widgets are made in the fixture's own frame: a
// creator works on the frame and parent it is handed.
TEST_F(BasicWidgetCreatorsTest, EachCreatorMakesItsPlainWidgetUnderTheParent) {
    std::unique_ptr<UI::Canvas> fresh = freshCanvas();
    UI::WidgetCreatorSet& creators = fresh->widgetCreators();
    auto* parent = new UI::Window(frame(), nullptr, "Parent");

    UI::Window* button = creators.pushButton(frame(), parent, "OK Button", "OK", "Label");
    ASSERT_NE(dynamic_cast<UI::SimplePushButton*>(button), nullptr);
    EXPECT_EQ(button->parent(), parent);
    EXPECT_EQ(button->getName(), "OK Button");

    UI::Window* box = creators.checkBox(frame(), parent, "Loop", "Loop");
    ASSERT_NE(dynamic_cast<UI::SimpleCheckBox*>(box), nullptr);
    EXPECT_EQ(box->parent(), parent);

    Controller::FloatParamMemory gain(0.5f, value_range<float>{0.0f, 1.0f}, "");
    UI::Window* group = creators.sliderGroup(frame(), parent, "Gain Group", "Gain", 1, &gain);
    ASSERT_NE(dynamic_cast<UI::SimpleSliderGroup*>(group), nullptr);
    EXPECT_EQ(group->parent(), parent);
    // The group was given the address of gain, a local of this test, so it is deleted here while
    // gain still exists instead of being left with its parent.
    delete group;

    // Style 1 whatever the orientation.
    for (unsigned int orientation : {0u, 1u, 7u}) {
        SCOPED_TRACE(orientation);
        // The value 7 shows that the creator hands the orientation on unchanged, without limiting
        // it to 0 and 1.
        auto* bar =
            dynamic_cast<UI::SimpleScrollBar*>(creators.createScrollBar(frame(), parent, "Bar", orientation));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->style(), 1);
        EXPECT_EQ(bar->orientation(), int(orientation));
        EXPECT_EQ(bar->parent(), parent);
    }

    auto* splitter = dynamic_cast<UI::SimpleSplitter*>(creators.splitter(frame(), parent, "Split", 1, true));
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->parent(), parent);

    // The tooltip creator takes just a frame, so the result has no parent window.
    UI::Window* tip = creators.toolTip(frame());
    ASSERT_NE(dynamic_cast<UI::SimpleToolTip*>(tip), nullptr);
    EXPECT_EQ(tip->parent(), nullptr);
}

TEST_F(BasicWidgetCreatorsTest, AReplacedSlotChangesOnlyWhatIsMadeAfterwards) {
    std::unique_ptr<UI::Canvas> fresh = freshCanvas();
    UI::Frame before(*fresh, UI::Point{}, "Before", UI::Rect(0, 99, 0, 99));
    ASSERT_NE(before.focusIndicator(), nullptr);

    // Clearing the slot after the first frame has its indicator separates the two cases: the
    // existing frame keeps its indicator, and the next frame on the same canvas gets none.
    fresh->widgetCreators().focusIndicator = nullptr;
    UI::Frame after(*fresh, UI::Point{}, "After", UI::Rect(0, 99, 0, 99));
    EXPECT_EQ(after.focusIndicator(), nullptr);
    EXPECT_NE(before.focusIndicator(), nullptr);
    EXPECT_TRUE(UI::basicWidgetCreatorSet().focusIndicator) << "the canvas changed its own copy";
}

} // namespace
