/*
 * Tests a popover made of a panel background and an optional arrow on one side. The arrow style
 * and offset are set as properties, and the tests then compare the panel's rectangle with the
 * bitmaps drawn over it. When each setting takes effect matters, because a new style alone does
 * not move the panel. The last test checks that mouse events are consumed by the popover and do
 * not reach a window beneath it.
 */
#include "FamilyFixture.h"

#include "Canvas/UI/Tamsel/backgrounds/PopoverBackground.h"
#include "Canvas/UI/Tamsel/pictures/NinePartImage.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using UI::Tamsel::PopoverBackground;
using Kind = FamilyTest::DrawRecorder::Kind;

class PopoverBackgroundTest : public FamilyTest::FamilyFixture {
protected:
    PopoverBackgroundTest() {
        // The pictures are in the archive before the popover is built. Their sizes matter, since
        // the tests recognise the drawn pieces by size.
        images.addNamed("png/Popover_Arrow_Left.png", 17, 27, 0xFF0000FFu);
        images.addNamed("png/Popover_Arrow_Right.png", 17, 27, 0xFF0000FEu);
        images.addNamed("png/Popover_Arrow_Down.png", 24, 20, 0xFF0000FDu);
        images.addNamed("png/Popover_Arrow_DownRight.png", 24, 20, 0xFF0000FCu);
        images.addNamed("png/PopoverBackground_RightFill.png", 5, 1, 0xFF00FF00u);
        popover = new PopoverBackground(frame(), panel, "Pop");
    }
    void setArrow(PopoverBackground::ArrowStyle arrow) {
        UI::setOwnProperty<PopoverBackground::ArrowStyle>(*popover, "Arrow", arrow);
    }
    void setOffset(int offset) { UI::setOwnProperty<int>(*popover, "Arrow Offset", offset); }
    // The bitmaps the popover draws over its panel: their size and place.
    std::vector<std::pair<UI::Size, UI::Point>> overPanel() {
        FamilyTest::DrawRecorder dc;
        drawAlone(*popover, dc);
        std::vector<std::pair<UI::Size, UI::Point>> found;
        // Left and right arrows share one size, as do the two downward ones, so only the recorded
        // position tells them apart.
        for (const FamilyTest::DrawRecorder::Op& op : dc.of(Kind::Bitmap))
            if (op.size == UI::Size{17, 27} || op.size == UI::Size{24, 20} || op.size == UI::Size{5, 1})
                found.emplace_back(op.size, op.point);
        return found;
    }

    PopoverBackground* popover = nullptr;
};

using Drawn = std::vector<std::pair<UI::Size, UI::Point>>;

TEST_F(PopoverBackgroundTest, ANewPopoverIsAHundredSquarePanelWithoutArrow) {
    EXPECT_EQ(popover->width(), 100);
    EXPECT_EQ(popover->height(), 100);
    EXPECT_EQ(popover->arrowStyle(), PopoverBackground::None);
    EXPECT_EQ(popover->mainBackground()->getName(), String("Pop Main Background"));
    EXPECT_EQ(popover->mainBackground()->rect(), UI::Rect(0, 99, 0, 99));
    EXPECT_EQ(overPanel(), Drawn{});
}

// One arrow setting with the panel rectangle it leaves and the pieces expected over it, in drawing
// order.
struct ArrowCase {
    PopoverBackground::ArrowStyle arrow;
    int offset;
    UI::Rect panel;
    Drawn drawn;
};

