/*
 * Tests the window tree on its own, with the design aid's calls and signals raised by hand instead
 * of by design mode. Tests that need rows open the tree and then set the live design frame, which
 * builds a row for each window. From there selection, row keys, filters and lineage mode change
 * which rows are selected or visible. Row ids and windows map to each other both ways, and several
 * tests check that this holds after rows are removed or rebuilt.
 */
#include "DesignToolFixture.h"
#include "ShownLayout.h"

#include "Canvas/UI/Design/WindowTree.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Widgets/buttons/CheckBox.h"
#include "Canvas/UI/Widgets/display/Legend.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/TreeList.h"
#include "Canvas/UI/Widgets/lists/TreeListItem.h"
#include "Canvas/UI/Widgets/lists/TreeNode.h"
#include "Canvas/UI/Widgets/values/Edit.h"

#include "kvbase/util/ConfigFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using UI::WindowTree;

// The frame under design:
//
//   Mixer            Transport
//     Gain
//       Gain Knob
//     Pan
class WindowTreeTest : public DesignTest::DesignToolFixture {
protected:
    // The order of creation matters: rows list each parent before its children, and siblings in
    // the order they were made, which gives Mixer, Gain, Gain Knob, Pan, Transport.
    WindowTreeTest() {
        mixer = window("Mixer");
        gain = window("Gain", mixer);
        knob = window("Gain Knob", gain);
        pan = window("Pan", mixer);
        transport = window("Transport");
    }

    // Sets the raw tree pointer afresh. After toolHost.reset() a test must call this again before
    // it uses the tree.
    WindowTree& openTree() {
        toolHost = std::make_unique<UITest::FakeHostWindow>(*canvas, "Window Tree Host Window");
        tree = new WindowTree(toolFrame(), *aid);
        tree->setGeometry(0, 0, 650, 400);
        return *tree;
    }

    std::vector<std::string> rowNames(const std::vector<std::shared_ptr<UI::TreeNode>>& nodes) const {
        std::vector<std::string> names;
        for (const auto& node : nodes)
            names.push_back(node->name.toStdString());
        return names;
    }
    // Leaves out rows under a collapsed parent and rows that a filter hides; allRows() still has
    // them.
    std::vector<std::string> visibleRows() const { return rowNames(tree->treeList().visibleNodes()); }
    std::vector<std::string> allRows() const { return rowNames(tree->treeList().allNodes()); }

    // Looks the row up on each call, so it stays right after a rebuild, and gives null for a
    // window without a row.
    std::shared_ptr<UI::TreeNode> nodeOf(const UI::Window* window) const {
        const checked_value<unsigned int> id = tree->rowForWindow(window);
        UI::TreeListItem* row = id.valid ? tree->treeList().itemForId(id.value) : nullptr;
        return row ? row->node() : nullptr;
    }

    // The maps must invert each other and cover exactly the rows.
    void expectMapsMatchRows() const {
        const auto nodes = tree->treeList().allNodes();
        // Equal counts rule out entries left behind by removed rows; the loop then checks each
        // remaining row in both directions.
        EXPECT_EQ(tree->rowCount(), nodes.size());
        for (const auto& node : nodes) {
            EXPECT_EQ(tree->windowForRow(node->id), node->window) << node->name.toStdString();
            EXPECT_EQ(tree->rowForWindow(node->window).valueOr(0), node->id) << node->name.toStdString();
        }
    }

    UI::Window* mixer;
    UI::Window* gain;
    UI::Window* knob;
    UI::Window* pan;
    UI::Window* transport;
    WindowTree* tree = nullptr;
};

