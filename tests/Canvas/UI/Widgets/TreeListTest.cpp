/*
 * Drives a tree list through adding, filtering, selecting, clicking, drawing and removing nodes,
 * and compares the outcome largely as lists of node names. A parent is named by its window, so
 * parents go in before their children. The tree and the rows shown are separate state: after a
 * node's collapsed flag is set directly, a call such as rebuildRows() or setFilterText() must
 * follow before the rows are read. Drawing is checked on single windows through a recorder.
 */
#include "DrawRecorder.h"
#include "WidgetFixture.h"

#include "Canvas/UI/Widgets/lists/TreeList.h"
#include "Canvas/UI/Widgets/lists/TreeListItem.h"
#include "Canvas/UI/Widgets/lists/TreeListLineOverlay.h"
#include "Canvas/UI/Widgets/lists/TreeNode.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Kind = WidgetTest::DrawRecorder::Kind;
using UI::TreeList;

// A tree list 300 x 200 over windows made for the nodes:
//
//   Mixer                      Transport
//     Gain                       Play
//       Gain Knob                Stop
//     Pan
class TreeListTest : public WidgetTest::WidgetFixture {
protected:
    TreeListTest() {
        list = new TreeList(frame(), nullptr, "Tree");
        list->setGeometry(0, 0, 300, 200);
    }
    // The list goes first because its nodes point at these windows; the fixture owns both through
    // raw pointers.
    ~TreeListTest() override {
        delete list;
        for (UI::Window* window : windows)
            delete window;
    }

    UI::Window* window(const char* name) {
        windows.push_back(new UI::Window(frame(), nullptr, name));
        return windows.back();
    }
    // Returns the new node's id, or 0 when the list refuses the node. Ids start at 1, so 0 cannot
    // be mistaken for one. A repeated name replaces the entry in byName, while windows still holds
    // the older window for deletion.
    unsigned int add(const char* name, UI::Window* parent = nullptr) {
        UI::Window* own = window(name);
        byName[name] = own;
        return list->addNode(name, false, parent, own).valueOr(0);
    }
    // The order matters: byName[...] on a name not yet added would insert a null window, and a
    // null parent makes a top-level node instead of a child. On a fresh list the ids run from 1
    // for Mixer to 7 for Stop.
    void buildSample() {
        add("Mixer");
        add("Gain", byName["Mixer"]);
        add("Gain Knob", byName["Gain"]);
        add("Pan", byName["Mixer"]);
        add("Transport");
        add("Play", byName["Transport"]);
        add("Stop", byName["Transport"]);
    }
    // Writes the flags on the nodes themselves, which leaves the rows as they were; rebuildRows()
    // then brings them into line.
    void expandAll() {
        for (const auto& node : list->allNodes())
            node->collapsed = false;
        list->rebuildRows();
    }
    unsigned int idOf(const char* name) const {
        for (const auto& node : list->allNodes())
            if (node->name == name)
                return node->id;
        return 0;
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> names;
        for (const auto& node : list->visibleNodes())
            names.push_back(node->name.toStdString());
        return names;
    }
    // Names come in allNodes() order, not in the order of selection, so expected lists do not
    // follow the clicks.
    std::vector<std::string> selected() const {
        std::vector<std::string> names;
        for (const auto& node : list->allNodes())
            if (node->selected)
                names.push_back(node->name.toStdString());
        return names;
    }

    TreeList* list = nullptr;
    std::vector<UI::Window*> windows;
    std::map<std::string, UI::Window*> byName;
};

using Names = std::vector<std::string>;

// The refused orphan uses up no id and clear() does not start the count again: after 1 and 2 the
// next node gets 3.
TEST_F(TreeListTest, IdsAreNeverReusedAndAnUnknownParentAddsNothing) {
    EXPECT_EQ(add("First"), 1u);
    EXPECT_EQ(add("Second"), 2u);
    UI::Window* stranger = window("Stranger");
    EXPECT_FALSE(list->addNode("Orphan", true, stranger, nullptr).valid);
    EXPECT_EQ(list->allNodes().size(), 2u);
    list->clear();
    EXPECT_TRUE(list->allNodes().empty());
    EXPECT_EQ(list->windowMapSize(), 0u);
    EXPECT_EQ(list->itemForId(1), nullptr);
    EXPECT_EQ(add("Third"), 3u);
    ASSERT_NE(list->itemForId(3), nullptr);
    EXPECT_EQ(list->itemForId(3)->getName(), "Tree List Item 'Third' (ID 3)");
}

