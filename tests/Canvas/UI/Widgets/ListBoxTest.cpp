/*
 * Tests UI::ListBox inside a widget fixture's frame. The fixture builds one list and connects two
 * of its signals to handlers that append words to the shared events vector, so a test can assert
 * both which signals came and in what order. Tests fill the list, act on it through clicks, keys
 * or direct calls, then read the outcome back from the list, its scroll view, its rows or a
 * DrawRecorder. Many expected numbers follow from the 200 x 90 geometry and the 18-pixel row: a
 * page is five rows, and unscrolled row n starts at 18 * n.
 */
#include "RecordingParams.h"
#include "WidgetFixture.h"

#include "Canvas/UI/WidgetCreatorSet.h"
#include "Canvas/UI/Widgets/BasicWidgetCreators.h"
#include "Canvas/UI/Widgets/buttons/CheckBox.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/lists/ListBox.h"
#include "Canvas/UI/Widgets/scrolling/ScrollBar.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"
#include "Canvas/UI/Widgets/values/ScrubText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using testing::ElementsAre;

// A list of 200 x 90 at the frame's origin: five 18-pixel rows in view.
class ListBoxTest : public WidgetTest::WidgetFixture {
protected:
    // The member initialiser copies the shared creator set before initBasicWidgetCreatorSet runs,
    // so the destructor can put back what was there earlier. The canvas gets its set before the
    // list is built.
    ListBoxTest()
        : saved(UI::basicWidgetCreatorSet()) {
        UI::initBasicWidgetCreatorSet();
        canvas->widgetCreators() = UI::basicWidgetCreatorSet();
        list = new UI::ListBox(frame(), nullptr, "Items ListBox");
        list->setGeometry(0, 0, 200, 90);
        list->currentItemChanged.connect(
            [this](checked_value<unsigned int> index) {
                // The signal carries an optional index; an invalid one means that no row is
                // current and is recorded as its own word.
                events.push_back(index.valid ? "current " + std::to_string(index.value) : "current none");
            },
            observer.trackableInternals());
        list->keyStep.connect([this](int rows) { events.push_back("step " + std::to_string(rows)); },
                              observer.trackableInternals());
    }
    // basicWidgetCreatorSet returns a reference to state that outlives the fixture, so without
    // this assignment the set would carry over into later tests.
    ~ListBoxTest() override { UI::basicWidgetCreatorSet() = saved; }

    // Row i gets the text "Item i". The numbering starts at 0 on each call, so a second call
    // without a clear would repeat texts.
    void fill(int count) {
        for (int i = 0; i < count; ++i)
            list->addItem(String("Item %1").arg(i));
    }
    // A click on the row through the frame, as a user makes it.
    void clickRow(unsigned int index) {
        UI::ListBoxItem* item = list->getItem(index);
        // A failed ASSERT leaves this helper, not the calling test, so the test goes on and its
        // own expectations fail next.
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isVisible()) << "row " << index << " is not in view";
        click(*item);
    }
    // Asks row by row through isItemSelected rather than through selectedIndices, so tests that
    // check both show that the two views of the selection agree. The result is in ascending order.
    std::vector<unsigned int> selected() const {
        std::vector<unsigned int> rows;
        for (unsigned int i = 0; i < list->itemCount(); ++i) {
            if (list->isItemSelected(i))
                rows.push_back(i);
        }
        return rows;
    }

    UI::WidgetCreatorSet saved;
    UI::ListBox* list = nullptr;
    std::vector<std::string> events;
};

