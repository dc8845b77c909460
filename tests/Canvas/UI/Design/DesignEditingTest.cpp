/*
 * Checks the editing gestures of design mode: picking handles, clamping, dragging, nudging, undo,
 * deleting and placing windows. Table-driven cases call the handle, cursor and rectangle functions
 * directly, while the other tests feed mouse and key events through the fixture and then read back
 * geometry, selection, guides and undo state. Modifier state reaches the design by two ways:
 * hold() sets the fake platform's keys and stays in force until changed, and press() passes
 * modifiers with one key event. Rectangles are given as left, right, top, bottom with inclusive
 * edges, so Rect(0, 19, 0, 19) is 20 x 20.
 */
#include "DesignFixture.h"

#include "Canvas/UI/WindowFactory.h"

#include <gtest/gtest.h>

#include <typeindex>

namespace {

using DesignTest::DesignFixture;
using UI::Point;
using UI::Rect;

constexpr std::uint32_t kRight = 39;
constexpr std::uint32_t kLeft = 37;

class DesignEditingTest : public DesignFixture {
protected:
    // Design mode is on before a test body starts. The two parameterised suites derive from
    // DesignFixture instead: handleZone is tested with the mode off, and the setWindowRect test
    // turns it on itself.
    DesignEditingTest() { turnOn(); }
};

// Handle zones of a window whose frame rectangle is (10,109,20,69).
struct ZoneCase {
    Point point;
    bool widthLocked;
    bool heightLocked;
    // Zones run from the top-left corner down the left side and around: 1 top left, 2 left, 3
    // bottom left, 4 bottom, 5 bottom right, 6 right, 7 top right, 8 top. 0 means that no handle
    // is hit.
    int zone;
};

class DesignHandleZoneTest : public DesignFixture, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(DesignHandleZoneTest, PicksTheHandleUnderThePoint) {
    const ZoneCase& c = GetParam();
    UI::Window* window = makeWindow("W", nullptr, Rect(10, 109, 20, 69));
    window->setWidthLocked(c.widthLocked);
    window->setHeightLocked(c.heightLocked);
    EXPECT_EQ(UI::Design::handleZone(*window, c.point), c.zone) << c.point.x << "," << c.point.y;
}

// A handle zone reaches 5 pixels inwards from the edge. (14,24) is 4 pixels in on both axes and
// still the corner; at (15,24) x is 5 pixels in, so just the top edge is left. A locked width
// drops the side zones 2 and 6 and a locked height the top and bottom, but a corner stays until
// both are locked.
INSTANTIATE_TEST_SUITE_P(Table, DesignHandleZoneTest,
                         ::testing::Values(ZoneCase{{10, 20}, false, false, 1}, ZoneCase{{14, 24}, false, false, 1},
                                           ZoneCase{{10, 69}, false, false, 3}, ZoneCase{{109, 69}, false, false, 5},
                                           ZoneCase{{105, 20}, false, false, 7}, ZoneCase{{10, 40}, false, false, 2},
                                           ZoneCase{{109, 40}, false, false, 6}, ZoneCase{{15, 24}, false, false, 8},
                                           ZoneCase{{50, 65}, false, false, 4}, ZoneCase{{50, 40}, false, false, 0},
                                           ZoneCase{{10, 40}, true, false, 0}, ZoneCase{{10, 20}, true, false, 1},
                                           ZoneCase{{50, 20}, true, false, 8}, ZoneCase{{50, 20}, false, true, 0},
                                           ZoneCase{{10, 20}, true, true, 0}, ZoneCase{{109, 69}, true, true, 0}));

TEST(DesignCursorTest, EachZoneHasItsCursor) {
    // Indexed by zone. Opposite handles resize along the same line and so share a cursor: 1 and 5
    // give 6, 2 and 6 give 7, 3 and 7 give 4, 4 and 8 give 5. A number outside the table yields 0.
    const int expected[] = {3, 6, 7, 4, 5, 6, 7, 4, 5};
    for (int zone = 0; zone <= 8; ++zone)
        EXPECT_EQ(UI::Design::cursorForZone(zone), expected[zone]) << zone;
    EXPECT_EQ(UI::Design::cursorForZone(9), 0);
}

// setWindowRect on a child of a 200 x 100 parent at frame (40, 30), or on a
// top-level window of the 470 x 223 frame.
struct RectCase {
    const char* what;
    bool inParent;
    bool alt;
    // 0 moves the window, so clamping shifts it and keeps its size where it fits. The other values
    // name the dragged handle, and clamping then cuts the size instead.
    int zone;
    // Top-left and bottom-right corners of the wanted rectangle, both inclusive and relative to
    // the parent; a resize past the opposite edge makes them cross.
    Point from;
    Point to;
    Rect expected;
};

class DesignSetWindowRectTest : public DesignFixture, public ::testing::WithParamInterface<RectCase> {};

TEST_P(DesignSetWindowRectTest, ClampsIntoTheBounds) {
    const RectCase& c = GetParam();
    turnOn();
    UI::Window* parent = makeWindow("Parent", nullptr, Rect(40, 239, 30, 129));
    UI::Window* window = makeWindow("W", c.inParent ? parent : nullptr, Rect(0, 19, 0, 19));
    hold(false, false, c.alt);
    design->setWindowRect(window, c.from, c.to, c.zone);
    EXPECT_EQ(window->rect(), c.expected) << c.what;
}

// Moving to -5..14 keeps the 20 pixels and gives 0..19, whereas growing from 10 to 300 is cut at
// the parent's last column, 199. When edges cross, the one not being dragged holds and one pixel
// remains: zone 6 keeps left 50, zone 2 keeps right 40. With Alt the limit is the frame's left
// edge, which is -40 for a child of a parent at x = 40.
INSTANTIATE_TEST_SUITE_P(
    Table, DesignSetWindowRectTest,
    ::testing::Values(
        RectCase{"moved past the left edge", true, false, 0, {-5, 3}, {14, 22}, Rect(0, 19, 3, 22)},
        RectCase{"moved past the right edge", true, false, 0, {190, 0}, {209, 19}, Rect(180, 199, 0, 19)},
        RectCase{"wider than the parent", true, false, 0, {0, 0}, {299, 9}, Rect(0, 199, 0, 9)},
        RectCase{"grown past the corner", true, false, 5, {10, 10}, {300, 300}, Rect(10, 199, 10, 99)},
        RectCase{"right edge dragged over the left", true, false, 6, {50, 0}, {40, 19}, Rect(50, 50, 0, 19)},
        RectCase{"left edge dragged over the right", true, false, 2, {50, 0}, {40, 19}, Rect(40, 40, 0, 19)},
        RectCase{"Alt: the frame is the bound", true, true, 0, {-100, 0}, {-81, 19}, Rect(-40, -21, 0, 19)},
        RectCase{"top level, off the top left", false, false, 0, {-3, -3}, {16, 16}, Rect(0, 19, 0, 19)},
        RectCase{"top level, off the right", false, false, 0, {460, 0}, {479, 19}, Rect(450, 469, 0, 19)}));

TEST_F(DesignEditingTest, DraggingSnapsToAGuideWithinFivePixels) {
    design->addGuide(100, 0);
    // A new guide starts out selected, and selectOnly() on a window leaves it so, as the arrow key
    // test shows. It is unselected here to act purely as a snap target.
    design->deselectAll();
    UI::Window* window = makeWindow("W", nullptr, Rect(0, 49, 150, 169));
    design->selectOnly(window);
    // The drag covers 96 pixels, which puts the left edge at 96, 4 short of the guide. The second
    // drag covers 94.
    drag(Point{10, 160}, Point{106, 160});
    EXPECT_EQ(window->rect().left, 100) << "4 pixels off: snapped";
    // Back to the starting rectangle, so that the next drag grabs the same spot and differs just
    // in its distance.
    window->setGeometry(0, 150, 50, 20);
    drag(Point{10, 160}, Point{104, 160});
    EXPECT_EQ(window->rect().left, 94) << "6 pixels off: left alone";
}

TEST_F(DesignEditingTest, ShiftDragOfAHandleRoundsTheSizeToTen) {
    UI::Window* window = makeWindow("W", nullptr, Rect(0, 99, 0, 19));
    design->selectOnly(window);
    hold(true, false, false);
    // Three pixels to the right would make the width 103, which rounds to 100. The right edge is
    // therefore at 99 again and the next drag finds the same handle; its 6 pixels give 106,
    // rounded to 110.
    drag(Point{99, 10}, Point{102, 10});
    EXPECT_EQ(window->width(), 100);
    drag(Point{99, 10}, Point{105, 10});
    EXPECT_EQ(window->width(), 110);
}

TEST_F(DesignEditingTest, ArrowsNudgeWindowsAndGuides) {
    UI::Window* parent = makeWindow("Parent", nullptr, Rect(40, 239, 30, 129));
    UI::Window* window = makeWindow("W", parent, Rect(0, 19, 0, 19));
    design->addGuide(60, 0);
    design->selectOnly(window);

    // Shift makes the step 10 pixels, and the guide moves along because it is still selected from
    // addGuide().
    press(kRight, kShift);
    EXPECT_EQ(window->rect(), Rect(10, 29, 0, 19));
    EXPECT_EQ(design->guides(0), std::vector<int>{70});
    press(kRight, kControl);
    EXPECT_EQ(window->rect(), Rect(10, 30, 0, 19)) << "Ctrl grows from the bottom-right corner";
    window->setGeometry(0, 0, 20, 20);
    press(kLeft, 0, true);
    EXPECT_EQ(window->rect().left, 0) << "stays inside its parent";
    hold(false, false, true);
    // Five steps of 10 would reach -50. The parent stands at x = 40 in the frame, so the move
    // stops at -40.
    for (int i = 0; i < 5; ++i)
        press(kLeft, kShift);
    EXPECT_EQ(window->rect().left, -40) << "with Alt, as far as the frame's edge";
    EXPECT_FALSE(design->canUndo()) << "nudges push no undo step";
}

TEST_F(DesignEditingTest, UndoRedoAndABSwapGeometry) {
    UI::Window* window = makeWindow("W", nullptr, Rect(10, 29, 10, 29));
    design->selectOnly(window);
    // The press is 5 pixels in from the left and top edges, just past the corner handle, so this
    // moves the window instead of resizing it.
    drag(Point{15, 15}, Point{35, 15});
    EXPECT_EQ(window->rect().left, 30);
    design->undo();
    EXPECT_EQ(window->rect().left, 10);
    EXPECT_EQ(design->selection(), std::vector<UI::Window*>{window}) << "selected again";
    design->redo();
    EXPECT_EQ(window->rect().left, 30);
    design->redo();
    EXPECT_EQ(window->rect().left, 30) << "an empty stack changes nothing";

    // The A/B swap is separate from the undo stacks: A is the 10 recorded when the window was
    // first selected, B the 30 it has now, and calling it again swaps back.
    design->abSelected();
    EXPECT_EQ(window->rect().left, 10) << "A: the geometry at the first selection";
    design->abSelected();
    EXPECT_EQ(window->rect().left, 30) << "B: back to the present one";
    design->abAll();
    EXPECT_EQ(window->rect().left, 10);
    design->undo();
    EXPECT_EQ(window->rect().left, 30) << "a swap is one undo step";
}

TEST_F(DesignEditingTest, CtrlClicksToggleAndCtrlDragMovesOnlyThePressedWindow) {
    UI::Window* a = makeWindow("A", nullptr, Rect(10, 39, 10, 39));
    UI::Window* b = makeWindow("B", nullptr, Rect(100, 129, 10, 39));
    mouse(UI::Design::LeftDown, Point{20, 20});
    mouse(UI::Design::LeftUp, Point{20, 20});
    hold(false, true, false);
    mouse(UI::Design::LeftDown, Point{110, 20});
    mouse(UI::Design::LeftUp, Point{110, 20});
    EXPECT_EQ(design->selection(), (std::vector<UI::Window*>{a, b}));

    // Pressing Ctrl on a window that is already selected cannot unselect it at once, since the
    // press may begin a drag. The decision falls at the release: a move keeps B selected, while
    // the click below, without a move, takes it out.
    drag(Point{115, 20}, Point{135, 20});
    EXPECT_EQ(b->rect().left, 120);
    EXPECT_EQ(a->rect().left, 10) << "only the pressed window moves";
    mouse(UI::Design::LeftDown, Point{130, 20});
    mouse(UI::Design::LeftUp, Point{130, 20});
    EXPECT_EQ(design->selection(), std::vector<UI::Window*>{a}) << "a Ctrl click without a move unselects";
}

TEST_F(DesignEditingTest, RubberBandSelectsTheWindowsItTouches) {
    UI::Window* a = makeWindow("A", nullptr, Rect(10, 39, 10, 39));
    UI::Window* b = makeWindow("B", nullptr, Rect(50, 79, 50, 79));
    makeWindow("C", nullptr, Rect(200, 229, 10, 39));
    hold(false, false, true);
    mouse(UI::Design::LeftDown, Point{0, 0});
    mouse(UI::Design::MouseMove, Point{60, 60});
    // The selection already follows the band during the move, before the button is released. B
    // reaches from 50 to 79 and is merely overlapped, which is enough.
    EXPECT_EQ(design->selection(), (std::vector<UI::Window*>{a, b}));
    mouse(UI::Design::LeftUp, Point{60, 60});
}

TEST_F(DesignEditingTest, DeleteDestroysOnlyDynamicWindows) {
    UI::Window* fixed = makeWindow("Fixed", nullptr, Rect(0, 9, 0, 9));
    design->selectOnly(fixed);
    // Pushes an undo step, so the test can tell whether the key press drops the history.
    design->beginGeometryChange();
    press(46);
    EXPECT_EQ(design->selection(), std::vector<UI::Window*>{fixed});
    EXPECT_TRUE(design->canUndo()) << "nothing destroyed, history kept";

    UI::Window* made = makeWindow("Made", nullptr, Rect(20, 29, 0, 9), true);
    UI::Window* madeChild = makeWindow("MadeChild", made, Rect(0, 4, 0, 4), true);
    // Parent and child are both selected, though destroying the parent takes the child with it, so
    // the deletion must not touch the child a second time. The non-dynamic window survives and
    // stays selected, and this time the undo history is dropped.
    design->setSelection({made, madeChild, fixed});
    press(8);
    EXPECT_EQ(design->selection(), std::vector<UI::Window*>{fixed});
    EXPECT_EQ(designed().findTopLevelWindow("Made"), nullptr);
    EXPECT_FALSE(design->canUndo());
}

class PlacedWindow : public UI::Window {
public:
    PlacedWindow(UI::Frame& frame, UI::Window* parent, const String& name)
        : UI::Window(frame, parent, name) {
        // A creator gets no geometry, so the window brings its own size and the placing click
        // supplies just the position.
        setGeometry(0, 0, 30, 20);
    }
};

TEST_F(DesignEditingTest, PlacingANewWindowMakesItAtTheClick) {
    canvas->windowFactory().registerCreator(
        "Placed", [](UI::Frame& f, UI::Window* p, const String& n) { return new PlacedWindow(f, p, n); },
        std::type_index(typeid(PlacedWindow)));
    UI::Window* parent = makeWindow("Parent", nullptr, Rect(100, 299, 50, 149));
    int changes = 0;
    Trackable counting;
    aid()->designChanged.connect([&changes] { ++changes; }, counting.trackableInternals());

    design->beginPlaceNewWindow("Placed", parent, "New");
    EXPECT_EQ(design->statusText(), "Click to place the new Placed 'New'");
    // The click is in frame coordinates. The parent starts at (100, 50), so the new window lands
    // at (20, 10) inside it, with the 30 x 20 from its constructor.
    mouse(UI::Design::LeftDown, Point{120, 60});
    UI::Window* made = parent->childNamed("New");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->rect(), Rect(20, 49, 10, 29));
    EXPECT_EQ(design->selection(), std::vector<UI::Window*>{made});
    EXPECT_FALSE(design->promptActive());
    EXPECT_EQ(changes, 1);
}

