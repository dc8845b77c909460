/*
 * Mirrors the live design frame's windows into a tree list and carries selections between the two.
 * rebuild walks the frame parents first and addRow records each accepted row in m_rowToWindow and
 * m_windowToRow, which the later lookups rely on. Most design aid signals lead to a full rebuild,
 * while a destroyed window takes out only its own subtree. Picked rows are turned into windows and
 * given to the frame's Design, or to the aid when there is none. The edits and check boxes below
 * the list only set filters on it.
 */
#include "Canvas/UI/Design/WindowTree.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Design/Design.h"
#include "Canvas/UI/Design/DesignAid.h"
#include "Canvas/UI/Design/DesignToolHost.h"
#include "Canvas/UI/Design/ToolWindowHost.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Widgets/buttons/CheckBox.h"
#include "Canvas/UI/Widgets/display/Legend.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/TreeList.h"
#include "Canvas/UI/Widgets/lists/TreeListItem.h"
#include "Canvas/UI/Widgets/lists/TreeNode.h"
#include "Canvas/UI/Widgets/values/Edit.h"

#include "params/BoolParamConfigFile.h"

#include <algorithm>

namespace UI {

namespace {

constexpr std::uint32_t kTreeTextColor = 0xff000000u;

// The frame's windows parents first, siblings in their stacking order
// (bottom-most first); iterative, so a deep hierarchy costs no stack.
std::vector<Window*> windowsInTreeOrder(const Frame& frame) {
    std::vector<Window*> ordered;
    // The stack is filled in reverse because it is popped from the back. With top-level windows A
    // and D, and B and C under A, it holds D, A; popping A adds C, B, and the result is A, B, C,
    // D.
    std::vector<Window*> pending(frame.topLevelWindows().rbegin(), frame.topLevelWindows().rend());
    while (!pending.empty()) {
        Window* window = pending.back();
        pending.pop_back();
        ordered.push_back(window);
        const std::vector<Window*>& children = window->childList();
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return ordered;
}

// The first state that holds names the row colour; absent keeps the default.
checked_value<std::uint32_t> rowColorFor(const Window& window) {
    // The order of the tests is the priority: a hidden window that has a layout name gets the
    // layout colour, not the hidden one.
    if (!window.getLayoutName().isEmpty())
        return WindowTree::kHasLayoutColor;
    if (!window.isVisible())
        return WindowTree::kHiddenColor;
    if (!window.isEnabled())
        return WindowTree::kDisabledColor;
    if (window.createdDynamically())
        return WindowTree::kDynamicColor;
    return {};
}

// The node's id and the ids of its whole subtree.
void collectSubtreeIds(const TreeNode& node, std::vector<unsigned int>& ids) {
    ids.push_back(node.id);
    for (const std::shared_ptr<TreeNode>& child : node.children)
        collectSubtreeIds(*child, ids);
}

} // namespace

// The children and the lineage setting must exist before applyLineageSetting, and before the
// window is opened, because geometryChanged uses them unchecked. The aid is kept as a plain
// pointer and used without null checks, so it must stay valid while the tree is connected to it.
WindowTree::WindowTree(Frame& frame, DesignAid& designAid)
    : Window(frame, nullptr, "WindowTree")
    , m_designAid(&designAid) {
    buildChildren();
    applyLineageSetting(true);
    ToolWindowHost::open(*this, "Window Tree", Rect(75, 724, 200, 599), Size{320, 200}, kBackgroundColor);
    connectDesignAid();
    rebuild();
    syncSelectionFromDesign();
}

void WindowTree::registerTool() {
    DesignToolHost::registerMaker(DesignTool::WindowTree, [](Frame& frame, DesignAid& aid) -> Window* {
        return new WindowTree(frame, aid);
    });
}

WindowTree::~WindowTree() {
    m_links.reset();
    m_rowToWindow.clear();
    m_windowToRow.clear();
    // The check box notices its parameter going and binds a default one.
    m_lineageSetting.reset();
}

void WindowTree::buildChildren() {
    m_treeList = new TreeList(frame(), this, "TreeList");
    m_treeList->selectionChanged.connect([this](std::vector<unsigned int> ids) { onRowsSelected(ids); },
                                         m_links);

    m_legend = new Legend(frame(), this, "Legend");
    m_legend->addItem(kHiddenColor, "Hidden", kTreeTextColor);
    m_legend->addItem(kDisabledColor, "Disabled", kTreeTextColor);
    m_legend->addItem(kDynamicColor, "Created dynamically", kTreeTextColor);
    m_legend->addItem(kHasLayoutColor, "Has Layout", kTreeTextColor);

    m_searchLabel =
        new Text(frame(), this, "Search Label", "Show items containing:", {}, CodeCreated, {}, kTreeTextColor);
    m_searchEdit = new SimpleEdit(frame(), this, "Search Edit", String(""));
    // Shared by textChanged and edited, so the filter follows the text both as it changes and when
    // it is committed.
    const auto filterByName = [this] {
        m_treeList->setFilterText(m_searchEdit->getText());
    };
    m_searchEdit->textChanged.connect(filterByName, m_links);
    m_searchEdit->edited.connect(filterByName, m_links);

    // Created before the check box, which is given a plain pointer to it. A change of the value
    // arrives through valueChanged, so applyLineageSetting needs no connection to the check box
    // itself.
    m_lineageSetting = std::make_unique<Controller::BoolParamConfigFile>(
        false, canvas().configFile().get(), "WindowTreeShowSelectionOnly", Controller::WriteOnChange);
    m_lineageSetting->valueChanged->connect([this](const bool&) { applyLineageSetting(false); }, m_links);
    m_lineageCheckBox = new CheckBox(frame(), this, "Show Selection Only CheckBox",
                                     "Show lineage of selected windows only", m_lineageSetting.get());

    m_propertyLabel = new Text(frame(), this, "Property Label", "Show Only With Property Named:", {},
                               CodeCreated, {}, kTreeTextColor);
    m_propertyEdit = new SimpleEdit(frame(), this, "Property Edit", String(""));
    m_propertyEdit->textChanged.connect([this] { onPropertyNameEdited(); }, m_links);
    m_propertyEdit->edited.connect([this] { onPropertyNameEdited(); }, m_links);

    m_valueCheckBox =
        new CheckBox(frame(), this, "Filter Property Value CheckBox", "Filter on this property value:");
    m_valueCheckBox->checkedChanged.connect([this] { onValueFilterChanged(); }, m_links);
    m_valueEdit = new SimpleEdit(frame(), this, "Property Value Filter Edit", String(""));
    m_valueEdit->textChanged.connect([this] { onValueFilterChanged(); }, m_links);
    m_valueEdit->edited.connect([this] { onValueFilterChanged(); }, m_links);
}

// Changes that can add, move or recolour rows refill the whole tree. A destroyed window is removed
// singly, and a property change only repaints the selected rows.
void WindowTree::connectDesignAid() {
    const auto& token = m_links;
    m_designAid->selectionChanged.connect([this] { syncSelectionFromDesign(); }, token);
    m_designAid->designChanged.connect([this] { rebuild(); }, token);
    m_designAid->hierarchyChanged.connect([this] { rebuild(); }, token);
    m_designAid->layoutReloaded.connect([this] { rebuild(); }, token);
    m_designAid->designFrameChanged.connect([this] { rebuild(); }, token);
    m_designAid->windowDestroyed.connect([this](Window* window) { removeWindow(window); }, token);
    m_designAid->propertiesChanged.connect([this] { m_treeList->repaintSelection(); }, token);
}

// The maps are emptied together with the list, since the old row ids mean nothing once it is
// cleared. Without a live design frame the tree stays empty. The visible rows are built once,
// after the last node is added, and the selection is restored last because it needs the new ids.
void WindowTree::rebuild() {
    m_treeList->clear();
    m_rowToWindow.clear();
    m_windowToRow.clear();
    if (const Frame* live = m_designAid->liveDesignFrame())
        for (Window* window : windowsInTreeOrder(*live))
            addRow(window);
    m_treeList->rebuildRows();
    syncSelectionFromDesign();
}

void WindowTree::addRow(Window* window) {
    // The parent is named by its window, so its node must have been added before;
    // windowsInTreeOrder guarantees that order.
    const checked_value<unsigned int> id =
        m_treeList->addNode(window->getName(), false, window->parent(), window);
    // A refused row (its parent has none) leaves the window, and so its
    // subtree, out of the tree.
    if (!id.valid)
        return;
    const checked_value<std::uint32_t> color = rowColorFor(*window);
    if (color.valid)
        if (TreeListItem* row = m_treeList->itemForId(id.value))
            row->setColor(color.value);
    m_rowToWindow[id.value] = window;
    m_windowToRow[window] = id.value;
}

// Uses the pointer only as a map key and never looks into the window, which is being destroyed. A
// window without a row is ignored, so a later notice for a child already removed with its parent
// does nothing.
void WindowTree::removeWindow(Window* window) {
    const auto found = m_windowToRow.find(window);
    if (found == m_windowToRow.end())
        return;
    // The tree list drops the row with its subtree; so must both maps, or
    // they would keep rows that no longer exist and windows that may die
    // with their parent.
    std::vector<unsigned int> ids;
    // The ids are collected before removeNode, while the node still knows its children. For a
    // window in row 4 with children in rows 5 and 6 they are 4, 5 and 6.
    if (TreeListItem* row = m_treeList->itemForId(found->second))
        if (const std::shared_ptr<TreeNode> node = row->node())
            collectSubtreeIds(*node, ids);
    // If the list no longer has the row or its node, the window's own map entries must still go.
    if (ids.empty())
        ids.push_back(found->second);
    m_treeList->removeNode(found->second);
    for (unsigned int id : ids) {
        const auto mapped = m_rowToWindow.find(id);
        if (mapped == m_rowToWindow.end())
            continue;
        // The window map goes first because its key is read through the iterator that the next
        // erase invalidates.
        m_windowToRow.erase(mapped->second);
        m_rowToWindow.erase(mapped);
    }
}

// Selected windows without a row are skipped, for example those of another frame. An empty result
// clears the row selection.
void WindowTree::syncSelectionFromDesign() {
    std::vector<unsigned int> ids;
    for (Window* window : m_designAid->selectedWindows()) {
        const auto found = m_windowToRow.find(window);
        if (found != m_windowToRow.end())
            ids.push_back(found->second);
    }
    m_treeList->setSelection(ids);
    m_treeList->revealSelection();
}

void WindowTree::onRowsSelected(const std::vector<unsigned int>& ids) {
    std::vector<Window*> windows;
    windows.reserve(ids.size());
    // Ids that no longer map to a window are dropped, so the design never receives a null window.
    for (unsigned int id : ids)
        if (Window* window = windowForRow(id))
            windows.push_back(window);
    selectInDesign(std::move(windows));
}

void WindowTree::selectInDesign(std::vector<Window*> windows) {
    Frame* live = m_designAid->liveDesignFrame();
    if (Design* design = live ? Design::of(*live) : nullptr) {
        design->setSelection(windows);
        return;
    }
    // A frame without the design tools' design mode has no selection of its
    // own; the aid's still follows the rows.
    m_designAid->setSelection(std::move(windows));
}

void WindowTree::selectNextRow() {
    m_treeList->selectNext();
    m_treeList->revealSelection();
}

void WindowTree::selectPreviousRow() {
    m_treeList->selectPrevious();
    m_treeList->revealSelection();
}

void WindowTree::setSelectedExpanded(bool expanded) {
    m_treeList->setSelectionExpanded(expanded);
}

void WindowTree::onPropertyNameEdited() {
    const String name = m_propertyEdit->getText();
    // Both textChanged and edited lead here; committing a text that was already applied while
    // typing stops at this test and does not filter again.
    if (name == m_lastPropertyFilter)
        return;
    m_lastPropertyFilter = name;
    m_treeList->setFilterPropertyName(name);
}

// Passes the check state and the text together each time, so the list needs no separate call when
// only one of them changes.
void WindowTree::onValueFilterChanged() {
    m_treeList->setSecondaryFilter(m_valueCheckBox->isChecked(), m_valueEdit->getText());
}

// Lineage mode and the name search exclude each other, so the search edit is disabled while the
// mode is on. The initial call comes before the first rebuild, when there is no search text to
// clear and no row to reveal.
void WindowTree::applyLineageSetting(bool initial) {
    const bool lineageOnly = m_lineageSetting->getValue();
    m_searchEdit->setEnabled(!lineageOnly);
    // A leftover search text would go on narrowing the lineage rows while its edit is disabled.
    // The filter is cleared directly as well, so this does not depend on setText signalling.
    // Leaving the mode does not bring the old text back.
    if (lineageOnly && !initial) {
        m_searchEdit->setText(String(""));
        m_treeList->setFilterText(String(""));
    }
    m_treeList->showSelectedOnly = lineageOnly;
    // The rows are rebuilt after the flag is set, so that they are formed under the new mode.
    m_treeList->rebuildRows();
    if (!initial)
        m_treeList->revealSelection();
}

checked_value<unsigned int> WindowTree::rowForWindow(const Window* window) const {
    const auto found = m_windowToRow.find(window);
    if (found == m_windowToRow.end())
        return {};
    return found->second;
}

Window* WindowTree::windowForRow(unsigned int id) const {
    const auto found = m_rowToWindow.find(id);
    return found == m_rowToWindow.end() ? nullptr : found->second;
}

// Lays the controls out in rows counted up from the bottom edge, the tree list taking the rest: a
// window of 650 by 400 gives it 630 by 320. The order matters, because later controls read the
// rectangles of earlier ones.
void WindowTree::geometryChanged() {
    const int w = width();
    const int h = height();
    m_treeList->setGeometry(10, 10, w - 20, h - 80);
    m_legend->setGeometry(10, h - 64, w - 20, 14);
    m_searchLabel->move(10, h - 42);
    m_searchEdit->setGeometry(144, h - 44, 166, 18);
    // The search edit covers 144 to 309, so the property label starts at 309 + 1 + 40 = 350.
    m_propertyLabel->move(m_searchEdit->rect().right + 1 + 40, h - 42);
    m_lineageCheckBox->setGeometry(10, h - 24, 14, 14);
    m_valueCheckBox->setGeometry(m_propertyLabel->rect().left, m_lineageCheckBox->rect().top, 14, 14);
    // Each edit starts clear of the text before it and stops at the tree
    // list's right edge, narrower than 166 where the window is.
    const int right = w - 10;
    const auto placeEdit = [right](SimpleEdit& edit, int left, int top) {
        // With w = 500 the right limit is 490: an edit starting at 460 is 30 wide, and one
        // starting at 500 would be -10 wide and is held at 1.
        edit.setGeometry(left, top, std::max(1, std::min(166, right - left)), 18);
    };
    placeEdit(*m_propertyEdit, m_propertyLabel->rect().right + 1 + 5, h - 44);
    // Leaves at least 160 for the check box's caption, and more if its label is longer. A box
    // ending at 363 gives 524, but a label ending at 540 moves the edit to 546.
    int valueLeft = m_valueCheckBox->rect().right + 1 + 160;
    if (const MultiText* label = m_valueCheckBox->label())
        valueLeft = std::max(valueLeft, label->rect().right + 1 + 5);
    placeEdit(*m_valueEdit, valueLeft, m_valueCheckBox->rect().top);
}

} // namespace UI
