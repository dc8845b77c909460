/*
 * Tests a scroll view that places child windows either freely or as a vertical stack, and shows
 * scroll bars as the content needs them. Content size, inserted children and scroll position feed
 * the layout, which then moves, shows or hides the children and the bars. The view gets its bars
 * from the canvas's widget creators, so the fixture has to install those before a view is built.
 * The later tests cover the wheel, the deletion of children and bars, and resizing through a
 * splitter.
 */
#include "WidgetFixture.h"

#include "Canvas/UI/WidgetCreatorSet.h"
#include "Canvas/UI/Widgets/BasicWidgetCreators.h"
#include "Canvas/UI/Widgets/scrolling/ScrollBar.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"
#include "Canvas/UI/Widgets/scrolling/Splitter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A view in the main frame whose canvas makes plain scroll bars.
class ScrollViewTest : public WidgetTest::WidgetFixture {
protected:
    // The basic creator set is shared by the whole process, so a copy is saved before it is
    // initialised and the destructor puts it back for the tests that follow. The canvas works on
    // its own copy, which a test can change without touching the shared set.
    ScrollViewTest()
        : saved(UI::basicWidgetCreatorSet()) {
        UI::initBasicWidgetCreatorSet();
        canvas->widgetCreators() = UI::basicWidgetCreatorSet();
    }
    ~ScrollViewTest() override { UI::basicWidgetCreatorSet() = saved; }

    // Policy 0 shows a bar when the content needs it, and 1 never shows one. Passing 1 for both
    // axes keeps the whole 100 by 100 view free for content, which the positions in many tests
    // rely on.
    UI::ScrollView* makeView(int mode, int hPolicy = 0, int vPolicy = 0) {
        auto* view = new UI::ScrollView(frame(), nullptr, "V", mode, hPolicy, vPolicy);
        return view;
    }
    // The new window is a child of the view at once, but takes part in the layout only after it is
    // inserted.
    UI::Window* child(UI::ScrollView& view, const String& name, int w, int h) {
        auto* window = new UI::Window(frame(), &view, name);
        window->setGeometry(0, 0, w, h);
        return window;
    }

    UI::WidgetCreatorSet saved;
};

TEST_F(ScrollViewTest, MakesItsBarsThroughTheCreatorSetAndShowsNoneForContentThatFits) {
    UI::ScrollView* view = makeView(UI::ScrollView::FreeLayout);
    ASSERT_NE(view->horizontalBar(), nullptr);
    ASSERT_NE(view->verticalBar(), nullptr);
    EXPECT_EQ(view->horizontalBar()->getName(), "V Horizontal ScrollBar");
    EXPECT_EQ(view->verticalBar()->getName(), "V Vertical ScrollBar");
    EXPECT_EQ(view->horizontalBar()->parent(), view);
    // No geometry was set, so this is the size a view starts with. Content of the same size has
    // exactly one scroll position on each axis.
    EXPECT_EQ(view->rect(), UI::Rect(0, 99, 0, 99));
    EXPECT_EQ(view->contentSize(), (UI::Size{100, 100}));
    EXPECT_FALSE(view->horizontalBar()->isVisible());
    EXPECT_FALSE(view->verticalBar()->isVisible());
    EXPECT_EQ(view->scrollPositionCount(), (UI::Point{1, 1}));
}

TEST_F(ScrollViewTest, WideContentBringsTheHorizontalBarAndTheSecondPassTheVerticalOne) {
    UI::ScrollView* view = makeView(UI::ScrollView::FreeLayout);
    // A height of 100 fits exactly until the horizontal bar takes its part, so one layout pass is
    // not enough to decide on both bars.
    view->setContentSize(UI::Size{300, 100});
    UI::ScrollBar* h = view->horizontalBar();
    UI::ScrollBar* v = view->verticalBar();
    ASSERT_GT(h->height(), 0);
    EXPECT_TRUE(h->isVisible());
    EXPECT_TRUE(v->isVisible()) << "the horizontal bar leaves less than 100 pixels of height";
    EXPECT_EQ(h->rect().left, 0);
    EXPECT_EQ(h->rect().bottom, 99);
    // Each bar stops short of the other, which leaves the corner where they would meet free.
    EXPECT_EQ(h->width(), 100 - v->width());
    EXPECT_EQ(v->rect().right, 99);
    EXPECT_EQ(v->height(), 100 - h->height());
}

