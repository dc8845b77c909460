/*
 * Checks how windows form a tree: parent and stacking order, geometry, repaint requests, focus,
 * drawing and automation replies. Rects are written left, right, top, bottom with both ends
 * included, so (0, 19, 0, 9) is 20 x 10, and a child's rect counts from its parent's corner. The
 * tests build windows with make, change them, then read the tree, the frame's dirty list or the
 * draw log. Tests that look at the dirty list or the log empty it first, because creating and
 * hiding windows or an earlier paint pass may have left entries there.
 */
#include "CanvasFixture.h"

#include "Canvas/UI/Frame.h"
#include "Canvas/UI/ReplyDictionary.h"
#include "Canvas/UI/Window.h"
#include "params/UI/CoordinateRange.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <map>

using ::testing::ElementsAre;
using UITest::RecordingWindow;

namespace {

class WindowTreeTest : public UITest::CanvasFixture {
protected:
    // Runs after the base fixture's constructor and before the test body, so painting is already
    // on when the first window is made. The dirty list and draw log tests depend on that.
    WindowTreeTest() { frame().setPaintingEnabled(true); }

    // The dirty list after a paint pass emptied it.
    void clearDirty() { host->deliverUpdate(); }
};

TEST_F(WindowTreeTest, ChildrenAreStackedInCreationOrderAndFoundByFirstName) {
    auto* root = make("Root", nullptr, UI::Rect(0, 99, 0, 99));
    auto* a1 = make("A", root, UI::Rect(0, 9, 0, 9));
    auto* b = make("B", root, UI::Rect(0, 9, 0, 9));
    auto* a2 = make("A", root, UI::Rect(0, 9, 0, 9));

    // The list runs from the bottom window to the top one, so a new child goes to the end. Two
    // children may share a name; the lookup then gives the one made first.
    EXPECT_THAT(root->childList(), ElementsAre(a1, b, a2));
    EXPECT_EQ(root->childNamed("A"), a1);
    EXPECT_EQ(root->childAt(2), a2);
    EXPECT_EQ(root->childAt(3), nullptr);

    // Removing the second "A" erases the name's entry: the first is then
    // reachable only by index.
    delete a2;
    EXPECT_EQ(root->childNamed("A"), nullptr);
    EXPECT_EQ(root->childAt(0), a1);
    // Takes a1 and b with it: children die with their parent by default, so the test must not
    // delete them as well.
    delete root;
}

TEST_F(WindowTreeTest, StackingMovesWithinTheParentAndIgnoresStrangers) {
    auto* root = make("Root", nullptr, UI::Rect(0, 99, 0, 99));
    auto* a = make("A", root, UI::Rect(0, 9, 0, 9));
    auto* b = make("B", root, UI::Rect(0, 9, 0, 9));
    auto* c = make("C", root, UI::Rect(0, 9, 0, 9));
    auto* stranger = make("Stranger", nullptr, UI::Rect(0, 9, 0, 9));

    // With a sibling as argument the window lands directly next to it: c leaves the end of (a, b,
    // c) and goes in just below b, giving (a, c, b).
    c->sendBehind(b);
    EXPECT_THAT(root->childList(), ElementsAre(a, c, b));
    a->bringAbove(b);
    EXPECT_THAT(root->childList(), ElementsAre(c, b, a));
    b->sendBehind(stranger); // not a sibling: bottom-most
    EXPECT_THAT(root->childList(), ElementsAre(b, c, a));
    // Null stands for no particular sibling, which means the very top here, and the very bottom
    // for sendBehind.
    b->bringAbove(nullptr);
    EXPECT_THAT(root->childList(), ElementsAre(c, a, b));
    delete stranger;
    delete root;
}

TEST_F(WindowTreeTest, TopLevelStackingKeepsTheFocusIndicatorOnTop) {
    auto* a = make("A", nullptr, UI::Rect(0, 9, 0, 9));
    auto* b = make("B", nullptr, UI::Rect(0, 9, 0, 9));
    // Windows without a parent are stacked by the frame, under the same rules as children: bottom
    // first, and null meaning the far end.
    a->bringAbove(b);
    EXPECT_THAT(frame().topLevelWindows(), ElementsAre(b, a));
    a->sendBehind(nullptr);
    EXPECT_THAT(frame().topLevelWindows(), ElementsAre(a, b));
    EXPECT_EQ(frame().findTopLevelWindow("B"), b);
    // The lookup by name distinguishes upper and lower case.
    EXPECT_EQ(frame().findTopLevelWindow("b"), nullptr);
    // Two windows have the indexes 0 and 1; one past the end gives null, as childAt does.
    EXPECT_EQ(frame().topWindowAt(2), nullptr);
    delete a;
    delete b;
}

TEST_F(WindowTreeTest, ReparentMovesTheSubtreeAndKeepsRect) {
    auto* left = make("Left", nullptr, UI::Rect(10, 59, 10, 59));
    auto* right = make("Right", nullptr, UI::Rect(100, 149, 20, 69));
    auto* child = make("Child", left, UI::Rect(5, 14, 5, 14));
    auto* grandchild = make("Grandchild", child, UI::Rect(1, 2, 1, 2));

    // The rect stays (5, 14, 5, 14) but now counts from the new parent's corner. In the frame the
    // child goes from 10 + 5 = 15 to 100 + 5 = 105 across and 20 + 5 = 25 down, and the grandchild
    // follows, one further each way.
    child->reparent(right);
    EXPECT_EQ(child->parent(), right);
    EXPECT_THAT(right->childList(), ElementsAre(child));
    EXPECT_TRUE(left->childList().empty());
    EXPECT_EQ(child->rect(), UI::Rect(5, 14, 5, 14));
    EXPECT_EQ(child->framePosition(), (UI::Point{105, 25}));
    EXPECT_EQ(grandchild->framePosition(), (UI::Point{106, 26}));

    // A window never goes under itself or its own descendants.
    child->reparent(grandchild);
    child->reparent(child);
    EXPECT_EQ(child->parent(), right);

    // Without a parent the same rect counts from the frame's corner, hence (5, 5). The window
    // joins the top-level list as its last, topmost entry.
    child->reparent(nullptr);
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(frame().topLevelWindows().back(), child);
    EXPECT_EQ(child->framePosition(), (UI::Point{5, 5}));
    delete left;
    delete right;
    // The child belongs to neither parent by now, so it survived both deletes above and needs its
    // own.
    delete child;
}

TEST_F(WindowTreeTest, AChildKeptByItsParentsDeathBecomesTopLevel) {
    auto* root = make("Root", nullptr, UI::Rect(10, 59, 10, 59));
    auto* kept = make("Kept", root, UI::Rect(5, 14, 5, 14));
    auto* gone = make("Gone", root, UI::Rect(0, 4, 0, 4));
    kept->setDeleteWithParent(false);
    Trackable observer;
    bool goneDestroyed = false;
    // After the root is deleted the pointer to this window is dangling, so the signal is the way
    // to learn that it was destroyed.
    gone->destroyedSignal.connect([&] { goneDestroyed = true; }, observer.trackableInternals());

    delete root;
    EXPECT_TRUE(goneDestroyed);
    EXPECT_EQ(kept->parent(), nullptr);
    // The numbers are kept, not the place: the window stood at (15, 15) in the frame and now
    // stands at (5, 5), since the root's offset of 10 is gone.
    EXPECT_EQ(kept->rect(), UI::Rect(5, 14, 5, 14));
    EXPECT_EQ(frame().findTopLevelWindow("Kept"), kept);
    delete kept;
}

TEST_F(WindowTreeTest, DeleteDynamicChildrenDeletesOnlyFactoryWindowsAtEveryDepth) {
    auto* root = make("Root", nullptr, UI::Rect(0, 99, 0, 99));
    auto* fixed = make("Fixed", root, UI::Rect(0, 9, 0, 9));
    auto* dynamic1 = make("Dynamic1", root, UI::Rect(0, 9, 0, 9));
    auto* nested = make("Nested", fixed, UI::Rect(0, 9, 0, 9));
    auto* fixedNested = make("FixedNested", fixed, UI::Rect(0, 9, 0, 9));
    // Comes right after dynamic1 in the root's list. Removing the first while walking the list
    // must not make the walk skip the second.
    auto* dynamic2 = make("Dynamic2", root, UI::Rect(0, 9, 0, 9));
    dynamic1->setCreatedDynamically(true);
    nested->setCreatedDynamically(true);
    dynamic2->setCreatedDynamically(true);

    // The search goes on below children that stay: nested is deleted although its parent, fixed,
    // is kept.
    root->deleteDynamicChildren();
    EXPECT_THAT(root->childList(), ElementsAre(fixed));
    EXPECT_THAT(fixed->childList(), ElementsAre(fixedNested));
    delete root;
}

TEST_F(WindowTreeTest, SetGeometryWithNothingChangedDoesNothing) {
    auto* window = make("W", nullptr, UI::Rect(10, 29, 10, 29));
    Trackable observer;
    int signals = 0;
    window->geometrySignal.connect([&] { ++signals; }, observer.trackableInternals());
    // Making the window may have left a dirty rect, which would hide whether the call below adds
    // one.
    clearDirty();
    // Position 10 and size 20 describe the rect it already has, 10 to 29. Neither the signal nor a
    // repaint may follow, so listeners can set geometry again without causing a loop of
    // notifications.
    window->setGeometry(10, 10, 20, 20);
    EXPECT_EQ(signals, 0);
    EXPECT_TRUE(frame().dirtyRects().empty());
    window->move(11, 10);
    EXPECT_EQ(signals, 1);
    delete window;
}

TEST_F(WindowTreeTest, LockedWidthSurvivesMovesButNotSetWidth) {
    auto* window = make("W", nullptr, UI::Rect(0, 19, 0, 9));
    // Setting a width also locks it. Later geometry calls may move the window, but another width
    // they ask for is ignored.
    window->setWidth(30);
    EXPECT_TRUE(window->widthLocked());
    // The width stays 30, so the right edge is 5 + 30 - 1 = 34. The height is not locked yet and
    // takes the 50 asked for, ending at 54.
    window->setGeometry(5, 5, 50, 50);
    EXPECT_EQ(window->rect(), UI::Rect(5, 34, 5, 54));
    window->moveAnchored(100, 100, 3);
    EXPECT_EQ(window->width(), 30);
    window->setWidth(40);
    EXPECT_EQ(window->width(), 40);
    EXPECT_TRUE(window->widthLocked());
    // Locking must not be skipped by a shortcut for an unchanged size: the height is 50 already,
    // yet it becomes locked here.
    window->setSize(40, 50); // already that size: locks both
    EXPECT_TRUE(window->heightLocked());
    delete window;
}

struct AnchorCase {
    std::uint32_t anchor;
    UI::Rect expected;
};

// Adds the parameter to the same fixture. The suite instantiated below must carry this class's
// name for the cases to run.
class MoveAnchoredTest : public WindowTreeTest, public ::testing::WithParamInterface<AnchorCase> {};

TEST_P(MoveAnchoredTest, PlacesTheAnchorPointOnThePoint) {
    auto* window = make("W", nullptr, UI::Rect(0, 19, 0, 9)); // 20 x 10
    window->moveAnchored(100, 50, GetParam().anchor);
    EXPECT_EQ(window->rect(), GetParam().expected);
    delete window;
}

// The point is (100, 50) and the window 20 x 10. Anchor 0 puts the left top corner there. Anchor 3
// subtracts the full size, giving 80 and 40, so the window ends at 99 and 49, just before the
// point. Anchor 4 subtracts half, giving 90 and 45. The others mix these three choices per axis;
// 7, for example, is left and vertically centred: 100 and 45.
INSTANTIATE_TEST_SUITE_P(
    Anchors, MoveAnchoredTest,
    ::testing::Values(AnchorCase{0, UI::Rect(100, 119, 50, 59)}, AnchorCase{1, UI::Rect(80, 99, 50, 59)},
                      AnchorCase{2, UI::Rect(100, 119, 40, 49)}, AnchorCase{3, UI::Rect(80, 99, 40, 49)},
                      AnchorCase{4, UI::Rect(90, 109, 45, 54)}, AnchorCase{5, UI::Rect(90, 109, 50, 59)},
                      AnchorCase{6, UI::Rect(90, 109, 40, 49)}, AnchorCase{7, UI::Rect(100, 119, 45, 54)},
                      AnchorCase{8, UI::Rect(80, 99, 45, 54)},
                      // Unknown anchors leave the window where it is.
                      AnchorCase{9, UI::Rect(0, 19, 0, 9)}));

// Every setter ends in the coordinate range: a position within
// +-kCoordinateLimit, a width and height within 0 ... kCoordinateLimit,
// whatever the caller's arithmetic asked for.
TEST_F(WindowTreeTest, GeometryFromTheEndsOfTheIntRangeStaysInTheCoordinateRange) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kLimit = UI::kCoordinateLimit;
    struct Case {
        const char* name;
        // The lambdas in the table capture nothing, so they convert to a plain function pointer.
        // They can still use kMax and kMin because those are compile-time constants.
        void (*apply)(UI::Window& window);
        UI::Rect expected;
    };
    // An empty size shows as an end one below the start: width 0 at 3 gives 3 to 2. Position and
    // size are limited separately, so a far edge may lie beyond the limit, as in the first case,
    // where it is 2 * kLimit - 1. Plain int arithmetic would overflow in several cases: anchoring
    // at kMin has to subtract 20, and the frame case has to take off the parent's 1000 and -1000.
    const Case cases[] = {
        {"far corner", [](UI::Window& w) { w.setGeometry(kMax, kMin, kMax, kMax); },
         UI::Rect(kLimit, 2 * kLimit - 1, -kLimit, -1)},
        {"negative size", [](UI::Window& w) { w.setGeometry(3, 4, kMin, -5); }, UI::Rect(3, 2, 4, 3)},
        {"anchored right of the minimum", [](UI::Window& w) { w.moveAnchored(kMin, kMin, 3); },
         UI::Rect(-kLimit, -kLimit + 19, -kLimit, -kLimit + 9)},
        {"anchored centre at the maximum", [](UI::Window& w) { w.moveAnchored(kMax, kMax, 4); },
         UI::Rect(kLimit, kLimit + 19, kLimit, kLimit + 9)},
        {"centred at the minimum", [](UI::Window& w) { w.setCenterX(kMin); },
         UI::Rect(-kLimit, -kLimit + 19, 5, 14)},
        {"centred at the maximum", [](UI::Window& w) { w.setCenterY(kMax); },
         UI::Rect(5, 24, kLimit, kLimit + 9)},
        {"in the frame under a far parent", [](UI::Window& w) { w.setFrameGeometry(kMin, kMax, 20, 10); },
         UI::Rect(-kLimit, -kLimit + 19, kLimit, kLimit + 9)},
        {"size", [](UI::Window& w) { w.setSize(kMax, kMin); }, UI::Rect(5, 5 + kLimit - 1, 5, 4)},
        // Multi-monitor desktops put windows at negative positions, and
        // screens are up to 16384 pixels wide: such values stay as given.
        {"real desktop", [](UI::Window& w) { w.setGeometry(-16384, -1200, 16384, 16384); },
         UI::Rect(-16384, -1, -1200, 15183)},
    };
    // Stands away from the frame's corner with a different sign on each axis, so mixing up the
    // axes or the direction of the conversion shows.
    auto* parent = make("Parent", nullptr, UI::Rect(1000, 1099, -1000, -901));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case, since setSize locks the size and one case would otherwise
        // affect the next.
        auto* window = make("W", parent, UI::Rect(5, 24, 5, 14)); // 20 x 10
        c.apply(*window);
        EXPECT_EQ(window->rect(), c.expected);
        // The limit applies to the rect within the parent. The sum with the parent's position is
        // not cut again and may pass the limit by 1000.
        EXPECT_EQ(window->framePosition(), (UI::Point{c.expected.left + 1000, c.expected.top - 1000}));
        delete window;
    }
}