TEST_F(TreeListTest, RowsAre18HighInDisplayOrderAndCollapsedNodesHideTheirChildren) {
    buildSample();
    list->rebuildRows();
    EXPECT_EQ(rows(), (Names{"Mixer", "Transport"}));
    expandAll();
    EXPECT_EQ(rows(), (Names{"Mixer", "Gain", "Gain Knob", "Pan", "Transport", "Play", "Stop"}));
    EXPECT_EQ(list->scrollView().contentSize().height, 7 * 18);
    const auto visible = list->visibleNodes();
    for (std::size_t i = 0; i < visible.size(); ++i) {
        // findChild() gives an index into the scroll view's children, which childPosition() takes.
        // Row i starts at 18 * i, so Gain Knob, at i = 2, sits at y = 36.
        const checked_value<std::size_t> at = list->scrollView().findChild(visible[i]->row);
        ASSERT_TRUE(at.valid) << visible[i]->name.toStdString();
        EXPECT_EQ(list->scrollView().childPosition(at.value), (UI::Point{0, int(18 * i)}))
            << visible[i]->name.toStdString();
        EXPECT_TRUE(visible[i]->row->isVisible());
    }
    // The overlay is child 0, ahead of the rows. The fallback of 99 makes a missing overlay fail
    // instead of passing as 0.
    EXPECT_EQ(list->scrollView().findChild(&list->lineOverlay()).valueOr(99), 0u);
}

TEST_F(TreeListTest, TheTextFilterShowsMatchesTheirAncestorsAndEverythingBelowAMatch) {
    buildSample();
    struct Case {
        const char* filter;
        bool expanded;
        Names rows;
    } const cases[] = {
        // Collapsed: a matching child shows its parent, not itself.
        {"knob", false, {"Mixer"}},
        {"  KNOB ", true, {"Mixer", "Gain", "Gain Knob"}},
        // Below "Gain" every descendant qualifies by text.
        {"gain", true, {"Mixer", "Gain", "Gain Knob"}},
        // "Transport" matches "p"; so do its children, and "Pan" on its own.
        {"p", true, {"Mixer", "Pan", "Transport", "Play", "Stop"}},
        {"st", true, {"Transport", "Stop"}},
        {"nothing", true, {}},
        {"", true, {"Mixer", "Gain", "Gain Knob", "Pan", "Transport", "Play", "Stop"}},
    };
    for (const Case& c : cases) {
        // Only the flags change here; setFilterText() below rebuilds the rows from them.
        for (const auto& node : list->allNodes())
            node->collapsed = !c.expanded;
        list->setFilterText(c.filter);
        EXPECT_EQ(rows(), c.rows) << c.filter;
        EXPECT_EQ(list->scrollView().contentSize().height, int(18 * c.rows.size())) << c.filter;
    }
    EXPECT_EQ(list->filterText(), "");
}

TEST_F(TreeListTest, TheTextPassesDownOnlyBelowNodesThatDoNotMatch) {
    add("Alpha");
    add("Beta", byName["Alpha"]);
    add("Alpha Two", byName["Beta"]);
    add("Gamma", byName["Alpha Two"]);
    expandAll();
    // "Alpha" matches, so nothing below needs to: all four show.
    list->setFilterText("alpha");
    EXPECT_EQ(rows(), (Names{"Alpha", "Beta", "Alpha Two", "Gamma"}));
    // "Two" holds only below "Beta": the text passes down to it and stops.
    list->setFilterText("two");
    EXPECT_EQ(rows(), (Names{"Alpha", "Beta", "Alpha Two", "Gamma"}));
    list->setFilterText("gamma");
    EXPECT_EQ(rows(), (Names{"Alpha", "Beta", "Alpha Two", "Gamma"}));
    list->setFilterText("beta");
    EXPECT_EQ(rows(), (Names{"Alpha", "Beta", "Alpha Two", "Gamma"}));
    add("Delta");
    list->setFilterText("beta");
    EXPECT_EQ(rows(), (Names{"Alpha", "Beta", "Alpha Two", "Gamma"}))
        << "Delta neither matches nor holds a match";
}