TEST_F(ListBoxTest, BuildsItsScrollViewAndNamesRowsByTheirInsertionCount) {
    auto* fresh = new UI::ListBox(frame(), nullptr, "Fresh");
    EXPECT_EQ(fresh->width(), 200);
    EXPECT_EQ(fresh->height(), 250);
    EXPECT_EQ(fresh->scrollView().getName(), "Scroll View");
    // Rect takes left, right, top, bottom, with the last pixel included: a 200 x 250 list gives 0
    // to 199 and 0 to 249.
    EXPECT_EQ(fresh->scrollView().rect(), UI::Rect(0, 199, 0, 249));
    EXPECT_EQ(fresh->cellHeight(), 18);
    delete fresh;

    list->addItem("a");
    list->addItem("b");
    // The index inserts at the front, so the rows read c, a, b. Names keep the order of adding
    // instead: "c" came third and is "ListBoxItem 2" although it stands in row 0.
    list->addItem("c", 0u);
    EXPECT_THAT(list->itemTexts(), ElementsAre(String("c"), String("a"), String("b")));
    EXPECT_EQ(list->getItem(0)->getName(), "ListBoxItem 2");
    EXPECT_EQ(list->getItem(1)->getName(), "ListBoxItem 0");
    EXPECT_EQ(list->getItem(2)->rect().top, 36) << "rows stack under one another";
    // Three rows make 3 the first index past the end. The getters answer it with null, an empty
    // text and false, so callers need no range check of their own.
    EXPECT_EQ(list->getItem(3), nullptr);
    EXPECT_EQ(list->getItemText(3), "");
    EXPECT_FALSE(list->isItemSelected(3));
    // Throughout these tests 99 stands for "no value"; it must not be an index that the test at
    // hand could expect. The search is case sensitive, so "B" finds nothing.
    EXPECT_EQ(list->findItem("b").valueOr(99), 2u);
    EXPECT_FALSE(list->findItem("B").valid);
}

TEST_F(ListBoxTest, AThousandRowsShowAndDrawOnlyThoseInView) {
    fill(1000);
    int shown = 0;
    for (unsigned int i = 0; i < 1000; ++i)
        shown += list->getItem(i)->isVisible() ? 1 : 0;
    // 90 / 18 = 5 rows fit; the other 995 exist as items but are hidden.
    EXPECT_EQ(shown, 5);

    WidgetTest::DrawRecorder recorder;
    drawAlone(*list, recorder);
    std::vector<String> texts;
    for (const auto& op : recorder.of(WidgetTest::DrawRecorder::Kind::Text))
        texts.push_back(op.text);
    EXPECT_THAT(texts, ElementsAre(String("Item 0"), String("Item 1"), String("Item 2"), String("Item 3"),
                                   String("Item 4")));

    // Row 500 covers content pixels 9000 to 9017. Putting its last pixel on the view's last one,
    // 89, takes a scroll of 9000 + 18 - 90 = 8928, which leaves rows 496 to 500 in view.
    list->selectItem(500, true);
    EXPECT_TRUE(list->getItem(500)->isVisible());
    EXPECT_FALSE(list->getItem(0)->isVisible());
    EXPECT_EQ(list->getItem(500)->rect().bottom, 89) << "scrolled the least that shows it";
}

TEST_F(ListBoxTest, ABatchOfRowsEndsAsTheSameRowsAddedOneByOne) {
    auto* oneByOne = new UI::ListBox(frame(), nullptr, "One By One ListBox");
    oneByOne->setGeometry(0, 0, 200, 90);
    std::vector<String> texts;
    for (int i = 0; i < 1000; ++i)
        texts.push_back(String("Row %1").arg(i));
    // Both lists start with two rows and row 1 current, so the batch is appended to a list that
    // already has rows, a selection and a name count above zero.
    for (UI::ListBox* box : {list, oneByOne}) {
        box->addItem("first");
        box->addItem("second");
        box->selectItem(1, true);
    }
    list->addItems(texts);
    for (const String& text : texts)
        oneByOne->addItem(text);

    // Compares the two lists in texts, current row, scroll state and each row's name, rectangle
    // and visibility. An ASSERT in here ends the lambda only, so a later stage is still compared
    // after an earlier one failed.
    const auto sameLayout = [&](const char* when) {
        ASSERT_EQ(list->itemTexts(), oneByOne->itemTexts()) << when;
        EXPECT_EQ(list->currentItem().valueOr(99), oneByOne->currentItem().valueOr(99)) << when;
        EXPECT_EQ(list->scrollView().contentSize(), oneByOne->scrollView().contentSize()) << when;
        EXPECT_EQ(list->scrollView().scrollPosition(), oneByOne->scrollView().scrollPosition()) << when;
        ASSERT_NE(list->scrollView().verticalBar(), nullptr);
        EXPECT_EQ(list->scrollView().verticalBar()->isVisible(),
                  oneByOne->scrollView().verticalBar()->isVisible())
            << when;
        for (unsigned int i = 0; i < list->itemCount(); ++i) {
            // Equal names show that a batch advances the insertion count once per row, just as
            // single adds do.
            ASSERT_EQ(list->getItem(i)->getName(), oneByOne->getItem(i)->getName()) << when << ", row " << i;
            ASSERT_EQ(list->getItem(i)->rect(), oneByOne->getItem(i)->rect()) << when << ", row " << i;
            ASSERT_EQ(list->getItem(i)->isVisible(), oneByOne->getItem(i)->isVisible())
                << when << ", row " << i;
        }
    };
    sameLayout("after adding");
    EXPECT_TRUE(list->scrollView().verticalBar()->isVisible()) << "1002 rows do not fit in 90 pixels";
    // Compared again after scrolling, because a batch could look right at the top and still have
    // left wrong positions further down.
    list->selectItem(700, true);
    oneByOne->selectItem(700, true);
    sameLayout("scrolled to row 700");
    list->clear();
    oneByOne->clear();
    sameLayout("cleared");
    // The batch must not leave the layout suspended, or later rows would stay without a position
    // until someone resumed it.
    EXPECT_FALSE(list->scrollView().layoutSuspended());
    EXPECT_EQ(list->scrollView().contentSize().height, 0);
    delete oneByOne;
}