TEST_F(WindowTreeTest, AMoveRepaintsOnceWhenOldAndNewOverlapAndTwiceWhenApart) {
    auto* window = make("W", nullptr, UI::Rect(10, 19, 10, 19));
    clearDirty();
    window->move(13, 10);
    // The old columns 10 to 19 and the new ones 13 to 22 overlap, so one rect covers both: 10 to
    // 22.
    EXPECT_THAT(frame().dirtyRects(), ElementsAre(UI::Rect(10, 22, 10, 19)));

    clearDirty();
    window->move(100, 60);
    // Joining these two would repaint the large empty area between them, so the old and the new
    // place are listed separately.
    EXPECT_THAT(frame().dirtyRects(), ElementsAre(UI::Rect(13, 22, 10, 19), UI::Rect(100, 109, 60, 69)));
    delete window;
}

TEST_F(WindowTreeTest, HiddenWindowsAndWindowsUnderHiddenParentsRequestNoRepaint) {
    auto* parent = make("P", nullptr, UI::Rect(0, 99, 0, 99));
    auto* child = make("C", parent, UI::Rect(10, 19, 10, 19));
    parent->hide();
    // Comes after the hide, which may itself ask for a repaint of the place the parent leaves.
    clearDirty();
    child->move(50, 50);
    child->invalidate();
    // The child was not hidden itself; the hidden parent is enough to stop its requests, both from
    // the move and from the explicit call.
    EXPECT_TRUE(frame().dirtyRects().empty());
    delete parent;
}

