/*
 * Checks how a WindowStack files its child windows under numeric ids, which of them it shows and
 * when it sizes them. The constructor makes one 120 by 80 stack; each test then creates windows
 * either with the stack as parent, so that they join by themselves, or elsewhere, so that
 * addWindow() has to bring them in. The whole map from windows() is compared, so a stale entry
 * fails a test just as a missing one does.
 */
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/display/WindowStack.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

class WindowStackTest : public WidgetTest::WidgetFixture {
protected:
    WindowStackTest() {
        stack = new UI::WindowStack(frame(), nullptr, "Pages");
        stack->setGeometry(10, 10, 120, 80);
    }

    UI::Window* page(const char* name, UI::Window* parent) { return new UI::Window(frame(), parent, name); }

    // Wrapping the braced list in a call keeps its commas inside parentheses, which the EXPECT_EQ
    // macro needs to see it as one argument.
    std::map<std::uint32_t, UI::Window*>
    expected(std::initializer_list<std::pair<const std::uint32_t, UI::Window*>> l) {
        return std::map<std::uint32_t, UI::Window*>(l);
    }

    UI::WindowStack* stack = nullptr;
};

TEST_F(WindowStackTest, ChildrenJoinInTurnFillingTheStackWithOnlyTheFirstShown) {
    UI::Window* first = page("First", stack);
    UI::Window* second = page("Second", stack);
    UI::Window* third = page("Third", stack);
    EXPECT_EQ(stack->windows(), expected({{0, first}, {1, second}, {2, third}}));
    const bool shown[] = {true, false, false};
    int i = 0;
    for (UI::Window* window : {first, second, third}) {
        EXPECT_EQ(window->isVisible(), shown[i++]) << window->getName().toStdString();
        // Edges are inclusive and relative to the stack: a width of 120 gives 0 to 119, and the
        // stack's own offset of 10 plays no part.
        EXPECT_EQ(window->rect(), UI::Rect(0, 119, 0, 79));
    }

    stack->setGeometry(10, 10, 200, 100);
    for (UI::Window* window : {first, second, third})
        EXPECT_EQ(window->rect(), UI::Rect(0, 199, 0, 99));
}

TEST_F(WindowStackTest, IdsFollowTheLargestSoFarAndALeavingChildLeavesTheStack) {
    UI::Window* first = page("First", stack);
    UI::Window* second = page("Second", stack);
    UI::Window* third = page("Third", stack);
    delete second;
    EXPECT_EQ(stack->windows(), expected({{0, first}, {2, third}}));
    // The next id is one past the largest held, 2 + 1 = 3; the gap left at 1 is not filled.
    UI::Window* fourth = page("Fourth", stack);
    EXPECT_EQ(stack->windows(), expected({{0, first}, {2, third}, {3, fourth}}));

    UI::Window* elsewhere = page("Elsewhere", nullptr);
    third->reparent(elsewhere);
    EXPECT_EQ(stack->windows(), expected({{0, first}, {3, fourth}}));
    delete page("Never held", elsewhere);
    EXPECT_EQ(stack->windows().size(), 2u);
}

TEST_F(WindowStackTest, AddingMovesAWindowUnderTheStackAndRefusesATakenId) {
    UI::Window* first = page("First", stack);
    UI::Window* outside = page("Outside", nullptr);
    outside->setGeometry(5, 5, 10, 10);
    EXPECT_TRUE(stack->addWindow(outside, 7));
    EXPECT_EQ(outside->parent(), stack);
    EXPECT_FALSE(outside->isVisible());
    EXPECT_EQ(outside->rect(), UI::Rect(5, 14, 5, 14)) << "placed by the next layout, not by adding";

    UI::Window* another = page("Another", nullptr);
    // Id 0 belongs to first. The refusal leaves the map alone, although the window has changed
    // parent by then.
    EXPECT_FALSE(stack->addWindow(another, 0));
    EXPECT_EQ(another->parent(), stack) << "stays a child";
    EXPECT_EQ(stack->windows(), expected({{0, first}, {7, outside}}));

    EXPECT_TRUE(stack->addWindow(first, 9)) << "a window held already is filed anew";
    EXPECT_EQ(stack->windows(), expected({{7, outside}, {9, first}}));
}

TEST_F(WindowStackTest, AWindowAddedToAnEmptyStackShows) {
    UI::Window* outside = page("Outside", nullptr);
    // Hidden beforehand, so that only the stack can have made it visible.
    outside->hide();
    EXPECT_TRUE(stack->addWindow(outside));
    EXPECT_TRUE(outside->isVisible());
    EXPECT_EQ(stack->windows(), expected({{0, outside}}));
}

} // namespace
