/*
 * Checks the layout, drawing and mouse handling of a legend, a row of labels that each have a
 * small colour swatch and an on/off switch. The expected positions are worked out by hand from a
 * font of 6 pixels a byte. Tests add items, let the legend lay itself out, and then compare
 * rectangles, recorded drawing operations or the item numbers reported by itemClicked. Swatches
 * and presses depend on the legend being at least as wide as its content.
 */
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Legend.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include "params/BoolParamMemory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using ::testing::ElementsAre;
using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

class LegendTest : public WidgetTest::WidgetFixture {
protected:
    LegendTest() { legend = new UI::Legend(frame(), nullptr, "Legend"); }

    // Labels of 42 and 54 pixels.
    void addTwo() {
        // The font gives 6 pixels a byte: 7 characters make 42 and 9 make 54. The hit positions in
        // the press test are built on these widths.
        legend->addItem(0xFFFF0000u, "Input!!");
        legend->addItem(0x8000FF00u, "Output, 1");
    }

    UI::Legend* legend = nullptr;
};

// The disabled state matters to other tests: the one that reports presses has to enable the legend
// first.
TEST_F(LegendTest, StartsDisabledWithAHandCursorAndNoSavedSize) {
    EXPECT_FALSE(legend->isEnabled());
    EXPECT_EQ(legend->currentCursor().shape(), UI::Cursor::Hand);
    EXPECT_FALSE(legend->getProperty<bool>("SaveWidth").value);
    EXPECT_FALSE(legend->getProperty<bool>("SaveHeight").value);
    EXPECT_TRUE(legend->getProperty<bool>("Place Text on Left").value);
    EXPECT_EQ(legend->getProperty<int>("Text Labels Y Offset").value, 0);
}

TEST_F(LegendTest, WithoutItemsALayoutMakesTheMargin) {
    // Setting the property is what triggers the layout here; there is no call to layoutItems.
    UI::setOwnProperty<int>(*legend, "Text Labels Y Offset", 1);
    EXPECT_EQ(legend->width(), 14);
    // The line is 13 pixels high, which beats the minimum of 12, so the height is 13 + 6 = 19.
    EXPECT_EQ(legend->height(), std::max(kLineHeight, 12) + 6);
}

TEST_F(LegendTest, ContentWidthSumsLabelsSwatchesAndGaps) {
    legend->addItem(0xFFFF0000u, "abcdefghij");     // 60 px
    legend->addItem(0xFF00FF00u, "abcdefghijklmn"); // 84 px
    // 14 + (60 + 23) + (84 + 23) + 12 + 1
    EXPECT_EQ(legend->contentWidth(), 217);
    // The legend takes its content width by itself, without a call to layoutItems.
    EXPECT_EQ(legend->width(), 217);
    EXPECT_EQ(legend->itemLabel(0)->getName(), "Legend Item 0");
    EXPECT_EQ(legend->itemLabel(1)->getName(), "Legend Item 1");
    // The colour of a label when addItem is given none.
    EXPECT_EQ(legend->itemLabel(0)->color(), 0xFFAAAAAAu);
    EXPECT_TRUE(legend->itemLabel(0)->isPreRendered());
    EXPECT_TRUE(legend->itemSwitch(0)->getValue());
    // An index past the last item gives null, so callers have to check it.
    EXPECT_EQ(legend->itemSwitch(2), nullptr);
}

TEST_F(LegendTest, TheSwatchFollowsItsLabelOrLeadsIt) {
    // Two labels of 40 and 60 pixels (the fixed font gives 6 a byte, so
    // pin the widths) make 14 + 63 + 83 + 12 + 1 = 173.
    legend->addItem(0xFFFF0000u, "a", 0xFF112233u);
    legend->addItem(0xFF00FF00u, "b");
    // Automatic sizing goes off first, so that the widths set next are not replaced by those of
    // the texts.
    legend->itemLabel(0)->setAutoSize(false);
    legend->itemLabel(1)->setAutoSize(false);
    legend->itemLabel(0)->setWidth(40);
    legend->itemLabel(1)->setWidth(60);
    legend->layoutItems();
    EXPECT_EQ(legend->contentWidth(), 173);
    EXPECT_EQ(legend->itemLabel(0)->color(), 0xFF112233u);

    // Laid out again at its own size: the row starts at 0.
    legend->layoutItems();
    const int height = legend->height();
    const int swatchTop = (height - 4) / 2;
    const int labelTop = (height - kLineHeight) / 2;
    EXPECT_EQ(legend->itemLabel(0)->rect(), UI::Rect(0, 39, labelTop, labelTop + kLineHeight - 1));
    // Label 0 covers 0 to 39, then come a gap of 8 and a swatch of 15 x 4, so 48 to 62. The 23 in
    // the width sums is this 8 + 15.
    EXPECT_EQ(legend->swatchRect(0), UI::Rect(48, 62, swatchTop, swatchTop + 3));
    // Item 0 takes 40 + 23 = 63 pixels, and 12 more separate the items: 63 + 12 = 75.
    EXPECT_EQ(legend->itemLabel(1)->rect().left, 75);
    EXPECT_EQ(legend->swatchRect(1), UI::Rect(143, 157, swatchTop, swatchTop + 3));

    UI::setOwnProperty<bool>(*legend, "Place Text on Left", false);
    EXPECT_EQ(legend->swatchRect(0), UI::Rect(0, 14, swatchTop, swatchTop + 3));
    // With the swatch leading, the label follows after 15 + 8 = 23. The items themselves do not
    // move: the second still starts at 23 + 40 + 12 = 75.
    EXPECT_EQ(legend->itemLabel(0)->rect().left, 23);
    EXPECT_EQ(legend->swatchRect(1), UI::Rect(75, 89, swatchTop, swatchTop + 3));
    EXPECT_EQ(legend->itemLabel(1)->rect().left, 98);

    UI::setOwnProperty<int>(*legend, "Text Labels Y Offset", -2);
    EXPECT_EQ(legend->itemLabel(0)->rect().top, labelTop - 2);
}