TEST_F(ListBoxTest, ABatchLeavesALayoutItsOwnerSuspendedToTheOwner) {
    // The size is taken from the list itself instead of being assumed zero, since the check below
    // is that adding rows does not change it.
    const UI::Size empty = list->scrollView().contentSize();
    list->scrollView().setLayoutSuspended(true);
    list->addItems({String("a"), String("b"), String("c")});
    EXPECT_TRUE(list->scrollView().layoutSuspended());
    EXPECT_EQ(list->scrollView().contentSize(), empty) << "not laid out yet";

    // Lifting the suspension is followed by an explicit relayout before anything is measured.
    // Three rows then give 3 * 18 = 54 pixels of content, with row 2 at 36.
    list->scrollView().setLayoutSuspended(false);
    list->scrollView().relayout();
    EXPECT_EQ(list->getItem(2)->rect().top, 36);
    EXPECT_EQ(list->scrollView().contentSize().height, 54);
}

// Without multiSelect a click replaces the selection and moves the current row and anchor
// together. The focus goes to the list, not to the clicked row, which is why keys reach the list
// afterwards.
TEST_F(ListBoxTest, SingleSelectionClicks) {
    fill(10);
    clickRow(2);
    EXPECT_THAT(events, ElementsAre("current 2"));
    EXPECT_THAT(selected(), ElementsAre(2u));
    EXPECT_EQ(list->anchorItem(), 2u);
    EXPECT_EQ(frame().focusWindow(), list);

    events.clear();
    clickRow(2);
    EXPECT_TRUE(events.empty()) << "the current row pressed again changes nothing";

    clickRow(4);
    EXPECT_THAT(events, ElementsAre("current 4"));
    EXPECT_THAT(selected(), ElementsAre(4u));
    EXPECT_THAT(list->selectedIndices(), ElementsAre(4u));
}

TEST_F(ListBoxTest, MultiSelectShiftExtendsFromTheAnchorAndCtrlToggles) {
    fill(10);
    list->multiSelect = true;
    clickRow(2);
    // The modifier is held on the platform object, not passed with the click, so it applies to
    // each click until it is set back to false.
    platform->shift = true;
    clickRow(4);
    EXPECT_THAT(selected(), ElementsAre(2u, 3u, 4u));
    // Shift builds the range from the anchor anew and drops the former one: with the anchor at 2,
    // a click on 4 gives 2 to 4, then a click on 0 gives 0 to 2, without 3 and 4. The current row
    // follows the click while the anchor stays.
    clickRow(0);
    EXPECT_THAT(selected(), ElementsAre(0u, 1u, 2u));
    EXPECT_EQ(list->currentItem().valueOr(99), 0u);
    EXPECT_EQ(list->anchorItem(), 2u);
    platform->shift = false;

    events.clear();
    platform->control = true;
    // Ctrl takes row 1 out of 0, 1, 2, yet that row still becomes current and the new anchor.
    // Current and selected are thus separate states: a row can be current without being selected.
    clickRow(1);
    EXPECT_THAT(selected(), ElementsAre(0u, 2u)) << "Ctrl unselects a selected row";
    EXPECT_EQ(list->currentItem().valueOr(99), 1u);
    EXPECT_EQ(list->anchorItem(), 1u);
    EXPECT_THAT(events, ElementsAre("current 1"));
    EXPECT_THAT(list->selectedIndices(), ElementsAre(0u, 2u));
}