TEST_F(DesignEditingTest, AFactoryThatMakesNothingEndsThePromptAndWritesNothing) {
    UI::Window* keep = makeWindow("Keep", nullptr, Rect(0, 9, 0, 9));
    design->selectOnly(keep);
    int changes = 0;
    Trackable counting;
    aid()->designChanged.connect([&changes] { ++changes; }, counting.trackableInternals());
    const std::size_t windows = designed().topLevelWindows().size();

    // No creator is registered under this name. The click still ends the prompt and announces one
    // change, but the windows, the selection and the undo history stay as they were.
    design->beginPlaceNewWindow("Unknown", nullptr, "New");
    mouse(UI::Design::LeftDown, Point{200, 100});
    EXPECT_FALSE(design->promptActive());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(designed().topLevelWindows().size(), windows);
    EXPECT_EQ(design->selection(), std::vector<UI::Window*>{keep});
    EXPECT_FALSE(design->canUndo());
}

TEST_F(DesignEditingTest, APlacementParentFromAnotherFrameIsRefused) {
    // Made in the widget fixture's main frame, not in the designed one, so the prompt must not
    // even start.
    UI::Window* elsewhere = new UI::Window(frame(), nullptr, "Elsewhere");
    design->beginPlaceNewWindow("Placed", elsewhere, "New");
    EXPECT_FALSE(design->promptActive());
}

} // namespace