TEST_F(TreeListTest, SelectedOnlyShowsAncestorsAndWholeSubtreesOfTheSelection) {
    buildSample();
    expandAll();
    // Set as a plain field; the setSelection() in each case then brings the rows up to date.
    list->showSelectedOnly = true;
    struct Case {
        std::vector<const char*> selection;
        Names rows;
    } const cases[] = {
        {{}, {}},
        {{"Gain"}, {"Mixer", "Gain", "Gain Knob"}},
        {{"Gain Knob"}, {"Mixer", "Gain", "Gain Knob"}},
        {{"Mixer"}, {"Mixer", "Gain", "Gain Knob", "Pan"}},
        {{"Pan", "Stop"}, {"Mixer", "Pan", "Transport", "Stop"}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned int> ids;
        for (const char* name : c.selection)
            ids.push_back(idOf(name));
        list->setSelection(ids);
        EXPECT_EQ(rows(), c.rows) << c.rows.size();
    }
    // The unknown id 999 is passed over. With Stop unselected, Transport has no selected node
    // below it and goes too.
    list->deselect({idOf("Stop"), 999});
    EXPECT_EQ(rows(), (Names{"Mixer", "Pan"}));
}

// The nodes start collapsed and expandAll() is not called: setting the property name itself opens
// Mixer, Gain and Transport on the way to the two tagged windows.
TEST_F(TreeListTest, APropertyFilterOpensTheTreeToItsMatches) {
    buildSample();
    list->rebuildRows();
    // Only windows that carry the property match.
    byName["Gain Knob"]->addProperty<String>("Tag", "String", String("knob"));
    byName["Stop"]->addProperty<String>("Tag", "String", String("button"));
    list->setFilterPropertyName("Tag");
    EXPECT_EQ(rows(), (Names{"Mixer", "Gain", "Gain Knob", "Transport", "Stop"}));
    EXPECT_FALSE(list->root()->children[0]->collapsed) << "opened on the way";
    // The second filter narrows by the property's value: Gain Knob carries "knob", so it drops out
    // together with Mixer and Gain, which showed only for its sake.
    list->setSecondaryFilter(true, "button");
    EXPECT_EQ(rows(), (Names{"Transport", "Stop"}));
    // With no property name both restrictions end. All seven rows show because the nodes opened by
    // the filter stay open.
    list->setFilterPropertyName("");
    EXPECT_EQ(rows(), (Names{"Mixer", "Gain", "Gain Knob", "Pan", "Transport", "Play", "Stop"}));
}

// The cases build on each other, as the selection carries over: Gain alone, control adds Stop,
// shift adds Mixer, control on Gain takes it out again, and a plain click on Play replaces the
// lot.
TEST_F(TreeListTest, ClicksSelectToggleAndAddAndReportTheWholeSelection) {
    buildSample();
    expandAll();
    std::vector<std::vector<unsigned int>> reports;
    list->selectionChanged.connect([&reports](std::vector<unsigned int> ids) { reports.push_back(ids); },
                                   observer.trackableInternals());
    struct Case {
        const char* row;
        bool control;
        bool shift;
        Names selected;
    } const cases[] = {
        {"Pan", false, false, {"Pan"}},           {"Gain", false, false, {"Gain"}},
        {"Stop", true, false, {"Gain", "Stop"}},  {"Mixer", false, true, {"Mixer", "Gain", "Stop"}},
        {"Gain", true, false, {"Mixer", "Stop"}}, {"Play", false, false, {"Play"}},
    };
    for (const Case& c : cases) {
        // The modifiers are read from the fake platform; the flags passed with the click stay 0.
        platform->control = c.control;
        platform->shift = c.shift;
        UI::TreeListItem* row = list->itemForId(idOf(c.row));
        // Far right of the row: off the expander.
        EXPECT_TRUE(row->leftButtonDown(UI::Point{200, 9}, 0));
        EXPECT_EQ(selected(), c.selected) << c.row;
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().size(), c.selected.size()) << c.row;
    }
    platform->control = platform->shift = false;
}

TEST_F(TreeListTest, TheExpanderOfANodeWithChildrenTogglesAndALeafsSelects) {
    buildSample();
    list->rebuildRows();
    UI::TreeListItem* mixer = list->itemForId(idOf("Mixer"));
    // Rect takes left, right, top, bottom with both ends included, so the box is 9 by 9 pixels
    // around (16, 9) and the point (20, 13) is its last corner pixel.
    EXPECT_EQ(mixer->expanderRect(), UI::Rect(12, 20, 5, 13));
    EXPECT_TRUE(mixer->leftButtonDown(UI::Point{20, 13}, 0)) << "edges included";
    EXPECT_EQ(rows(), (Names{"Mixer", "Gain", "Pan", "Transport"}));
    EXPECT_TRUE(selected().empty());
    mixer->leftButtonDown(UI::Point{16, 9}, 0);
    EXPECT_EQ(rows(), (Names{"Mixer", "Transport"}));

    expandAll();
    UI::TreeListItem* pan = list->itemForId(idOf("Pan"));
    // Pan lies one level deeper, which moves the expander's centre 16 pixels right, from x = 16 to
    // 32. As there are no children to toggle, the click counts as one on the row.
    pan->leftButtonDown(UI::Point{32, 9}, 0);
    EXPECT_EQ(selected(), (Names{"Pan"}));
}