TEST_F(ListBoxTest, ShiftClickSelectsTheRangeOfRowsOutOfView) {
    // The table's case, with row 5 scrolled into view before its click.
    fill(10);
    list->multiSelect = true;
    clickRow(2);
    // Row 5 is the first one below the five in view, and clickRow asserts that its row is visible,
    // so the list has to scroll first. The same holds for going back to row 0.
    list->scrollToItem(5u);
    platform->shift = true;
    clickRow(5);
    EXPECT_THAT(selected(), ElementsAre(2u, 3u, 4u, 5u));
    list->scrollToItem(0u);
    clickRow(0);
    EXPECT_THAT(selected(), ElementsAre(0u, 1u, 2u));
}

TEST_F(ListBoxTest, NavigationKeys) {
    // An empty start means that no row is current when the key arrives; events lists exactly what
    // the key has to signal, in order.
    struct Case {
        const char* name;
        checked_value<unsigned int> start;
        std::uint32_t key;
        unsigned int expected;
        std::vector<std::string> events;
    };
    // A page is 90 / 18 = 5 rows. Page keys report their full step even when the row is held at
    // the end: from 17, Page Down lands on 19 but says 5. Home and End report the real distance,
    // 19 - 7 = 12. Without a current row the key selects row 0 and still reports its own step. A
    // key that cannot move signals nothing but counts as handled.
    const std::vector<Case> cases = {
        {"Down without a current row", {}, UI::ListBox::kDown, 0, {"current 0", "step 1"}},
        {"Page Up without a current row", {}, UI::ListBox::kPageUp, 0, {"current 0", "step -5"}},
        {"Down", 3u, UI::ListBox::kDown, 4, {"current 4", "step 1"}},
        {"Left", 3u, UI::ListBox::kLeft, 2, {"current 2", "step -1"}},
        {"Down on the last row", 19u, UI::ListBox::kDown, 19, {}},
        {"Up on row 0", 0u, UI::ListBox::kUp, 0, {}},
        {"Page Down", 3u, UI::ListBox::kPageDown, 8, {"current 8", "step 5"}},
        {"Page Down past the end", 17u, UI::ListBox::kPageDown, 19, {"current 19", "step 5"}},
        {"Home", 7u, UI::ListBox::kHome, 0, {"current 0", "step -7"}},
        {"End", 7u, UI::ListBox::kEnd, 19, {"current 19", "step 12"}},
    };
    fill(20);
    for (const Case& c : cases) {
        // Each case starts from fresh rows, so no current row or selection is left from the case
        // before; the cases with an empty start depend on it.
        list->clear();
        fill(20);
        if (c.start.valid)
            list->selectItem(c.start.value, true);
        list->takeFocus();
        // Cleared after the preparation, because selecting the start row signals too and only the
        // key's own signals are to be compared.
        events.clear();
        EXPECT_TRUE(key(c.key)) << c.name;
        EXPECT_EQ(list->currentItem().valueOr(99), c.expected) << c.name;
        EXPECT_THAT(selected(), ElementsAre(c.expected)) << c.name;
        EXPECT_EQ(events, c.events) << c.name;
        EXPECT_TRUE(list->getItem(c.expected)->isVisible()) << c.name;
    }
    EXPECT_FALSE(key('A')) << "other keys are the parent's";
}

// Keys share the anchor with clicks: the click sets it to 3, and two Down steps with Shift held
// stretch the range to 3, 4, 5 without moving it.
TEST_F(ListBoxTest, ShiftKeysExtendTheSelectionInMultiSelect) {
    fill(10);
    list->multiSelect = true;
    clickRow(3);
    platform->shift = true;
    EXPECT_TRUE(key(UI::ListBox::kDown));
    EXPECT_TRUE(key(UI::ListBox::kDown));
    EXPECT_THAT(selected(), ElementsAre(3u, 4u, 5u));
    EXPECT_EQ(list->anchorItem(), 3u);
}

