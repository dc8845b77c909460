/*
 * Checks the Tamsel list box: where its background and scroll view sit, which scroll bars it uses,
 * what it paints itself and how its items take their colours. Each test makes a 120 x 80 list on
 * the fixture's panel. Colours reach the items from the canvas palette, and a later palette edit
 * is followed by an explicit refresh before the items are read again.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Palette.h"
#include "Canvas/UI/Tamsel/backgrounds/IndentedBackground.h"
#include "Canvas/UI/Tamsel/lists/ListBox.h"
#include "Canvas/UI/Tamsel/lists/ScrollBar.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"

#include <gtest/gtest.h>

namespace {

using WidgetTest::DrawRecorder;

using UI::Tamsel::ListBox;

class TamselListBoxTest : public FamilyTest::FamilyFixture {
protected:
    ListBox* makeList() {
        auto* list = new ListBox(frame(), panel, "Files");
        list->setGeometry(0, 0, 120, 80);
        return list;
    }
};

TEST_F(TamselListBoxTest, RowsAreInsetOnTheIndentedBackground) {
    ListBox* list = makeList();
    // The list covers columns 0 to 119 and rows 0 to 79, so the rows are inset by 5 at the left
    // and right, 6 at the top and 2 at the bottom.
    EXPECT_EQ(list->scrollViewRect(), UI::Rect(5, 114, 6, 77));
    EXPECT_EQ(list->scrollView().rect(), UI::Rect(5, 114, 6, 77));
    EXPECT_EQ(list->background()->rect(), UI::Rect(0, 119, 0, 79));
    EXPECT_EQ(list->childAt(0), list->background()) << "the background lies under the rows";
    EXPECT_EQ(list->background()->layoutOrigin(), UI::Window::InternalPart);
    EXPECT_EQ(list->scrollView().layoutOrigin(), UI::Window::InternalPart);
    EXPECT_TRUE(list->getProperty<bool>("Icon On Left").valueOr(false));

    // A resize must move both inner parts with the same insets: 199 - 5 = 194 and 99 - 2 = 97,
    // while the background fills the whole list again.
    list->setGeometry(0, 0, 200, 100);
    EXPECT_EQ(list->background()->rect(), UI::Rect(0, 199, 0, 99));
    EXPECT_EQ(list->scrollView().rect(), UI::Rect(5, 194, 6, 97));
}

TEST_F(TamselListBoxTest, ScrollsWithTwoDarkFamilyBars) {
    ListBox* list = makeList();
    for (auto* bar : {list->scrollView().horizontalBar(), list->scrollView().verticalBar()}) {
        // The scroll view hands out a general bar type; the cast gives null unless the bar is the
        // family's own, and the assertion stops before it is used.
        auto* family = dynamic_cast<UI::Tamsel::ScrollBar*>(bar);
        ASSERT_NE(family, nullptr);
        EXPECT_EQ(family->variant(), UI::Tamsel::ScrollBar::Dark);
        EXPECT_EQ(family->parent(), &list->scrollView());
    }
    EXPECT_EQ(list->scrollView().verticalBar()->getName(), String("Scroll Bar Vertical"));
    EXPECT_TRUE(list->scrollView().verticalBar()->isVertical());
    EXPECT_FALSE(list->scrollView().horizontalBar()->isVertical());
}

TEST_F(TamselListBoxTest, DrawsOnlyItsChildren) {
    ListBox* list = makeList();
    DrawRecorder recorder;
    drawAlone(*list, recorder);
    // Looks for a rectangle of the list's full size, 120 x 80; rectangles of other sizes are
    // accepted.
    for (const DrawRecorder::Op& op : recorder.of(DrawRecorder::Kind::Rect))
        EXPECT_NE(op.rect, UI::Rect(0, 119, 0, 79)) << "no fill or outline of the standard list";
}

TEST_F(TamselListBoxTest, ItemColoursFollowThePalette) {
    // Set before the list and its items are made, so that the items show these values without a
    // refresh.
    canvas->palette()->SetColor("ListBoxItemTextColor", 0xFF111111u);
    canvas->palette()->SetColor("ListBoxItemSelectedFillColor", 0xFF222222u);
    ListBox* list = makeList();
    list->addItem("one");
    list->addItem("two");
    ASSERT_NE(list->getItem(1), nullptr);
    EXPECT_EQ(list->getItem(1)->colors().text.valueOr(0), 0xFF111111u);
    EXPECT_EQ(list->getItem(1)->colors().selectedFill.valueOr(0), 0xFF222222u);
    EXPECT_FALSE(list->getItem(1)->colors().highlightedFill.valid) << "a key the palette lacks stays absent";

    canvas->palette()->SetColor("ListBoxItemSelectedFillColor", 0xFF333333u);
    // The edit above is read back only after this call. Item 0 is checked this time, which with
    // item 1 before shows that the colours are not tied to one row.
    list->colorsRefreshed();
    EXPECT_EQ(list->getItem(0)->colors().selectedFill.valueOr(0), 0xFF333333u);
}

} // namespace
