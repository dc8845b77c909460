/*
 * Tests UI::Menu inside the widget fixture's frame: its size and placement, how presses and
 * releases choose an item, sub-menus and drawing. Menus from makeMenu append one character per
 * signal to the shared events string, a digit for a chosen item and "c" for closed, so "1c" and
 * "c1" tell the two orders apart. A menu starts hidden, has to get its items before it is opened,
 * and is locked against new ones from then on until clear. Style 1 rows are 22 pixels high, which
 * is where many of the coordinates come from.
 */
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/popups/Menu.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using WidgetTest::DrawRecorder;
using Kind = WidgetTest::DrawRecorder::Kind;

constexpr std::int32_t kRightUp = 4;

class MenuTest : public WidgetTest::WidgetFixture {
protected:
    // Items must not exceed 4, the number of names in the array. Item i appends its digit to
    // events when chosen.
    UI::Menu* makeMenu(int style, int items) {
        auto* menu = new UI::Menu(frame(), nullptr, "Menu", style);
        const char* const names[] = {"Copy", "Paste", "Edit", "More"};
        for (int i = 0; i < items; ++i) {
            const std::string tag(1, char('0' + i));
            // The tag is captured by value, because the string ends with its turn of the loop
            // while the handler runs much later.
            menu->addItem(String(names[i]))
                .connect([this, tag] { events += tag; }, observer.trackableInternals());
        }
        menu->closed.connect([this] { events += "c"; }, observer.trackableInternals());
        return menu;
    }

    std::string events;
};

TEST_F(MenuTest, HeightFollowsItemCountAndStyle) {
    UI::Menu* styled = makeMenu(1, 3);
    // Style 1 takes 22 pixels a row plus one: 3 * 22 + 1 = 67. With no rows just that one pixel is
    // left, as the check after clear shows.
    EXPECT_EQ(styled->height(), 67);
    EXPECT_EQ(styled->width(), 2 * 8 + 5 * kCharWidth) << "the widest text, \"Paste\", plus the margins";
    UI::Menu* plain = makeMenu(0, 3);
    EXPECT_EQ(plain->height(), 61);
    EXPECT_FALSE(styled->isVisible()) << "a new menu is hidden";
    EXPECT_EQ(styled->items()[0].window->getName(), String("Text Item 0"));

    styled->clear();
    EXPECT_EQ(styled->height(), 1);
    styled->addItem("Again");
    EXPECT_EQ(styled->items()[0].window->getName(), String("Text Item 0"))
        << "numbering restarts after clear";
    // Item 1 of style 1: top 22, and its text centred vertically in the row.
    styled->addItem("Two");
    EXPECT_EQ(styled->items()[1].rect, UI::Rect(0, styled->width() - 1, 22, 43));
    EXPECT_EQ(styled->items()[1].window->rect().top, 22 + (22 - kLineHeight) / 2);
}

TEST_F(MenuTest, OpeningReleaseKeepsTheMenuOpenAndAFarReleaseChooses) {
    UI::Menu* menu = makeMenu(1, 3);
    menu->popupAt(UI::Point{20, 10});
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(frame().captureWindow(), menu);
    EXPECT_EQ(menu->rect().left, 20);
    EXPECT_EQ(menu->rect().top, 10);

    // The release of the press that opened it, 4 px away: still open.
    mouse(kRightUp, UI::Point{24, 14});
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(events, "");

    // Released over item 1, well away from the opening point: chosen, then closed.
    mouse(kRightUp, UI::Point{40, 10 + 22 + 5});
    // The menu's top is 10, so the release is at 27 inside it, within item 1's 22 to 43.
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(events, "1c");
    EXPECT_EQ(frame().captureWindow(), nullptr);
}