TEST_F(ScrollViewTest, AVerticalStackSumsItsIncludedChildren) {
    UI::ScrollView* view = makeView(UI::ScrollView::VerticalStack, 1, 1);
    UI::Window* a = child(*view, "A", 10, 20);
    UI::Window* b = child(*view, "B", 10, 30);
    UI::Window* c = child(*view, "C", 10, 40);
    view->insertChild(0, a);
    view->insertChild(1, b);
    view->insertChild(2, c);
    // The heights 20, 30 and 40 add up to 90, and C starts below the first two at 50.
    EXPECT_EQ(view->contentSize().height, 90);
    EXPECT_EQ(c->rect().top, 50);
    EXPECT_EQ(a->width(), 100) << "stacked children take the view's width";

    // An excluded child is hidden and its gap closes: 20 + 40 = 60, with C moving up to 20.
    view->setChildIncluded(b, false);
    EXPECT_EQ(view->contentSize().height, 60);
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(c->rect().top, 20);

    view->setContentSize(UI::Size{500, 500});
    EXPECT_EQ(view->contentSize().height, 60) << "a stacking view computes its own size";
}

TEST_F(ScrollViewTest, ScrollingAChildIntoViewFollowsItsPlace) {
    struct Case {
        const char* what;
        int scroll;
        int top;
        int height;
        int expected;
    };
    // The viewport is 100 high, so aligning bottoms means the child's end minus 100: 150 + 30 -
    // 100 = 80, and 350 + 140 - 100 = 390. Aligning tops scrolls to the child's own top. A child
    // that spans the viewport, such as 450 to 749 around 500 to 599, stays where it is.
    const Case cases[] = {
        {"below and fits: bottoms aligned", 0, 150, 30, 80},
        {"below and too tall: tops aligned", 0, 300, 150, 300},
        {"above and fits: tops aligned", 500, 450, 30, 450},
        {"above and too tall: bottoms aligned", 500, 350, 140, 390},
        {"starting at the top: stays", 500, 500, 300, 500},
        {"covering the viewport: stays", 500, 450, 300, 500},
        {"fully visible: stays", 500, 520, 20, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UI::ScrollView* view = makeView(UI::ScrollView::FreeLayout, 1, 1);
        view->setContentSize(UI::Size{100, 2000});
        UI::Window* item = child(*view, "Item", 50, c.height);
        view->insertChildAt(0, item, UI::Point{0, c.top}, true);
        view->setScrollPosition(0, c.scroll);
        view->scrollChildIntoView(item);
        EXPECT_EQ(view->scrollPosition().y, c.expected);
        // Each case builds its own view, so this one is removed before the next is made in the
        // same frame.
        delete view;
    }
}

TEST_F(ScrollViewTest, ContentMovesWithTheScrollPositionAndHidesOutsideTheViewport) {
    UI::ScrollView* view = makeView(UI::ScrollView::FreeLayout, 1, 1);
    view->setContentSize(UI::Size{100, 1000});
    UI::Window* near = child(*view, "Near", 100, 50);
    UI::Window* far = child(*view, "Far", 100, 50);
    view->insertChildAt(0, near, UI::Point{0, 0}, true);
    view->insertChildAt(1, far, UI::Point{0, 500}, true);
    EXPECT_TRUE(near->isVisible());
    EXPECT_FALSE(far->isVisible());

    // The viewport now covers 470 to 569. Near ends at 49 and is hidden, while Far starts at 500
    // and appears at 500 - 470 = 30.
    view->setScrollPosition(0, 470);
    EXPECT_FALSE(near->isVisible());
    EXPECT_TRUE(far->isVisible());
    EXPECT_EQ(far->rect().top, 30);
    // The last position is the content height minus the viewport, 1000 - 100 = 900.
    view->setScrollPosition(0, 5000);
    EXPECT_EQ(view->scrollPosition().y, 900) << "clamped to the last position";
}

TEST_F(ScrollViewTest, NothingMovesWhileTheLayoutIsSuspended) {
    UI::ScrollView* view = makeView(UI::ScrollView::FreeLayout, 1, 1);
    view->setContentSize(UI::Size{100, 1000});
    UI::Window* item = child(*view, "Item", 100, 50);
    // Hidden by hand first, so that its later visibility can only come from the layout.
    item->hide();
    view->setLayoutSuspended(true);
    view->insertChildAt(0, item, UI::Point{0, 200}, true);
    view->setScrollPosition(0, 180);
    EXPECT_FALSE(item->isVisible());
    EXPECT_EQ(item->rect().top, 0);
    view->setLayoutSuspended(false);
    // The insertion and the scroll position made during the suspension were kept, so one layout
    // now places the item at 200 - 180 = 20.
    view->relayout();
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(item->rect().top, 20);
}

TEST_F(ScrollViewTest, TheWheelScrollsThroughTheVerticalBar) {
    UI::ScrollView* view = makeView(UI::ScrollView::FreeLayout);
    view->setContentSize(UI::Size{50, 1000});
    std::vector<UI::Point> scrolled;
    view->scrolled.connect([&scrolled](UI::Point p) { scrolled.push_back(p); },
                           observer.trackableInternals());
    // The result tells whether the view used the wheel. One notch gives one scrolled signal, which
    // carries the position already reached.
    EXPECT_TRUE(view->mouseWheel(UI::Point{10, 10}, -120, 0));
    EXPECT_GT(view->scrollPosition().y, 0);
    ASSERT_EQ(scrolled.size(), 1u);
    EXPECT_EQ(scrolled[0], view->scrollPosition());

    // With this setting a notch with Ctrl and Shift held is not used by the view and is left for
    // others to handle.
    view->settings().wheelPassesCtrlShift = true;
    EXPECT_FALSE(view->mouseWheel(UI::Point{10, 10}, -120, kControl | kShift));
}

TEST_F(ScrollViewTest, WithoutABarItsAxisNeverShowsOneAndTheWheelIsLeftAlone) {
    // The creator has to be removed before the view is built, because the view makes its bars at
    // construction.
    canvas->widgetCreators().scrollBar = nullptr;
    UI::ScrollView* view = makeView(UI::ScrollView::FreeLayout);
    EXPECT_EQ(view->verticalBar(), nullptr);
    view->setContentSize(UI::Size{1000, 1000});
    // No bar takes any space, so each axis has 1000 - 100 + 1 positions.
    EXPECT_EQ(view->scrollPositionCount(), (UI::Point{901, 901}));
    EXPECT_FALSE(view->mouseWheel(UI::Point{10, 10}, -120, 0));

    // Policy "never" on the vertical axis leaves the wheel to the parent too.
    canvas->widgetCreators() = UI::basicWidgetCreatorSet();
    UI::ScrollView* never = makeView(UI::ScrollView::FreeLayout, 0, 1);
    never->setContentSize(UI::Size{100, 1000});
    // This bar does exist, unlike in the view above; the policy keeps it hidden although the
    // content is ten times too tall.
    EXPECT_FALSE(never->verticalBar()->isVisible());
    EXPECT_FALSE(never->mouseWheel(UI::Point{10, 10}, -120, 0));
}

TEST_F(ScrollViewTest, ADeletedChildLeavesTheListAndADeletedBarTheView) {
    UI::ScrollView* view = makeView(UI::ScrollView::VerticalStack, 1, 0);
    UI::Window* a = child(*view, "A", 10, 20);
    UI::Window* b = child(*view, "B", 10, 30);
    view->insertChild(0, a);
    view->insertChild(1, b);
    // The view has to notice the deletion by itself: B moves to the top and the content shrinks to
    // 30.
    delete a;
    EXPECT_EQ(view->childCount(), 1u);
    EXPECT_EQ(view->contentSize().height, 30);
    EXPECT_EQ(b->rect().top, 0);

    // The view must drop its pointer to the bar, since the tall child and the wheel below would
    // otherwise reach a deleted window.
    delete view->verticalBar();
    EXPECT_EQ(view->verticalBar(), nullptr);
    UI::Window* tall = child(*view, "Tall", 10, 500);
    view->insertChild(1, tall);
    EXPECT_FALSE(view->mouseWheel(UI::Point{10, 10}, -120, 0));
}

TEST_F(ScrollViewTest, ASplitterDragResizesTheChildBeforeItWithinItsLimits) {
    UI::ScrollView* view = makeView(UI::ScrollView::VerticalStack, 1, 1);
    UI::Window* top = child(*view, "Top", 10, 40);
    auto* splitter = new UI::SimpleSplitter(frame(), view, "Split", 1, true);
    splitter->setGeometry(0, 0, 10, 4);
    UI::Window* bottom = child(*view, "Bottom", 10, 50);
    // The two numbers are the smallest and largest height the splitter may give to this child.
    view->insertChild(0, top, 30, 55);
    view->insertChild(1, splitter);
    view->insertChild(2, bottom);
    ASSERT_EQ(view->childPosition(1).y, 40);

    // What the view's 100 pixels leave free beside the three children.
    const int room = 100 - (40 + splitter->height() + 50);
    ASSERT_GT(room, 0);
    struct Case {
        int proposed;
        bool limitGrowth;
        int height;
    };
    const Case cases[] = {
        {50, false, 50},       // the edge follows the drag
        {10, false, 30},       // not below the minimum extent
        {90, false, 55},       // not above the maximum extent
        {60, true, 40 + room}, // at most by the room left free
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposed);
        // Back to 40 before each case, because the limits and the free room are reckoned from that
        // height.
        top->setGeometry(0, 0, 100, 40);
        view->relayout();
        view->settings().limitSplitterGrowth = c.limitGrowth;
        // The signal is sent directly, without mouse input, and carries the proposed edge
        // position. Without the growth limit the child may reach 55 even though the stack then no
        // longer fits into the view.
        splitter->dragged.emit(splitter, c.proposed);
        EXPECT_EQ(top->height(), c.height);
        EXPECT_EQ(splitter->rect().top, c.height) << "the stack follows";
    }
}

} // namespace