TEST_F(PopoverBackgroundTest, EachArrowShrinksThePanelOnItsSideAndSitsAtItsOffset) {
    // All cases use a popover of 200 by 100. A left arrow moves the panel's start to 13, though
    // the picture is 17 wide, so the two overlap by 4 pixels. On the right the arrow starts at 200
    // - 17 = 183 and the panel ends at 186, again 4 pixels of overlap. A bottom arrow starts at
    // 100 - 20 = 80 and the panel ends at 87. The bottom right arrow ends flush at 176 + 24 = 200
    // and brings a fill strip at 200 - 5 = 195, one row above it.
    const ArrowCase cases[] = {
        {PopoverBackground::Left, 30, UI::Rect(13, 199, 0, 99), {{{17, 27}, {0, 30}}}},
        {PopoverBackground::Right, 40, UI::Rect(0, 186, 0, 99), {{{17, 27}, {183, 40}}}},
        {PopoverBackground::Bottom, 50, UI::Rect(0, 199, 0, 87), {{{24, 20}, {50, 80}}}},
        {PopoverBackground::BottomRight,
         176,
         UI::Rect(0, 199, 0, 87),
         {{{24, 20}, {176, 80}}, {{5, 1}, {195, 79}}}},
        {PopoverBackground::None, 20, UI::Rect(0, 199, 0, 99), {}},
    };
    for (const ArrowCase& c : cases) {
        setArrow(c.arrow);
        popover->setGeometry(0, 0, 200, 100);
        // The offset is set last and differs in each case, so every pass ends with a layout that
        // uses the new arrow style.
        setOffset(c.offset);
        EXPECT_EQ(popover->mainBackground()->rect(), c.panel) << c.arrow;
        EXPECT_EQ(overPanel(), c.drawn) << c.arrow;
    }
}

TEST_F(PopoverBackgroundTest, TheOffsetRelaysOutAtOnceButTheArrowWaitsForTheNextResize) {
    setArrow(PopoverBackground::Left);
    EXPECT_EQ(popover->mainBackground()->rect(), UI::Rect(0, 99, 0, 99)) << "not yet";
    // Setting the offset lays out the popover again, which also applies the Left style stored
    // earlier.
    setOffset(50);
    EXPECT_EQ(popover->mainBackground()->rect(), UI::Rect(13, 99, 0, 99));
    EXPECT_EQ(overPanel(), (Drawn{{{17, 27}, {0, 50}}}));

    setArrow(PopoverBackground::Bottom);
    // The panel keeps the inset of the left arrow until the resize below, which then applies the
    // bottom one.
    EXPECT_EQ(popover->mainBackground()->rect(), UI::Rect(13, 99, 0, 99));
    popover->setGeometry(0, 0, 120, 100);
    EXPECT_EQ(popover->mainBackground()->rect(), UI::Rect(0, 119, 0, 87));
}

TEST_F(PopoverBackgroundTest, EveryMouseEventStopsAtThePopover) {
    int beneath = 0;
    struct Counting : UI::Window {
        Counting(UI::Frame& f, UI::Window* p, int& count)
            : UI::Window(f, p, "Beneath")
            , hits(count) {}
        // The comma expression counts the hit and still reports the event as handled.
        bool leftButtonDown(UI::Point, std::uint32_t) override { return ++hits, true; }
        bool rightButtonDown(UI::Point, std::uint32_t) override { return ++hits, true; }
        bool mouseWheel(UI::Point, std::int32_t, std::uint32_t) override { return ++hits, true; }
        int& hits;
    };
    auto* below = new Counting(frame(), panel, beneath);
    below->setGeometry(0, 0, 100, 100);
    // `below` is the younger sibling, so the stacking is set explicitly before events are sent.
    popover->bringAbove(nullptr);
    const UI::Point p{50, 50};
    EXPECT_TRUE(popover->leftButtonDown(p, 0));
    EXPECT_TRUE(popover->leftButtonUp(p, 0));
    EXPECT_TRUE(popover->leftDoubleClick(p, 0));
    EXPECT_TRUE(popover->rightButtonDown(p, 0));
    EXPECT_TRUE(popover->rightButtonUp(p, 0));
    EXPECT_TRUE(popover->rightDoubleClick(p, 0));
    EXPECT_TRUE(popover->mouseMove(p, 0));
    EXPECT_TRUE(popover->mouseWheel(p, 120, 0));
    press(*popover);
    release(*popover);
    // The calls above check only the return values; this count shows that nothing got through to
    // the window beneath.
    EXPECT_EQ(beneath, 0);
}

} // namespace
