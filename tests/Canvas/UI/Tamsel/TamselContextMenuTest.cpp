/*
 * Checks how a Tamsel context menu lays out and paints itself, by drawing it into a recorder and
 * comparing the recorded rectangles, lines and bitmaps with its item rectangles. The fixture gives
 * each menu colour its own palette value, builds a three-item menu, and splits the recorded
 * operations by kind. Drawing order matters, since the tests address the rectangles by index:
 * frame first, then fill, then the highlight bar. Arrow images come from a test archive and are
 * added only in the arrow test.
 */
#include "Canvas/UI/Widgets/ArchiveImages.h"
#include "Canvas/UI/Widgets/WidgetFixture.h"

#include "Canvas/UI/Tamsel/lists/ContextMenu.h"

#include <gtest/gtest.h>

namespace {

using Kind = WidgetTest::DrawRecorder::Kind;
using UI::Tamsel::ContextMenu;

constexpr std::uint32_t kFrame = 0xFF101010u;
constexpr std::uint32_t kSelected = 0xFF203040u;
constexpr std::uint32_t kUnselected = 0xFF506070u;
constexpr std::uint32_t kTextSelected = 0xFFFF8000u;
constexpr std::uint32_t kTextUnselected = 0xFF00FF80u;

class TamselContextMenuTest : public WidgetTest::WidgetFixture {
protected:
    TamselContextMenuTest() {
        // The five colours all differ, so a recorded colour shows which palette key it came from.
        canvas->setPaletteColor("MenuFrameColor", kFrame);
        canvas->setPaletteColor("MenuSelectedColor", kSelected);
        canvas->setPaletteColor("MenuUnselectedColor", kUnselected);
        canvas->setPaletteColor("MenuTextSelectedColor", kTextSelected);
        canvas->setPaletteColor("MenuTextUnselectedColor", kTextUnselected);
    }

    // "Copy", "Paste" and "Edit", the last with a sub-menu.
    ContextMenu* make() {
        auto* menu = new ContextMenu(frame(), nullptr, "Menu");
        auto* sub = new ContextMenu(frame(), nullptr, "Sub");
        menu->addItem("Copy");
        menu->addItem("Paste");
        menu->addItem("Edit", sub);
        return menu;
    }

    // Uses a fresh recorder on each call, so the result holds the operations of this one draw and
    // nothing from an earlier one.
    std::vector<WidgetTest::DrawRecorder::Op> drawn(ContextMenu& menu) {
        WidgetTest::DrawRecorder recorder;
        drawAlone(menu, recorder);
        return recorder.ops;
    }
    // Keeps the recorded order within the kind, which the tests rely on when they index the
    // result.
    static std::vector<WidgetTest::DrawRecorder::Op>
    only(const std::vector<WidgetTest::DrawRecorder::Op>& ops, Kind kind) {
        std::vector<WidgetTest::DrawRecorder::Op> found;
        for (const auto& op : ops)
            if (op.kind == kind)
                found.push_back(op);
        return found;
    }

    WidgetTest::ArchiveImages images{home.root()};
};

TEST_F(TamselContextMenuTest, ItemsAre22HighWithAFrameLineAboveEachAfterTheFirst) {
    ContextMenu* menu = make();
    EXPECT_EQ(menu->itemHeight(), 22);
    EXPECT_EQ(menu->textMargin(), 8);
    // One row on top plus three items of 22 gives 67, so the rows run from 0 to 66.
    EXPECT_EQ(menu->height(), 1 + 3 * 22);

    const auto ops = drawn(*menu);
    // Rect takes left, right, top, bottom with inclusive edges, so the last column is the width
    // less one.
    const int w = menu->width() - 1;
    const auto rects = only(ops, Kind::Rect);
    ASSERT_GE(rects.size(), 2u);
    EXPECT_EQ(rects[0].rect, UI::Rect(0, w, 0, 66));
    EXPECT_EQ(rects[0].color, kFrame);
    EXPECT_EQ(rects[1].rect, UI::Rect(1, w - 1, 1, 65));
    EXPECT_EQ(rects[1].color, kUnselected);
    const auto lines = only(ops, Kind::Line);
    ASSERT_EQ(lines.size(), 2u);
    // Two lines for three items: line i lies on the top row of item i + 1, and its end point is
    // one past the last column, w + 1.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lines[i].point, (UI::Point{0, menu->items()[i + 1].rect.top}));
        EXPECT_EQ(lines[i].to, (UI::Point{w + 1, menu->items()[i + 1].rect.top}));
        EXPECT_EQ(lines[i].color, kFrame);
    }
}

TEST_F(TamselContextMenuTest, TheHighlightedItemGetsTheBarAndTheSelectedTextColourUntilItMoves) {
    ContextMenu* menu = make();
    menu->setHighlightedItem(1u);
    const auto ops = drawn(*menu);
    const UI::Rect& r = menu->items()[1].rect;
    const auto rects = only(ops, Kind::Rect);
    ASSERT_EQ(rects.size(), 3u);
    // The bar is inset by 3 at the left, right and top but by 2 at the bottom.
    EXPECT_EQ(rects[2].rect, UI::Rect(r.left + 3, r.right - 3, r.top + 3, r.bottom - 2));
    EXPECT_EQ(rects[2].color, kSelected);
    EXPECT_EQ(menu->items()[1].window->color(), kTextSelected);
    EXPECT_EQ(menu->items()[0].window->color(), kTextUnselected);

    menu->setHighlightedItem(0u);
    // The operations are dropped here; the draw is run so that the text colours are checked after
    // a paint with the new highlight.
    drawn(*menu);
    EXPECT_EQ(menu->items()[1].window->color(), kTextUnselected);
    EXPECT_EQ(menu->items()[0].window->color(), kTextSelected);
}

TEST_F(TamselContextMenuTest, MissingArrowsDrawNothingAndPresentOnesSitBesideTheSubMenuItem) {
    // Made and drawn before the arrow images are added. Item 2 has the sub-menu and is
    // highlighted, so an arrow would be due here if its image existed.
    ContextMenu* bare = make();
    bare->setHighlightedItem(2u);
    EXPECT_TRUE(only(drawn(*bare), Kind::Bitmap).empty());

    images.addNamed(ContextMenu::kHighlightedArrowPath, 5, 8, 0xFFFFFFFFu);
    images.addNamed(ContextMenu::kArrowPath, 5, 8, 0x80FFFFFFu);
    // A second menu, made once both images are in the archive.
    ContextMenu* menu = make();
    const int w = menu->width() - 1;
    const UI::Rect& r = menu->items()[2].rect;
    const auto arrows = only(drawn(*menu), Kind::Bitmap);
    ASSERT_EQ(arrows.size(), 1u) << "only the item with a sub-menu";
    // The arrow is 5 wide and ends 3 short of w; its 8 rows are centred in the item's 22, which
    // puts it 7 below the item's top.
    EXPECT_EQ(arrows[0].point, (UI::Point{w - 5 - 3, r.top + (22 - 8) / 2}));
    EXPECT_EQ(arrows[0].size, (UI::Size{5, 8}));
}

} // namespace