TEST_F(WindowTreeTest, HidingTheFocusWindowOrAnAncestorClearsTheFocus) {
    auto* parent = make("P", nullptr, UI::Rect(0, 99, 0, 99));
    auto* child = make("C", parent, UI::Rect(10, 19, 10, 19));
    child->takeFocus();
    ASSERT_EQ(frame().focusWindow(), child);
    EXPECT_TRUE(parent->hasFocusWithin());
    // The child keeps its own visible state here, yet it can't be seen any more, so the frame must
    // let go of it as the focus window.
    parent->hide();
    EXPECT_EQ(frame().focusWindow(), nullptr);
    EXPECT_FALSE(child->isFocused());
    delete parent;
}

TEST_F(WindowTreeTest, DisablingAnAncestorOfTheFocusWindowLeavesTheFocus) {
    auto* parent = make("P", nullptr, UI::Rect(0, 99, 0, 99));
    auto* child = make("C", parent, UI::Rect(10, 19, 10, 19));
    child->takeFocus();
    // Unlike hiding, disabling acts on the focus of the window itself and not on that of its
    // descendants.
    parent->setEnabled(false);
    EXPECT_EQ(frame().focusWindow(), child);
    child->setEnabled(false);
    EXPECT_EQ(frame().focusWindow(), nullptr);
    delete parent;
}