// With nothing selected, next takes the first row and previous the last. With several selected,
// next steps from the last of them and previous from the first: Gain and Play give Stop or Mixer.
// In each case a single row ends up selected.
TEST_F(TreeListTest, SelectionMovesStepAlongTheRowsAndStopAtTheEnds) {
    buildSample();
    expandAll();
    std::vector<unsigned int> last;
    list->selectionChanged.connect([&last](std::vector<unsigned int> ids) { last = ids; },
                                   observer.trackableInternals());
    struct Case {
        Names before;
        bool next;
        Names after;
    } const cases[] = {
        {{}, true, {"Mixer"}},
        {{}, false, {"Stop"}},
        {{"Gain"}, true, {"Gain Knob"}},
        {{"Gain"}, false, {"Mixer"}},
        {{"Stop"}, true, {"Stop"}},
        {{"Mixer"}, false, {"Mixer"}},
        {{"Gain", "Play"}, true, {"Stop"}},
        {{"Gain", "Play"}, false, {"Mixer"}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned int> ids;
        for (const std::string& name : c.before)
            ids.push_back(idOf(name.c_str()));
        list->setSelection(ids);
        c.next ? list->selectNext() : list->selectPrevious();
        EXPECT_EQ(selected(), c.after) << c.before.size() << c.next;
        // last is not cleared between cases, yet a stale value would fail: the case starting at
        // Stop follows one that left Mixer's id, so a report must have come in during the case
        // itself.
        ASSERT_EQ(last.size(), 1u);
        EXPECT_EQ(last[0], idOf(c.after[0].c_str()));
    }
}

TEST_F(TreeListTest, RemovingASubtreeLeavesNoRowOrMapEntryAndClosesTheGap) {
    buildSample();
    expandAll();
    const unsigned int gain = idOf("Gain");
    const unsigned int knob = idOf("Gain Knob");
    list->setSelection({knob});
    list->removeNode(gain);
    EXPECT_EQ(list->itemForId(gain), nullptr);
    EXPECT_EQ(list->itemForId(knob), nullptr);
    EXPECT_EQ(list->nodeForWindow(byName["Gain"]), nullptr);
    EXPECT_EQ(list->nodeForWindow(byName["Gain Knob"]), nullptr);
    EXPECT_EQ(list->windowMapSize(), 5u);
    EXPECT_EQ(rows(), (Names{"Mixer", "Pan", "Transport", "Play", "Stop"}));
    EXPECT_EQ(list->lineOverlay().rows.size(), 5u);
    // Pan moved up into Gain's place.
    const auto& view = list->scrollView();
    // Pan is now row 1, at 18, and Stop row 4, at 4 * 18 = 72.
    EXPECT_EQ(view.childPosition(view.findChild(list->itemForId(idOf("Pan"))).value), (UI::Point{0, 18}));
    EXPECT_EQ(view.childPosition(view.findChild(list->itemForId(idOf("Stop"))).value), (UI::Point{0, 72}));
    list->removeNode(gain); // gone already: ignored
    EXPECT_EQ(list->allNodes().size(), 5u);
}

TEST_F(TreeListTest, NodesSharingAWindowOrHavingNoneRemoveCompletely) {
    UI::Window* shared = window("Shared");
    const unsigned int top = list->addNode("Top", false, nullptr, shared).value;
    // Children without windows, and a second node for the shared window
    // that the map now gives for it.
    list->addNode("No Window A", false, shared, nullptr);
    list->addNode("No Window B", false, shared, nullptr);
    const unsigned int again = list->addNode("Shared Again", false, shared, shared).value;
    list->addNode("Below Again", false, shared, nullptr);
    EXPECT_EQ(list->nodeForWindow(shared)->id, again);
    list->rebuildRows();

    // Window lookup cannot lead to each node here, as the shared window gives only its latest node
    // and three nodes have none. The whole tree must still go, the map entry for the null window
    // included.
    list->removeNode(top);
    EXPECT_TRUE(list->allNodes().empty());
    EXPECT_EQ(list->windowMapSize(), 0u);
    for (unsigned int id = 1; id <= 5; ++id)
        EXPECT_EQ(list->itemForId(id), nullptr) << id;
    EXPECT_TRUE(rows().empty());

    // Removing the later node of a shared window keeps the earlier one's
    // entry only where it still points at it.
    const unsigned int first = list->addNode("First", false, nullptr, shared).value;
    const unsigned int second = list->addNode("Second", false, nullptr, shared).value;
    list->removeNode(first);
    ASSERT_NE(list->nodeForWindow(shared), nullptr);
    EXPECT_EQ(list->nodeForWindow(shared)->id, second) << "another node's entry stays";
    list->removeNode(second);
    EXPECT_EQ(list->windowMapSize(), 0u);
}

TEST_F(TreeListTest, ConnectorLinesJoinEachParentToItsShownChildren) {
    add("A");
    add("A1", byName["A"]);
    add("A2", byName["A"]);
    add("B");
    expandAll();
    WidgetTest::DrawRecorder recorder;
    drawAlone(list->lineOverlay(), recorder);
    struct Line {
        UI::Point from, to;
        bool operator==(const Line&) const = default;
    };
    std::vector<Line> lines;
    for (const auto& op : recorder.of(Kind::Line)) {
        lines.push_back({op.point, op.to});
        EXPECT_EQ(op.color, 0xFF000000u);
    }
    // Row middles are 9, 27 and 45 for A, A1 and A2. Each child gets a line across from x = 16 to
    // 32, then one upright runs from A's middle to its last child's. B has no children and gets
    // none. The drawing order is compared as well.
    const std::vector<Line> expected = {
        {{16, 27}, {32, 27}},
        {{16, 45}, {32, 45}},
        {{16, 9}, {16, 45}},
    };
    EXPECT_TRUE(lines == expected);
}

TEST_F(TreeListTest, RowsDrawTheirExpanderSelectionAndFilterBand) {
    add("abc");
    add("leaf", byName["abc"]);
    list->rebuildRows();
    // signLines tells the sign in the box: two strokes for a collapsed node, one for an expanded
    // node, none for a leaf.
    struct Case {
        const char* node;
        bool collapsed;
        UI::Rect outline;
        std::uint32_t outlineColor;
        std::size_t signLines;
    } const cases[] = {
        {"abc", true, UI::Rect(12, 20, 5, 13), 0xFF000000u, 2},
        {"abc", false, UI::Rect(12, 20, 5, 13), 0xFF000000u, 1},
        {"leaf", false, UI::Rect(30, 34, 7, 11), 0xFF888888u, 0},
    };
    for (const Case& c : cases) {
        const auto node = list->nodeForWindow(byName[c.node]);
        // A row reads the flag while it draws, so no rebuildRows() is needed here.
        node->collapsed = c.collapsed;
        WidgetTest::DrawRecorder recorder;
        drawAlone(*node->row, recorder);
        const auto rects = recorder.of(Kind::Rect);
        ASSERT_GE(rects.size(), 2u) << c.node;
        EXPECT_EQ(rects[0].rect, c.outline) << c.node;
        EXPECT_EQ(rects[0].color, c.outlineColor) << c.node;
        EXPECT_EQ(rects[1].color, 0xFFFFFFFFu) << c.node;
        EXPECT_EQ(recorder.of(Kind::Line).size(), c.signLines) << c.node;
    }
    const auto top = list->nodeForWindow(byName["abc"]);
    list->setSelection({top->id});
    list->setFilterText("B");
    WidgetTest::DrawRecorder recorder;
    drawAlone(*top->row, recorder);
    const auto rects = recorder.of(Kind::Rect);
    // In drawing order: the selection band, the expander's outline and fill, and the filter band,
    // which "B" earns because matching ignores case.
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0].rect, UI::Rect(0, 599, 0, 17)) << "selection band first";
    EXPECT_EQ(rects[0].alpha, 136);
    EXPECT_EQ(rects[3].color, 0xFFFFFF00u) << "filter band";
    EXPECT_EQ(rects[3].alpha, 136);
    EXPECT_EQ(rects[3].rect.top, 0);
    EXPECT_EQ(rects[3].rect.bottom, 17);
    // The matched letter comes after the a, so the band begins further right than the label does.
    // Only this bound is checked, not the exact position.
    EXPECT_GT(rects[3].rect.left, top->row->labelX() - 2);
}

// The ten nodes share one map entry for the null window, yet a null parent still means the top
// level. Were Row 1 placed under Row 0, the collapsed node would hide it and the height would fall
// short of 180.
TEST_F(TreeListTest, TenRowsMakeAContentHeightOf180) {
    for (int i = 0; i < 10; ++i)
        list->addNode(String("Row " + std::to_string(i)), false, nullptr, nullptr);
    list->rebuildRows();
    EXPECT_EQ(list->scrollView().contentSize().height, 180);
    EXPECT_EQ(list->windowMapSize(), 1u) << "one entry for the null window";
}

} // namespace