TEST_F(WindowTreeTest, OpensItsToolWindowEmptyAndFillsWhenAFrameIsDesigned) {
    openTree();
    EXPECT_EQ(toolHost->createdTitle, String("Window Tree"));
    // 75 to 724 is 650 pixels and 200 to 599 is 400, the size openTree() sets.
    EXPECT_EQ(toolHost->createdRect, UI::Rect(75, 724, 200, 599));
    EXPECT_EQ(toolHost->minimumWidth.valueOr(0), 320);
    EXPECT_EQ(toolHost->minimumHeight.valueOr(0), 200);
    EXPECT_TRUE(toolFrame().isDesignExcluded());
    EXPECT_EQ(toolFrame().modalOverlay(), tree);
    EXPECT_EQ(toolFrame().backgroundColor().valueOr(0), WindowTree::kBackgroundColor);
    EXPECT_EQ(tree->rowCount(), 0u);

    aid->setLiveDesignFrame(&frame());

    EXPECT_EQ(allRows(), (std::vector<std::string>{"Mixer", "Gain", "Gain Knob", "Pan", "Transport"}));
    EXPECT_EQ(nodeOf(knob)->parent, nodeOf(gain).get());
    EXPECT_EQ(nodeOf(pan)->parent, nodeOf(mixer).get());
    expectMapsMatchRows();
    // Rebuilt rows start collapsed.
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"Mixer", "Transport"}));

    // Taking the frame away must empty both the maps and the list.
    aid->setLiveDesignFrame(nullptr);
    EXPECT_EQ(tree->rowCount(), 0u);
    EXPECT_TRUE(tree->treeList().allNodes().empty());
}

TEST_F(WindowTreeTest, LegendAndControlsSitWhereTheLayoutPutsThem) {
    openTree();
    const UI::Legend& legend = tree->legend();
    ASSERT_EQ(legend.itemCount(), 4u);
    const std::vector<std::string> labels{"Hidden", "Disabled", "Created dynamically", "Has Layout"};
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(legend.itemLabel(i)->text(), String(labels[i]));

    const int h = 400;
    // Rect takes left, right, top, bottom with inclusive edges, so the list ends 10 pixels before
    // the right edge of the 650.
    EXPECT_EQ(tree->treeList().rect(), UI::Rect(10, 639, 10, 329));
    EXPECT_EQ(legend.rect().top, h - 64);
    EXPECT_EQ(tree->searchEdit().rect(), UI::Rect(144, 309, h - 44, h - 27));
    const UI::Window* propertyLabel = tree->childNamed("Property Label");
    ASSERT_NE(propertyLabel, nullptr);
    EXPECT_EQ(propertyLabel->rect().left, 310 + 40);
    // The right edge is inclusive: 1 steps past the label and 5 is the gap.
    EXPECT_EQ(tree->propertyEdit().rect().left, propertyLabel->rect().right + 1 + 5);
    EXPECT_EQ(tree->lineageCheckBox().rect(), UI::Rect(10, 23, h - 24, h - 11));
    EXPECT_EQ(tree->valueCheckBox().rect(), UI::Rect(350, 363, h - 24, h - 11));
    // 160 pixels after its check box, or clear of the box's label where
    // the label is longer; both edits stop at the tree list's right edge.
    const UI::MultiText* valueLabel = tree->valueCheckBox().label();
    ASSERT_NE(valueLabel, nullptr);
    // 364 is the first pixel after the check box, so the edit starts at 524 or further right. A
    // label ending at 530 would move it to 536.
    EXPECT_EQ(tree->valueEdit().rect().left, std::max(364 + 160, valueLabel->rect().right + 1 + 5));
    // From 524 the full width would end at 689, so the limit of 639 applies here.
    EXPECT_EQ(tree->valueEdit().rect().right, std::min(tree->valueEdit().rect().left + 165, 639));
    EXPECT_EQ(tree->propertyEdit().rect().right, std::min(tree->propertyEdit().rect().left + 165, 639));
}

TEST_F(WindowTreeTest, RowColourFollowsTheFirstStateThatHolds) {
    struct Case {
        const char* name;
        bool visible;
        bool enabled;
        bool dynamic;
        const char* layoutName;
        std::uint32_t expected; // 0: the row's default colour
    };
    // Cases with two states fix the order of precedence: layout before hidden, hidden before
    // disabled, disabled before dynamic.
    const Case cases[] = {
        {"hidden with layout", false, true, false, "Panel", WindowTree::kHasLayoutColor},
        {"hidden and disabled", false, false, false, "", WindowTree::kHiddenColor},
        {"disabled and dynamic", true, false, true, "", WindowTree::kDisabledColor},
        {"dynamic", true, true, true, "", WindowTree::kDynamicColor},
        {"plain", true, true, false, "", 0},
    };
    // The windows get their states before the frame is set, so the rows are built with the final
    // colours.
    for (const Case& c : cases) {
        UI::Window* made = window(c.name, transport);
        if (!c.visible)
            made->hide();
        made->setEnabled(c.enabled);
        made->setCreatedDynamically(c.dynamic);
        made->setLayoutName(c.layoutName);
    }
    openTree();
    aid->setLiveDesignFrame(&frame());
    // Mixer is visible, enabled, not dynamic and without a layout name, so its row shows the
    // default colour.
    const std::uint32_t defaultColor = tree->treeList().itemForId(tree->rowForWindow(mixer).value)->color();
    for (const Case& c : cases) {
        const UI::Window* made = transport->childNamed(c.name);
        const auto node = nodeOf(made);
        ASSERT_TRUE(node) << c.name;
        EXPECT_EQ(node->row->color(), c.expected ? c.expected : defaultColor) << c.name;
    }
}

