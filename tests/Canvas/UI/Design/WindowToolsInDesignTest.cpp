/*
 * Runs the window tree and the window maker against a frame in real design mode, both opened
 * through the design aid. Mouse and key input enters by drag() and press(), and the effect is read
 * from the design selection, the tree's rows and the windows created. The tool makers must be
 * registered before a tool is opened, and a live design frame must be set before the tree has rows
 * or the maker can place anything.
 */
#include "DesignFixture.h"

#include "Canvas/UI/Design/DesignToolHost.h"
#include "Canvas/UI/Design/WindowMaker.h"
#include "Canvas/UI/Design/WindowTree.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Widgets/buttons/CheckBox.h"
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/ComboBox.h"
#include "Canvas/UI/Widgets/lists/TreeList.h"
#include "Canvas/UI/Widgets/lists/TreeListItem.h"
#include "Canvas/UI/Widgets/lists/TreeNode.h"
#include "Canvas/UI/Widgets/values/Edit.h"
#include "Canvas/UI/WindowFactory.h"
#include "Canvas/UI/WindowFactoryRegistration.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using UI::DesignTool;
using UI::DesignToolHost;

// Its fixed size of 30 x 20 lets a test work out the rectangle of a window made by a single click.
class PlacedPanel : public UI::Window {
public:
    PlacedPanel(UI::Frame& frame, UI::Window* parent, const String& name)
        : UI::Window(frame, parent, name) {
        setSize(30, 20);
    }
};

// The window tree and the window maker opened by the design aid of a frame
// in design mode, with the design tools' own design mode behind them.
class WindowToolsInDesignTest : public DesignTest::DesignFixture {
protected:
    // Child rectangles are relative to the parent: with the panel at 10, 10 the knob covers 15 to
    // 34 both ways in the frame, and the fader 50 to 69 across and 15 to 34 down. The tests choose
    // their click points by this.
    WindowToolsInDesignTest() {
        UI::WindowTree::registerTool();
        UI::WindowMaker::registerTool();
        UI::WindowFactoryRegistration::registerClass<PlacedPanel>(canvas->windowFactory(), "Panel");
        panel = makeWindow("Panel", nullptr, UI::Rect(10, 109, 10, 109));
        knob = makeWindow("Knob", panel, UI::Rect(5, 24, 5, 24));
        fader = makeWindow("Fader", panel, UI::Rect(40, 59, 5, 24));
        turnOn();
    }
    // The makers are registered with the class, not with a host object, so they would otherwise
    // stay in place for later tests.
    ~WindowToolsInDesignTest() override {
        DesignToolHost::registerMaker(DesignTool::WindowTree, nullptr);
        DesignToolHost::registerMaker(DesignTool::WindowMaker, nullptr);
    }

    // Shows the tool on each call, so a test that needs the tree to be absent must not call this
    // or rowSelected().
    UI::WindowTree& tree() {
        aid()->showWindowTree();
        return *dynamic_cast<UI::WindowTree*>(aid()->toolHost(DesignTool::WindowTree)->window());
    }
    UI::WindowMaker& maker() {
        aid()->showWindowMaker();
        return *dynamic_cast<UI::WindowMaker*>(aid()->toolHost(DesignTool::WindowMaker)->window());
    }
    // A window without a row counts as not selected.
    bool rowSelected(const UI::Window* window) {
        const checked_value<unsigned int> id = tree().rowForWindow(window);
        return id.valid && tree().treeList().itemForId(id.value)->node()->selected;
    }

    UI::Window* panel;
    UI::Window* knob;
    UI::Window* fader;
};