// False means not handled. With no rows there is nothing to select, so the list does not swallow
// the input even while it has the focus.
TEST_F(ListBoxTest, AnEmptyListLeavesClicksAndKeysToItsParent) {
    list->takeFocus();
    EXPECT_FALSE(key(UI::ListBox::kDown));
    EXPECT_FALSE(list->leftButtonDown(UI::Point{10, 10}, 0));
    EXPECT_FALSE(list->clickItem(0));
}

TEST_F(ListBoxTest, ACellHeightBelowOneNeitherDividesByZeroNorMakesEmptyRows) {
    fill(30);
    for (int cell : {0, -3}) {
        setOwnProperty<int>(*list, "Cell Height", cell);
        // The getter gives back the property as it was set, even 0 or -3; the lower limit of one
        // pixel shows in the row heights, both for rows that already exist and for a row added
        // afterwards.
        EXPECT_EQ(list->cellHeight(), cell);
        EXPECT_EQ(list->getItem(0)->height(), 1);
        list->addItem("late");
        EXPECT_EQ(list->getItem(static_cast<unsigned int>(list->itemCount() - 1))->height(), 1);
        list->clear();
        fill(30);
        list->takeFocus();
        // Without a current row the first key selects row 0; the steps then
        // count whole pixels.
        for (std::uint32_t code : {UI::ListBox::kEnd, UI::ListBox::kHome, UI::ListBox::kPageDown,
                                   UI::ListBox::kPageUp, UI::ListBox::kEnd}) {
            EXPECT_TRUE(key(code)) << cell;
        }
        // The closing End starts from a current row, so it reaches the last of 30 rows, index 29.
        // The same key on a list without a current row stops at row 0, as checked next.
        EXPECT_EQ(list->currentItem().valueOr(99), 29u);
        list->clear();
        fill(30);
        list->takeFocus();
        EXPECT_TRUE(key(UI::ListBox::kEnd)) << "End without a current row";
        EXPECT_EQ(list->currentItem().valueOr(99), 0u);
    }
}

TEST_F(ListBoxTest, ScrollOnlyPagesWithoutSelecting) {
    fill(50);
    list->scrollOnly = true;
    list->takeFocus();
    // The page scrolls by five rows of 18, 90 pixels, and puts rows 5 to 9 in view. That is what
    // lets clickRow reach row 6 below; neither the key nor the click selects or signals anything.
    EXPECT_TRUE(key(UI::ListBox::kPageDown));
    EXPECT_EQ(list->scrollView().scrollPosition().y, (90 / 18) * 18);
    EXPECT_FALSE(list->currentItem().valid);
    clickRow(6);
    EXPECT_TRUE(selected().empty());
    EXPECT_TRUE(events.empty());
}

TEST_F(ListBoxTest, InsertingBeforeTheCurrentRowKeepsItAndClearForgetsIt) {
    fill(4);
    list->selectItem(2, false);
    // The current row is followed by item, not by number: an insert at 1 pushes "Item 2" from 2 to
    // 3, and the index moves with it. The insert at 4 lies behind it and changes nothing.
    list->addItem("new", 1u);
    EXPECT_EQ(list->currentItem().valueOr(99), 3u);
    EXPECT_EQ(list->getItemText(3), "Item 2");
    list->addItem("after", 4u);
    EXPECT_EQ(list->currentItem().valueOr(99), 3u);
    list->clear();
    EXPECT_FALSE(list->currentItem().valid);
    EXPECT_EQ(list->itemCount(), 0u);
    // The row windows leave the scroll view as well, so a cleared list keeps no children there.
    EXPECT_EQ(list->scrollView().childCount(), 0u);
}