TEST_F(WindowTreeTest, OwnAlphaIsInheritedAndZeroIsNotDrawn) {
    auto* parent = make("P", nullptr, UI::Rect(0, 99, 0, 99));
    auto* child = make("C", parent, UI::Rect(10, 19, 10, 19));
    auto* grandchild = make("G", child, UI::Rect(1, 2, 1, 2));
    parent->applyAlpha(128);
    child->applyAlpha(128);
    // The grandchild has set no alpha of its own and ends up with the same value as its parent.
    EXPECT_EQ(child->inheritedAlpha(), 1);
    EXPECT_EQ(grandchild->inheritedAlpha(), 1);

    // One step less, 127 in place of 128, takes the inherited value from 1 to 0.
    child->applyAlpha(127);
    EXPECT_EQ(child->inheritedAlpha(), 0);
    EXPECT_EQ(child->drawAlpha(), 0);
    clearDirty();
    // Cleared after clearDirty, because that paint pass writes to the log too.
    log.clear();
    frame().invalidate(UI::Rect(0, 99, 0, 99), true);
    host->deliverUpdate();
    // The whole area was invalidated, but the child with alpha 0 is left out, and its grandchild
    // with it.
    EXPECT_THAT(log, ElementsAre("P draw at 0,0 clip [(0,0)-(99,99) 100x100]"));
    delete parent;
}