TEST_F(WindowTreeTest, RowSelectionAndDesignSelectionFollowEachOther) {
    openTree();
    aid->setLiveDesignFrame(&frame());

    // The rows start collapsed, so selecting the knob has to open Mixer and Gain to bring its row
    // into view.
    aid->setSelection({knob});
    EXPECT_TRUE(nodeOf(knob)->selected);
    EXPECT_FALSE(nodeOf(mixer)->collapsed);
    EXPECT_FALSE(nodeOf(gain)->collapsed);
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"Mixer", "Gain", "Gain Knob", "Pan", "Transport"}));

    // A click on a row, then a Ctrl click on another: the design selects
    // exactly those windows.
    tree->treeList().onRowClicked(nodeOf(pan));
    EXPECT_EQ(aid->selectedWindows(), (std::vector<UI::Window*>{pan}));
    // Simulates a held Ctrl key, which adds to the selection. It is released right after the click
    // so that later steps are not affected.
    platform->control = true;
    tree->treeList().onRowClicked(nodeOf(transport));
    platform->control = false;
    EXPECT_EQ(aid->selectedWindows(), (std::vector<UI::Window*>{pan, transport}));
    EXPECT_FALSE(nodeOf(knob)->selected);

    // The row keys of design mode.
    aid->setSelection({gain});
    tree->selectNextRow();
    EXPECT_EQ(aid->selectedWindows(), (std::vector<UI::Window*>{knob}));
    // The first step goes from Gain Knob back to Gain, the second to Mixer.
    tree->selectPreviousRow();
    tree->selectPreviousRow();
    EXPECT_EQ(aid->selectedWindows(), (std::vector<UI::Window*>{mixer}));
    // Collapsing Mixer hides Gain, Gain Knob and Pan. Gain keeps its own expanded state, so
    // expanding Mixer brings all five rows back.
    tree->setSelectedExpanded(false);
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"Mixer", "Transport"}));
    tree->setSelectedExpanded(true);
    EXPECT_EQ(visibleRows().size(), 5u);

    // Windows without a row (made since the last rebuild) are left out.
    aid->setSelection({window("Late")});
    for (const auto& node : tree->treeList().allNodes())
        EXPECT_FALSE(node->selected) << node->name.toStdString();
}

TEST_F(WindowTreeTest, ADestroyedWindowLeavesWithItsSubtreeAndNoRebuild) {
    openTree();
    aid->setLiveDesignFrame(&frame());
    // The ids are kept to compare after the removal: the remaining rows must keep theirs.
    const unsigned int transportRow = tree->rowForWindow(transport).value;
    const unsigned int panRow = tree->rowForWindow(pan).value;

    // The signal is sent while the window and its child still exist, so the tree can still find
    // the whole subtree; the delete follows.
    aid->windowDestroyed.emit(gain);
    delete gain;

    EXPECT_EQ(allRows(), (std::vector<std::string>{"Mixer", "Pan", "Transport"}));
    EXPECT_FALSE(tree->rowForWindow(knob).valid);
    EXPECT_FALSE(tree->rowForWindow(gain).valid);
    EXPECT_EQ(tree->rowForWindow(transport).valueOr(0), transportRow);
    EXPECT_EQ(tree->rowForWindow(pan).valueOr(0), panRow);
    expectMapsMatchRows();

    // A window without a row is ignored.
    UI::Window stray(toolFrame(), nullptr, "Stray");
    aid->windowDestroyed.emit(&stray);
    EXPECT_EQ(tree->rowCount(), 3u);

    // New windows come with the next design change.
    window("Late", transport);
    // The rebuild adds the late window below Transport, and the maps must match the new rows.
    aid->designChanged.emit();
    EXPECT_EQ(allRows(), (std::vector<std::string>{"Mixer", "Pan", "Transport", "Late"}));
    expectMapsMatchRows();
}