TEST_F(ListBoxTest, SwatchRowsShowTheirColourInHexadecimal) {
    list->addItem("Fill");
    list->addItem("Line");
    // The colour's top byte is the alpha: 0x80FF8000 reads as FF8000 with alpha 80. A top byte of
    // FF is opaque, and then the text omits the alpha. Passing false as the last argument brings
    // back the plain text although a colour is given.
    list->setItemColor(0, 0x80FF8000u, true);
    list->setItemColor(1, 0xFF00A0FFu, true);
    EXPECT_EQ(list->getItem(0)->displayText(), "Fill: 0xFF8000 (alpha: 0x80)");
    EXPECT_EQ(list->getItem(1)->displayText(), "Line: 0x00A0FF");
    list->setItemColor(1, 0xFF00A0FFu, false);
    EXPECT_EQ(list->getItem(1)->displayText(), "Line");

    WidgetTest::DrawRecorder recorder;
    drawAlone(*list->getItem(0), recorder);
    const auto texts = recorder.of(WidgetTest::DrawRecorder::Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Fill: 0xFF8000 (alpha: 0x80)");
    EXPECT_EQ(texts[0].point.x, 35) << "the text starts after the swatch";
}

TEST_F(ListBoxTest, RowColoursFollowTheSelection) {
    list->addItem("a");
    list->addItem("b");
    list->selectItem(0, false);
    WidgetTest::DrawRecorder chosen;
    drawAlone(*list->getItem(0), chosen);
    const auto fills = chosen.of(WidgetTest::DrawRecorder::Kind::Rect);
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills[0].color, 0xFFFFFFFFu);
    // The fill colour is itself opaque; the translucency is passed to the draw call as a separate
    // alpha.
    EXPECT_EQ(fills[0].alpha, 148);
    EXPECT_EQ(chosen.of(WidgetTest::DrawRecorder::Kind::Text)[0].color, 0xFF262626u);

    WidgetTest::DrawRecorder plain;
    drawAlone(*list->getItem(1), plain);
    EXPECT_TRUE(plain.of(WidgetTest::DrawRecorder::Kind::Rect).empty()) << "no fill colour, no background";
    EXPECT_EQ(plain.of(WidgetTest::DrawRecorder::Kind::Text)[0].color, 0xFFBCBCBCu);
}

TEST_F(ListBoxTest, ModifierWheelReportsTheRowUnderThePointer) {
    fill(3);
    std::vector<std::pair<unsigned int, float>> wheels;
    list->itemWheel.connect([&](unsigned int row, float notches) { wheels.emplace_back(row, notches); },
                            observer.trackableInternals());
    list->setModifierWheelEnabled(true);
    // The delta of 240 arrives as 2 notches, 120 to a notch. Both Ctrl and Shift are needed: with
    // Ctrl alone the list leaves the wheel unhandled, as the last check shows.
    EXPECT_TRUE(frame().handleMouseEvent(UITest::kWheel, centre(*list->getItem(0)), kControl | kShift, 240));
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_EQ(wheels[0].first, 0u);
    EXPECT_FLOAT_EQ(wheels[0].second, 2.0f);
    // Three rows end at pixel 53, so y = 80 hits empty space. The wheel is consumed there but no
    // row is reported, and the count stays at 1.
    EXPECT_TRUE(list->mouseWheel(UI::Point{10, 80}, 120, kControl | kShift)) << "handled where no row lies";
    EXPECT_EQ(wheels.size(), 1u);
    EXPECT_FALSE(list->mouseWheel(UI::Point{10, 5}, 120, kControl));
}

TEST_F(ListBoxTest, DoubleClickReportsTheRow) {
    fill(3);
    std::vector<unsigned int> doubled;
    list->itemDoubleClicked.connect([&](unsigned int row) { doubled.push_back(row); },
                                    observer.trackableInternals());
    const UI::ListBoxItem& row = *list->getItem(1);
    // The point is five pixels inside row 1, which starts at 18, so y is 23.
    EXPECT_TRUE(list->leftDoubleClick(UI::Point{row.rect().left + 5, row.rect().top + 5}, 0));
    EXPECT_THAT(doubled, ElementsAre(1u));
}

TEST_F(ListBoxTest, LongTextsGetATooltipOnlyWhenWiderThanTheView) {
    list->addItem("short");
    list->addItem(String(std::string(40, 'x').c_str()));
    EXPECT_EQ(list->getItem(0)->toolTipText(), "");
    EXPECT_EQ(list->getItem(1)->toolTipText(), String(std::string(40, 'x').c_str()));
}