TEST_F(MenuTest, ButtonPressesOrderTheItemSignalAndClosed) {
    // Opening at 0, 0 makes menu and frame coordinates the same. Row 2 covers 44 to 65, so y = 50
    // hits it; y = 90 lies below the 67-pixel menu, and x = 150 to the right of it.
    struct Case {
        std::int32_t kind;
        UI::Point local;
        std::string expected;
    } const cases[] = {
        {UITest::kLeftDown, {10, 50}, "2c"},  // left press: item first
        {UITest::kRightDown, {10, 50}, "c2"}, // right press: closed first
        {UITest::kLeftDown, {10, 90}, "c"},   // outside: only closes
        {UITest::kRightDown, {150, 10}, "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        events.clear();
        UI::Menu* menu = makeMenu(1, 3);
        menu->popupAt(UI::Point{0, 0});
        EXPECT_TRUE(mouse(c.kind, UI::Point{c.local.x, c.local.y}, UITest::kLeftButton));
        EXPECT_EQ(events, c.expected);
        EXPECT_FALSE(menu->isVisible());
        // Each case opens a menu of its own and deletes it, so no two of them compete for the
        // mouse.
        delete menu;
    }
}

TEST_F(MenuTest, LockedMenuHandsOutTheSpareSignalUntilCleared) {
    UI::Menu* menu = makeMenu(1, 2);
    menu->popup();
    ASSERT_TRUE(menu->isLocked());
    bool fired = false;
    // A locked menu still returns a signal, so a caller can connect without a check, but the item
    // is not added and the signal is not fired. The press at y = 50 aims at where a third row
    // would be.
    menu->addItem("Late").connect([&] { fired = true; }, observer.trackableInternals());
    EXPECT_EQ(menu->itemCount(), 2u);
    mouse(UITest::kLeftDown, UI::Point{10, 50}, UITest::kLeftButton);
    EXPECT_FALSE(fired);

    menu->clear();
    EXPECT_FALSE(menu->isLocked());
    menu->addItem("Now");
    EXPECT_EQ(menu->itemCount(), 1u);
}

TEST_F(MenuTest, PlacementKeepsTheMenuInsideTheFrame) {
    UI::Menu* menu = makeMenu(1, 3); // 67 high in a 200 x 100 frame
    const int w = menu->width();
    menu->popupAt(UI::Point{195, 90});
    EXPECT_EQ(menu->rect().left, 200 - w);
    EXPECT_EQ(menu->rect().top, 100 - 67);
    // The opening point is kept relative to the menu after it was moved: the top went to 33, so 90
    // becomes 57.
    EXPECT_EQ(menu->openingPoint().value, (UI::Point{195 - (200 - w), 90 - 33}));
    menu->close();

    // popup alone lifts the bottom into the frame the first time only.
    menu->clear();
    menu->addItem("One");
    menu->addItem("Two");
    menu->addItem("Three");
    menu->setGeometry(5, 80, menu->width(), menu->height());
    menu->popup();
    EXPECT_EQ(menu->rect().top, 33);

    // An empty menu does not open.
    UI::Menu* empty = new UI::Menu(frame(), nullptr, "Empty", 1);
    empty->popup();
    EXPECT_FALSE(empty->isVisible());
}

TEST_F(MenuTest, SubMenusFollowTheHighlight) {
    UI::Menu* first = makeMenu(1, 1);
    UI::Menu* second = makeMenu(1, 1);
    // Made without makeMenu, so this menu's own signals stay out of events and the string shows
    // the sub-menus alone.
    auto* menu = new UI::Menu(frame(), nullptr, "Main", 1);
    menu->addItem("A", first);
    menu->addItem("B", second);
    EXPECT_FALSE(first->isModal());
    menu->popupAt(UI::Point{0, 0});

    moveTo(UI::Point{5, 5}, 0);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->framePosition().x, menu->width() - 1 + 2);
    // Row 1 covers 22 to 43, so y = 30 moves the highlight from A to B, which closes one sub-menu
    // and opens the other.
    moveTo(UI::Point{5, 30}, 0);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(menu->highlightedItem().value, 1u);

    // A press inside the open sub-menu chooses its item.
    events.clear();
    mouse(UITest::kLeftDown, at(*second, UI::Point{5, 5}), UITest::kLeftButton);
    EXPECT_EQ(events, "0c");
    EXPECT_FALSE(second->isVisible());
}

TEST_F(MenuTest, StyleOneDrawsFrameHighlightAndDottedSeparators) {
    UI::Menu* menu = makeMenu(1, 2);
    menu->popupAt(UI::Point{0, 0});
    menu->setHighlightedItem(1u);
    DrawRecorder recorder;
    drawAlone(*menu, recorder);
    const int w = menu->width() - 1;
    const auto rects = recorder.of(Kind::Rect);
    ASSERT_GE(rects.size(), 3u);
    EXPECT_EQ(rects[0].rect, UI::Rect(0, w, 0, 44));
    EXPECT_EQ(rects[0].color, 0xFF0A963Cu);
    EXPECT_EQ(rects[1].rect, UI::Rect(1, w - 1, 1, 43));
    // The highlight sits inside row 1, which covers 22 to 43: three pixels in from the left, right
    // and top, two from the bottom.
    EXPECT_EQ(rects[2].rect, UI::Rect(3, w - 3, 22 + 3, 43 - 2)) << "the highlight";
    const auto dots = recorder.of(Kind::Pixel);
    ASSERT_FALSE(dots.empty());
    EXPECT_EQ(dots.front().point, (UI::Point{2, 22}));
    // With w = 20 the dots lie at 2, 4, ... 18, which is 9, and (20 - 4) / 2 + 1 gives the same.
    // Two rows have one boundary, hence one line of dots.
    EXPECT_EQ(static_cast<int>(dots.size()), (w - 4) / 2 + 1) << "x = 2, 4, ... below w - 1";
    EXPECT_EQ(menu->items()[1].window->color(), 0xFF960A32u);

    menu->setSeparatorPosition(0u);
    // The recorder keeps adding to its operations, so without this the dots of the first drawing
    // would still be counted.
    recorder.clearOps();
    drawAlone(*menu, recorder);
    EXPECT_TRUE(recorder.of(Kind::Pixel).empty());
    ASSERT_EQ(recorder.of(Kind::Line).size(), 2u);
    EXPECT_EQ(recorder.of(Kind::Line)[0].point, (UI::Point{0, 21}));
}

// The frame holds a plain pointer and the test deletes the menu itself; the menu's end has to
// reset that pointer, or the frame would keep a dangling one.
TEST_F(MenuTest, DeletingTheSharedMenuClearsTheFramesReference) {
    UI::Menu* menu = makeMenu(1, 1);
    frame().setContextMenu(menu);
    delete menu;
    EXPECT_EQ(frame().contextMenu(), nullptr);
}

} // namespace