TEST_F(WindowTreeTest, DrawingGivesEachWindowItsOwnOriginAndAClipInsideItsParent) {
    auto* parent = make("P", nullptr, UI::Rect(10, 59, 10, 59));
    make("C", parent, UI::Rect(40, 69, 5, 14)); // sticks out of the parent
    log.clear();
    frame().invalidate(UI::Rect(0, 199, 0, 99), true);
    host->deliverUpdate();
    // The child starts at 10 + 40 = 50 and 10 + 5 = 15 in the frame. Its own right edge would be
    // 79, but the parent ends at 59, so a clip of 10 x 10 is left of its 30 x 10.
    EXPECT_THAT(log, ElementsAre("P draw at 10,10 clip [(10,10)-(59,59) 50x50]",
                                 "C draw at 50,15 clip [(50,15)-(59,24) 10x10]"));
    // Each window the canvas was told about at the start of its drawing must have been taken off
    // again by the end of the pass.
    EXPECT_TRUE(canvas->drawingWindows().empty());
    delete parent;
}

class RecordingReply : public TestAutomation::ReplyDictionary {
public:
    void setBool(bool value, const String& key) override {
        entries.emplace_back(key.toStdString(), value ? 1 : 0);
    }
    void setInt(std::int32_t value, const String& key) override {
        entries.emplace_back(key.toStdString(), value);
    }
    // Doubles and strings are recorded as -1 under their key, so a reply that uses the wrong type
    // fails the comparison below instead of going unnoticed.
    void setDouble(double, const String& key) override { entries.emplace_back(key.toStdString(), -1); }
    void setString(const String&, const String& key) override { entries.emplace_back(key.toStdString(), -1); }
    std::vector<std::pair<std::string, int>> entries;
};