TEST_F(ListBoxTest, DisabledRowsTakeTheDisabledAlpha) {
    list->setEnabled(false);
    list->addItem("a");
    EXPECT_FALSE(list->getItem(0)->isEnabled());
    EXPECT_EQ(list->getItem(0)->ownAlpha(), 125);
    // A changed property reaches disabled rows that already exist, not just later ones. Enabled
    // rows ignore it and stay at 255.
    setOwnProperty<unsigned int>(*list, "Disabled Item Alpha", 60u);
    EXPECT_EQ(list->getItem(0)->ownAlpha(), 60);

    list->setEnabled(true);
    list->addItem("b");
    EXPECT_EQ(list->getItem(1)->ownAlpha(), 255);
    setOwnProperty<unsigned int>(*list, "Disabled Item Alpha", 30u);
    EXPECT_EQ(list->getItem(1)->ownAlpha(), 255) << "enabled rows keep their alpha";
}

TEST_F(ListBoxTest, AnEmbeddedCheckBoxOutlivesNothingItBindsTo) {
    auto param = std::make_shared<WidgetTest::RecordingBoolParam>(false);
    // A weak pointer watches the parameter without keeping it alive, so expired tells exactly when
    // the last owner has let go.
    std::weak_ptr<WidgetTest::RecordingBoolParam> watch = param;
    list->addItem("Mute");
    UI::ListBoxItem* row = list->getItem(0);
    row->attachCheckBox(param);
    row->attachCheckBox(std::make_shared<WidgetTest::RecordingBoolParam>(true));
    ASSERT_NE(row->checkBox(), nullptr);
    EXPECT_EQ(row->checkBox()->getName(), "Checkbox");
    // The box is 14 x 14, which leaves two pixels above and below it in an 18-pixel row.
    EXPECT_EQ(row->checkBox()->rect(), UI::Rect(4, 17, 2, 15));
    EXPECT_EQ(row->checkBox()->param(), param.get()) << "the second attach is ignored";
    param.reset();
    EXPECT_FALSE(watch.expired()) << "the row keeps its parameter alive";

    // The row lets go of the parameter before its check box goes; the box
    // must see it die rather than call into it.
    list->clear();
    EXPECT_TRUE(watch.expired());
}

TEST_F(ListBoxTest, AnEmbeddedScrubTextSitsAtTheMarginAndOutlivesNothingItBindsTo) {
    auto param =
        std::make_shared<WidgetTest::RecordingFloatParam>(3.0f, value_range<float>{0.0f, 10.0f}, String());
    std::weak_ptr<WidgetTest::RecordingFloatParam> watch = param;
    list->addItem("Delay");
    UI::ListBoxItem* row = list->getItem(0);
    // The first parameter stays bound; the one offered by the second call is not taken over.
    row->attachScrubText(param);
    row->attachScrubText(
        std::make_shared<WidgetTest::RecordingFloatParam>(1.0f, value_range<float>{0.0f, 1.0f}, String()));
    UI::ScrubText* scrub = row->scrubText();
    ASSERT_NE(scrub, nullptr);
    EXPECT_EQ(scrub->getName(), "Scrub Text");
    EXPECT_EQ(scrub->rect(), UI::Rect(4, 28, 2, 15));
    EXPECT_EQ(scrub->param(), param.get()) << "the second attach is ignored";
    EXPECT_EQ(scrub->decimals(), 0);
    EXPECT_TRUE(scrub->dottedUnderline);
    param.reset();
    EXPECT_FALSE(watch.expired()) << "the row keeps its parameter alive";
    list->clear();
    EXPECT_TRUE(watch.expired());
}

TEST_F(ListBoxTest, ACheckBoxWhoseRowsParameterDiesBindsADefaultOne) {
    auto param = std::make_shared<WidgetTest::RecordingBoolParam>(true);
    list->addItem("Solo");
    list->getItem(0)->attachCheckBox(param);
    UI::CheckBox* box = list->getItem(0)->checkBox();
    ASSERT_TRUE(box->isChecked());
    // Taken out of the row so that it outlives it.
    box->reparent(list);
    // The test gives up its share first, so the row is the last owner and clear is what ends the
    // parameter. The box then falls back to a default of its own, unchecked although the old value
    // was true, and still accepts changes.
    param.reset();
    list->clear();
    EXPECT_TRUE(box->ownsDefault());
    EXPECT_FALSE(box->isChecked());
    box->setChecked(true);
    EXPECT_TRUE(box->isChecked());
}

} // namespace