TEST_F(WindowTreeTest, NameAndPropertyFiltersPassToTheTreeList) {
    openTree();
    aid->setLiveDesignFrame(&frame());

    // The filter text is trimmed and put in lower case before it reaches the list.
    tree->searchEdit().setText(" KNOB ");
    EXPECT_EQ(tree->treeList().filterText(), String("knob"));
    tree->searchEdit().setText("");

    pan->addProperty<String>("Role", "String", "balance");
    knob->addProperty<String>("Role", "String", "level");
    // The value filter does nothing without a property name.
    tree->valueCheckBox().setChecked(true);
    tree->valueEdit().setText("balance");
    // With no property name the value is ignored, so the two collapsed top-level rows show as
    // before.
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"Mixer", "Transport"}));

    tree->propertyEdit().setText("Role");
    EXPECT_EQ(tree->treeList().filterPropertyName(), String("Role"));
    // Only Pan has the value "balance"; Mixer stays visible as its parent.
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"Mixer", "Pan"}));

    tree->valueCheckBox().setChecked(false);
    // Without the value check, having the property is enough, so Gain Knob matches too and brings
    // in its parent Gain. Transport has no such property and stays out.
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"Mixer", "Gain", "Gain Knob", "Pan"}));

    tree->propertyEdit().setText("");
    EXPECT_EQ(tree->treeList().filterPropertyName(), String(""));
}

TEST_F(WindowTreeTest, LineageModeClearsTheNameFilterAndShowsTheSelectedLineage) {
    openTree();
    aid->setLiveDesignFrame(&frame());
    aid->setSelection({gain});
    // Gives lineage mode a name filter to clear; "pan" would otherwise hide the selected Gain.
    tree->searchEdit().setText("pan");

    tree->lineageCheckBox().setChecked(true);
    EXPECT_FALSE(tree->searchEdit().isEnabled());
    EXPECT_EQ(tree->searchEdit().getText(), String(""));
    EXPECT_EQ(tree->treeList().filterText(), String(""));
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"Mixer", "Gain"}));

    // The lineage follows the design selection.
    aid->setSelection({transport});
    // Transport is a top-level window without parents, so its lineage is a single row.
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"Transport"}));

    tree->lineageCheckBox().setChecked(false);
    EXPECT_TRUE(tree->searchEdit().isEnabled());
    EXPECT_EQ(tree->searchEdit().getText(), String(""));
    // Mixer is still open from the selection of Gain. Gain itself was never opened, so Gain Knob
    // stays hidden.
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"Mixer", "Gain", "Pan", "Transport"}));
}

TEST_F(WindowTreeTest, LineageSettingOutlivesTheTree) {
    openTree();
    tree->lineageCheckBox().setChecked(true);
    // The setting is stored as soon as the box is checked. The default of false means that a
    // missing entry fails here.
    EXPECT_TRUE(canvas->configFile()->getBool("WindowTreeShowSelectionOnly", false));

    toolHost.reset();
    openTree();
    EXPECT_TRUE(tree->lineageCheckBox().isChecked());
    // The restored setting must reach the list and the search edit as well as the check box.
    EXPECT_TRUE(tree->treeList().showSelectedOnly);
    EXPECT_FALSE(tree->searchEdit().isEnabled());
}

// At the size it opens at, the filter rows stay inside the window and clear
// of one another's texts.
TEST_F(WindowTreeTest, AtItsDefaultSizeNothingShownMeetsAnotherOrIsCut) {
    WindowTree& opened = openTree();
    // The layout check below takes the size as plain numbers, so they must agree with the geometry
    // openTree() sets.
    ASSERT_EQ(opened.width(), 650);
    ASSERT_EQ(opened.height(), 400);
    DesignTest::expectSoundLayout(opened, 650, 400);
}

} // namespace