// Expects four rectangles in this order: the background, a black outline and the fill for the item
// that is on, and a white outline for the one that is off. Mode 0 is the outline and mode 1 the
// fill.
TEST_F(LegendTest, SwitchedOnItemsAreFilledInBlackOutlinesOffOnesOutlinedWhite) {
    addTwo();
    legend->layoutItems();
    legend->applyAlpha(200);
    frame().setPaintingEnabled(true);
    frame().paint(true);
    // Counted after a full paint, so that the growth below comes from the switch alone.
    const std::size_t dirty = frame().dirtyRects().size();
    legend->itemSwitch(1)->setValue(false);
    EXPECT_GT(frame().dirtyRects().size(), dirty) << "switching an item repaints";

    DrawRecorder recorder;
    drawAlone(*legend, recorder);
    const UI::Rect on = legend->swatchRect(0);
    const UI::Rect off = legend->swatchRect(1);
    std::vector<DrawRecorder::Op> rects = recorder.of(Kind::Rect);
    // Has to stop the test on a mismatch, as the lines below index the list.
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0].rect, UI::Rect(0, legend->width() - 1, 0, legend->height() - 1));
    EXPECT_EQ(rects[0].alpha, 0) << "the background is transparent";
    // The black outline lies one pixel outside the swatch on each side, so it is 15 + 2 = 17 wide.
    EXPECT_EQ(rects[1].rect, UI::Rect(on.left - 1, on.right + 1, on.top - 1, on.bottom + 1));
    EXPECT_EQ(rects[1].rect.width(), 17u);
    EXPECT_EQ(rects[1].color, 0xFF000000u);
    EXPECT_EQ(rects[1].mode, 0);
    EXPECT_EQ(rects[2].rect, on);
    EXPECT_EQ(rects[2].mode, 1);
    EXPECT_EQ(rects[2].color & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(rects[2].alpha, legend->drawAlpha());
    EXPECT_EQ(rects[3].rect, off);
    EXPECT_EQ(rects[3].rect.width(), 15u);
    EXPECT_EQ(rects[3].color, 0xFFFFFFFFu);
    EXPECT_EQ(rects[3].mode, 0);
}

TEST_F(LegendTest, APressReportsTheItemUpToSixPixelsPastItsEnd) {
    addTwo();
    legend->layoutItems();
    legend->setEnabled(true);
    std::vector<unsigned int> hits;
    legend->itemClicked.connect([&hits](unsigned int i) { hits.push_back(i); },
                                observer.trackableInternals());

    // Item 0 ends at label right + 1 + 23 = 42 + 23 = 65; item 1 at
    // 65 + 12 + 54 + 23 = 154.
    const int y = legend->height() / 2;
    struct Case {
        int x;
        bool handled;
    };
    // Item 0 ends at 65 and is hit up to 65 + 6 = 71. From 72 on a press counts for item 1,
    // although its label starts at 77. Its own end, 154 + 6 = 160, is the last position handled.
    const Case cases[] = {{0, true}, {71, true}, {72, true}, {160, true}, {161, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(legend->leftButtonDown(UI::Point{c.x, y}, 0), c.handled);
    }
    // Four hits for five presses: the one at 161 reports no item.
    EXPECT_THAT(hits, ElementsAre(0u, 0u, 1u, 1u));

    // Through the frame, as a user's press.
    hits.clear();
    mouse(UITest::kLeftDown, at(*legend, UI::Point{30, y}), UITest::kLeftButton);
    EXPECT_THAT(hits, ElementsAre(0u));
}

TEST_F(LegendTest, ANarrowLegendDrawsNoSwatchesAndReportsNoPress) {
    addTwo();
    // The lock is released first, so that the legend can be given a width other than its own.
    legend->setWidthLocked(false);
    // The content needs 14 + 65 + 77 + 12 + 1 = 169 pixels, so the legend is made 168 wide, one
    // too few.
    legend->setGeometry(0, 0, legend->contentWidth() - 1, legend->height());
    std::vector<unsigned int> hits;
    legend->itemClicked.connect([&hits](unsigned int i) { hits.push_back(i); },
                                observer.trackableInternals());

    DrawRecorder recorder;
    drawAlone(*legend, recorder);
    // The one rectangle left is the background.
    EXPECT_EQ(recorder.of(Kind::Rect).size(), 1u);
    // The press is still taken as handled, though no item is reported.
    EXPECT_TRUE(legend->leftButtonDown(UI::Point{5, 5}, 0));
    EXPECT_TRUE(hits.empty());
}

} // namespace
