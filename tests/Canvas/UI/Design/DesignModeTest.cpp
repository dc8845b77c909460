/*
 * Checks when design mode is active and what happens to its state as it goes on and off, as
 * selections change and as windows die. The canvas toggle is just a request: updateActive(), or a
 * tick of the frame, weighs it against the settings, the exclusion and the host's visibility. Once
 * active, the design sees mouse and key events ahead of the frame, and its selection, guides,
 * prompts and undo records refer to live windows. A window that is destroyed must therefore drop
 * out of them all.
 */
#include "DesignFixture.h"

#include "Canvas/UI/Widgets/buttons/PushButton.h"

#include <gtest/gtest.h>

namespace {

using DesignTest::DesignFixture;
using UI::Point;
using UI::Rect;

class DesignModeTest : public DesignFixture {};

// When design mode is on: the settings, the canvas's toggle, the design
// aid's force switch, the frame's exclusion and its host window's state.
struct ActivationCase {
    const char* what;
    bool enable;
    bool prevent;
    bool toggle;
    bool force;
    bool excluded;
    bool hostShown;
    // The expected result: enabled, not prevented, toggled or forced, not excluded, and the host
    // shown. One failed condition is enough to keep the mode off.
    bool active;
};

class DesignActivationTest : public DesignFixture, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(DesignActivationTest, FollowsTheSettingsAndSwitches) {
    const ActivationCase& c = GetParam();
    setSetting("RuntimeDesignEnable", c.enable ? 1 : 0);
    setSetting("PreventRuntimeDesign", c.prevent ? 1 : 0);
    // The design was created by the fixture before these values were written, so it has to read
    // them again.
    design->readSettings();
    if (!c.hostShown)
        designHost->hide();
    // This flips the switch instead of setting it, so it is called just when force is wanted. The
    // aid is obtained here because the mode has not been on yet.
    if (c.force)
        UI::DesignAid::obtain(*canvas)->toggleForceDesign();
    designed().setDesignExcluded(c.excluded);
    canvas->setDesignToggle(c.toggle);
    design->updateActive();
    EXPECT_EQ(design->isActive(), c.active) << c.what;
}

// The first three rows show that either the toggle or the force switch suffices, but that one of
// them is needed. The rest break one condition each; the prevented row has toggle and force both
// set and still stays off.
INSTANTIATE_TEST_SUITE_P(
    Table, DesignActivationTest,
    ::testing::Values(ActivationCase{"enabled, toggled", true, false, true, false, false, true, true},
                      ActivationCase{"enabled, forced by the design aid", true, false, false, true, false, true, true},
                      ActivationCase{"enabled, nothing asks", true, false, false, false, false, true, false},
                      ActivationCase{"not enabled", false, false, true, true, false, true, false},
                      ActivationCase{"enabled and prevented", true, true, true, true, false, true, false},
                      ActivationCase{"excluded frame", true, false, true, false, true, true, false},
                      ActivationCase{"hidden host window", true, false, true, false, false, false, false}));

TEST_F(DesignModeTest, AHiddenHostTurnsOnAtTheFirstTickAfterItIsShown) {
    designHost->hide();
    turnOn();
    EXPECT_FALSE(design->isActive());
    designHost->show(true);
    // Nothing here calls updateActive() after the host is shown; the tick alone has to notice that
    // the toggle now takes effect.
    designed().tick();
    EXPECT_TRUE(design->isActive());
}

TEST_F(DesignModeTest, SwitchingOnMakesTheOneByOneHostWindowAndOffRemovesIt) {
    const std::size_t before = platform->hostWindows.size();
    // Set before switching on, to show that the host window's rectangle does not depend on where
    // the designed window sits: it is still created at (1,1), one pixel in size because the edges
    // are inclusive.
    platform->clientOrigins[designHost->nativeWindow()] = Point{300, 200};
    turnOn();
    ASSERT_EQ(platform->hostWindows.size(), before + 2) << "the design aid's host and the design host";
    UITest::FakeHostWindow* host = nullptr;
    // Two host windows were added, so the design's own one is looked up by name and not by
    // position.
    for (UITest::FakeHostWindow* made : platform->hostWindows) {
        if (made->name == "Runtime Design Host Window")
            host = made;
    }
    ASSERT_TRUE(host);
    EXPECT_EQ(host->createdTitle, "Dynamic Layout");
    EXPECT_EQ(host->createdRect, Rect(1, 1, 1, 1));
    // An excluded frame cannot enter design mode, which keeps the tool's own window from being
    // designed in turn.
    EXPECT_TRUE(host->frame()->isDesignExcluded());
    EXPECT_TRUE(host->visible);
    EXPECT_EQ(host->events.back(), "showWithoutActivating");
    EXPECT_TRUE(canvas->designModeAllowed()) << "restored after the host window was made";
    ASSERT_TRUE(aid());
    EXPECT_EQ(aid()->liveDesignFrame(), &designed());

    canvas->setDesignToggle(false);
    design->updateActive();
    EXPECT_FALSE(design->isActive());
}

TEST_F(DesignModeTest, SwitchingOffClearsTheSelectionAndPromptButKeepsTheRest) {
    turnOn();
    UI::Window* a = makeWindow("A", nullptr, Rect(0, 9, 0, 9));
    UI::Window* b = makeWindow("B", nullptr, Rect(20, 29, 0, 9));
    design->setSelection({a, b});
    design->toggleNoSelect();
    // Selected once more so that there is a selection to clear, whatever marking the windows did
    // to it.
    design->setSelection({a, b});
    design->addGuide(40, 0);
    design->beginGeometryChange();
    design->beginAlign(false);
    ASSERT_TRUE(design->promptActive());

    canvas->setDesignToggle(false);
    design->updateActive();
    EXPECT_TRUE(design->selection().empty());
    EXPECT_FALSE(design->promptActive());
    // Guides, no-select marks and undo steps outlive the mode, so switching off and on again loses
    // no work. What goes is the state tied to the current interaction.
    EXPECT_EQ(design->guides(0), std::vector<int>{40});
    EXPECT_TRUE(design->hasNoSelectWindows());
    EXPECT_TRUE(design->canUndo());
}

TEST_F(DesignModeTest, EventsReachDesignModeBeforeTheFrameOnlyWhileOn) {
    UI::Window* a = makeWindow("A", nullptr, Rect(10, 59, 10, 39));
    // While the mode is off the event is reported as not handled, which leaves it to the frame.
    EXPECT_FALSE(design->handleMouse(UI::Design::LeftDown, Point{20, 20}));
    turnOn();
    // These two go in through the frame's own entry points, to prove that the frame asks the
    // design first. The click selects the window, and the key counts as handled too.
    EXPECT_TRUE(designed().handleMouseEvent(UITest::kLeftDown, Point{20, 20}, UITest::kLeftButton, 0));
    EXPECT_EQ(design->selection(), std::vector<UI::Window*>{a});
    EXPECT_TRUE(designed().handleKeyEvent(UITest::kKeyDown, 'P', 0, 0, false));
    // Alt+F4 and Alt+Space stay the window manager's.
    hold(false, false, true);
    // press() passes no modifiers here; Alt is known from the platform's key state set by hold().
    EXPECT_FALSE(press(115));
    EXPECT_FALSE(press(32));
}

TEST_F(DesignModeTest, SelectionWalksParentsChildrenAndSiblings) {
    turnOn();
    UI::Window* parent = makeWindow("Parent", nullptr, Rect(0, 199, 0, 99));
    UI::Window* first = makeWindow("First", parent, Rect(0, 9, 0, 9));
    UI::Window* second = makeWindow("Second", parent, Rect(20, 29, 0, 9));
    UI::Window* third = makeWindow("Third", parent, Rect(40, 49, 0, 9));
    int edits = 0;
    Trackable counting;
    design->edited.connect([&edits] { ++edits; }, counting.trackableInternals());

    design->selectOnly(third);
    // Third is the last child, so going forward wraps round to First; going backward from it gives
    // Second.
    design->selectSibling(true);
    EXPECT_EQ(design->selection(), std::vector<UI::Window*>{first});
    design->selectOnly(third);
    design->selectSibling(false);
    EXPECT_EQ(design->selection(), std::vector<UI::Window*>{second});
    design->selectParent();
    EXPECT_EQ(design->selection(), std::vector<UI::Window*>{parent});
    design->selectChild();
    EXPECT_EQ(design->selection(), std::vector<UI::Window*>{first});
    // Two selectOnly() calls, two sibling steps, one parent and one child step: each signals once.
    EXPECT_EQ(edits, 6);
}

TEST_F(DesignModeTest, ClicksSelectCompositeControlsWholeAndSkipNoSelectWindows) {
    turnOn();
    UI::Window* panel = makeWindow("Panel", nullptr, Rect(0, 299, 0, 199));
    auto* button = new UI::PushButton(designed(), panel, "Button");
    button->setGeometry(10, 10, 80, 20);
    UI::Window* part = makeWindow("Part", button, Rect(0, 39, 0, 19));
    UI::Window* over = makeWindow("Over", panel, Rect(100, 149, 10, 59));
    UI::Window* inner = makeWindow("Inner", over, Rect(0, 19, 0, 19));
    (void)part;

    // Part lies under the point and is the deeper window, yet the push button is picked as a
    // whole. Over is a plain window, so its child Inner can be picked.
    EXPECT_EQ(design->windowAt(Point{15, 15}), button) << "the part inside the button is not picked";
    EXPECT_EQ(design->windowAt(Point{105, 15}), inner);
    design->selectOnly(over);
    design->toggleNoSelect();
    EXPECT_EQ(design->infoText(), "Toggled no-select state for selected windows");
    EXPECT_EQ(design->windowAt(Point{105, 15}), panel) << "the marked window and its children are skipped";
    design->clearNoSelect();
    EXPECT_EQ(design->windowAt(Point{105, 15}), inner);
}

TEST_F(DesignModeTest, StatusLineDescribesOneOrSeveralWindows) {
    turnOn();
    EXPECT_EQ(design->statusText(), "No windows selected");
    UI::Window* outer = makeWindow("Outer", nullptr, Rect(100, 399, 50, 199));
    UI::Window* left = makeWindow("Left", outer, Rect(10, 29, 5, 14));
    UI::Window* holder = makeWindow("Holder", outer, Rect(50, 149, 50, 99));
    UI::Window* deep = makeWindow("Deep", holder, Rect(5, 14, 5, 24));
    design->selectOnly(left);
    EXPECT_EQ(design->statusText(), "Left [10,5 20x10]");
    // Left and Deep have different parents, so the position is given relative to Outer, which
    // contains both. Deep starts at 100 + 50 + 5 = 155 and 50 + 50 + 5 = 105 in the frame.
    design->setSelection({left, deep});
    // Frame union {110..164, 55..124}, relative to Outer at (100, 50).
    EXPECT_EQ(design->statusText(), "2 windows [10,5 55x70]");
}

TEST_F(DesignModeTest, SelectedGuidesMoveTogetherAndDelete) {
    turnOn();
    design->addGuide(10, 0);
    design->addGuide(30, 0);
    design->addGuide(200, 0);
    // One pixel beside the guide at 10 still hits it. The plain click leaves just that guide
    // selected, and the Shift click at 29 adds the one at 30.
    mouse(UI::Design::LeftDown, Point{11, 100});
    mouse(UI::Design::LeftUp, Point{11, 100});
    hold(true, false, false);
    mouse(UI::Design::LeftDown, Point{29, 100});
    mouse(UI::Design::LeftUp, Point{29, 100});
    hold(false, false, false);
    EXPECT_EQ(design->selectedGuidePositions(0), (std::vector<int>{10, 30}));
    // The position is meant for the first selected guide and the others keep their distance: 10
    // goes to 50, a shift of 40, so 30 goes to 70.
    design->moveSelectedGuides(50, 0);
    EXPECT_EQ(design->guides(0), (std::vector<int>{50, 70, 200}));
    // Each guide is clamped by itself, so both end at 470 and their distance of 20 is lost. The
    // limit is the frame's width, one past its last column.
    design->moveSelectedGuides(kFrameWidth + 100, 0);
    EXPECT_EQ(design->guides(0), (std::vector<int>{kFrameWidth, kFrameWidth, 200})) << "clamped to the frame";
    design->deleteSelectedGuides();
    EXPECT_EQ(design->guides(0), std::vector<int>{200});
    EXPECT_TRUE(design->selectedGuidePositions(0).empty());
}

TEST_F(DesignModeTest, ARemovedWindowLeavesEveryPlaceThatHeldIt) {
    turnOn();
    UI::Window* keep = makeWindow("Keep", nullptr, Rect(300, 349, 0, 49), true);
    UI::Window* doomed = makeWindow("Doomed", nullptr, Rect(0, 99, 0, 99), true);
    UI::Window* child = makeWindow("Child", doomed, Rect(0, 9, 0, 9), true);
    std::vector<UI::Window*> destroyed;
    Trackable recording;
    aid()->windowDestroyed.connect([&destroyed](UI::Window* w) { destroyed.push_back(w); },
                                   recording.trackableInternals());

    design->setSelection({child});
    // From here to the press, each step makes another store refer to a window that is about to
    // die: the undo step holds the child, the A/B records the selected windows, the reparent list
    // the child, and the mouse press the parent.
    design->beginGeometryChange();
    design->setSelection({doomed, keep});
    design->abAll();
    design->beginReparent({child});
    design->endPrompt();
    hold(false, true, false);
    mouse(UI::Design::LeftDown, Point{50, 50});
    EXPECT_EQ(design->pressedWindow(), doomed);

    // Deleted in the middle of a press. The child goes first, and each destruction is announced on
    // its own.
    delete doomed;
    EXPECT_EQ(design->selection(), std::vector<UI::Window*>{keep});
    EXPECT_EQ(design->pressedWindow(), nullptr);
    EXPECT_TRUE(design->reparentWindows().empty());
    EXPECT_EQ(destroyed, (std::vector<UI::Window*>{child, doomed}));
    // The stores go on working with what is left.
    mouse(UI::Design::MouseMove, Point{8, 8});
    mouse(UI::Design::LeftUp, Point{8, 8});
    hold(false, false, false);
    while (design->canUndo())
        design->undo();
    // Keep was never moved, so replaying the whole history must leave it in place, even though
    // steps in it were recorded for windows that are gone.
    EXPECT_EQ(keep->rect(), Rect(300, 349, 0, 49));
    design->abAll();
    design->abAll();
}

TEST_F(DesignModeTest, GuideImageAlphaIsStoredAndClamped) {
    // The default is a fifth of the full 255. The value can be set with design mode off, and too
    // large a one is cut to 255.
    EXPECT_EQ(design->guideImageAlpha(), 51);
    design->setGuideImageAlpha(128);
    EXPECT_EQ(design->guideImageAlpha(), 128);
    design->setGuideImageAlpha(1000);
    EXPECT_EQ(design->guideImageAlpha(), 255);
}

} // namespace