TEST_F(WindowToolsInDesignTest, RowsAndTheDesignSelectionFollowEachOther) {
    ASSERT_NE(aid(), nullptr);
    aid()->setLiveDesignFrame(&designed());
    UI::WindowTree& shown = tree();
    // The frame's three windows and design mode's own hidden mouse proxy.
    ASSERT_EQ(shown.rowCount(), 4u);

    // A click in the frame selects the row.
    drag(UI::Point{20, 20}, UI::Point{20, 20});
    EXPECT_EQ(design->selection(), (std::vector<UI::Window*>{knob}));
    EXPECT_TRUE(rowSelected(knob));

    // Design mode's row keys move through the tree, and the design follows.
    press('0');
    EXPECT_EQ(design->selection(), (std::vector<UI::Window*>{fader}));
    EXPECT_TRUE(rowSelected(fader));
    EXPECT_FALSE(rowSelected(knob));
    press('9');
    press('9');
    EXPECT_EQ(design->selection(), (std::vector<UI::Window*>{panel}));
    // 189 collapses the selected row and 187 expands it again.
    press(189);
    EXPECT_TRUE(tree().treeList().itemForId(tree().rowForWindow(panel).value)->node()->collapsed);
    press(187);
    EXPECT_FALSE(tree().treeList().itemForId(tree().rowForWindow(panel).value)->node()->collapsed);

    // A row picked in the tree becomes the design's selection.
    tree().treeList().onRowClicked(tree().treeList().itemForId(tree().rowForWindow(fader).value)->node());
    EXPECT_EQ(design->selection(), (std::vector<UI::Window*>{fader}));

    // In lineage mode only the selection's line stays.
    tree().lineageCheckBox().setChecked(true);
    std::vector<String> rows;
    for (const auto& node : tree().treeList().visibleNodes())
        rows.push_back(node->name);
    // Fader is still selected, so its parent Panel stays with it, while its sibling Knob and the
    // mouse proxy drop out.
    EXPECT_EQ(rows, (std::vector<String>{"Panel", "Fader"}));
    tree().lineageCheckBox().setChecked(false);
}

TEST_F(WindowToolsInDesignTest, RowKeysDoNothingBeforeTheTreeExists) {
    press('0');
    press(187);
    EXPECT_TRUE(design->selection().empty());
    // The keys must not open the tree as a side effect either.
    EXPECT_EQ(aid()->toolHost(DesignTool::WindowTree), nullptr);
}

TEST_F(WindowToolsInDesignTest, AWindowDeletedInDesignLeavesTheTree) {
    aid()->setLiveDesignFrame(&designed());
    ASSERT_EQ(tree().rowCount(), 4u);
    // Knob and Fader go with their parent, which leaves the mouse proxy's row. The test emits no
    // signal itself: the deletion alone has to reach the tree.
    delete panel;
    EXPECT_EQ(tree().rowCount(), 1u);
    EXPECT_FALSE(tree().rowForWindow(knob).valid);
    EXPECT_EQ(tree().treeList().allNodes().size(), 1u);
}

TEST_F(WindowToolsInDesignTest, TheMakerCreatesTheChosenTypeWhereTheNextClickFalls) {
    aid()->setLiveDesignFrame(&designed());
    UI::WindowMaker& made = maker();
    ASSERT_EQ(made.typeCombo().selectedText(), String("Panel"));
    made.nameEdit().setAccessibleValueFromText("Meter");
    made.createClicked();
    EXPECT_EQ(made.parentText().text(), String("Click to place the new Panel 'Meter'"));
    EXPECT_TRUE(design->promptActive());

    // This point is outside the panel and becomes the new window's top left corner: 200 to 229 is
    // 30 pixels, 150 to 169 is 20.
    drag(UI::Point{200, 150}, UI::Point{200, 150});

    UI::Window* meter = designed().findTopLevelWindow("Meter");
    ASSERT_NE(meter, nullptr);
    EXPECT_TRUE(meter->createdDynamically());
    EXPECT_EQ(meter->frameRect(), UI::Rect(200, 229, 150, 169));
    EXPECT_FALSE(design->promptActive());
    EXPECT_TRUE(made.typeCombo().isEnabled());
    EXPECT_TRUE(made.nameEdit().isEnabled());
    EXPECT_EQ(made.nameEdit().getText(), String(""));
    EXPECT_FALSE(made.createButton().isEnabled());
    // The tree shows the new window, selected.
    EXPECT_TRUE(rowSelected(meter));
}

TEST_F(WindowToolsInDesignTest, TheWindowSelectedAloneParentsTheNewWindow) {
    aid()->setLiveDesignFrame(&designed());
    // Inside the panel but clear of the knob and the fader, so the panel itself is selected. The
    // maker is opened afterwards and must pick up that selection.
    drag(UI::Point{80, 80}, UI::Point{80, 80});
    ASSERT_EQ(design->selection(), (std::vector<UI::Window*>{panel}));
    UI::WindowMaker& made = maker();
    EXPECT_EQ(made.parentText().text(), String("Parent: Panel"));
    made.nameEdit().setAccessibleValueFromText("Inner");
    made.createClicked();
    drag(UI::Point{80, 60}, UI::Point{80, 60});
    UI::Window* inner = panel->childNamed("Inner");
    ASSERT_NE(inner, nullptr);
    // The click at 80, 60 less the panel's origin at 10, 10 gives 70, 50 in the parent's
    // coordinates.
    EXPECT_EQ(inner->rect().left, 70);
    EXPECT_EQ(inner->rect().top, 50);
}

} // namespace