TEST_F(WindowTreeTest, AutomationQueriesAnswerInfoAndScreenPositionOnly) {
    platform->clientOrigins[host->nativeWindow()] = UI::Point{300, 200};
    auto* parent = make("P", nullptr, UI::Rect(10, 59, 10, 59));
    auto* child = make("C", parent, UI::Rect(5, 24, 6, 15));

    RecordingReply info;
    EXPECT_TRUE(child->answerAutomationQuery("Info", {}, info));
    using Entry = std::pair<std::string, int>;
    // The screen position is the client area's origin plus the place in the frame: 300 + 10 + 5 =
    // 315 and 200 + 10 + 6 = 216. The order of the keys is checked as well.
    EXPECT_THAT(info.entries, ElementsAre(Entry{"screen-x", 315}, Entry{"screen-y", 216}, Entry{"width", 20},
                                          Entry{"height", 10}, Entry{"visible", 1}, Entry{"enabled", 1},
                                          Entry{"focused", 0}));
    RecordingReply position;
    EXPECT_TRUE(child->answerAutomationQuery("GetScreenPos", {}, position));
    EXPECT_THAT(position.entries, ElementsAre(Entry{"x", 315}, Entry{"y", 216}));
    RecordingReply none;
    // Query names are case-sensitive. An unknown one returns false and must leave the reply
    // untouched.
    EXPECT_FALSE(child->answerAutomationQuery("info", {}, none));
    EXPECT_TRUE(none.entries.empty());
    delete parent;
}

// At scale 2 the child's frame place (15, 16) is 30 and 32 screen pixels
// from the client area's corner.
TEST_F(WindowTreeTest, AutomationScreenPositionsAreInTheScreensPixels) {
    host->scale = 2.0f;
    platform->clientOrigins[host->nativeWindow()] = UI::Point{300, 200};
    auto* parent = make("P", nullptr, UI::Rect(10, 59, 10, 59));
    auto* child = make("C", parent, UI::Rect(5, 24, 6, 15));
    RecordingReply position;
    EXPECT_TRUE(child->answerAutomationQuery("GetScreenPos", {}, position));
    using Entry = std::pair<std::string, int>;
    // The scale applies to the window's place but not to the client origin, which is in screen
    // pixels already: 300 + 30 and 200 + 32.
    EXPECT_THAT(position.entries, ElementsAre(Entry{"x", 330}, Entry{"y", 232}));
    delete parent;
}

} // namespace
