/*
 * Keeps a tree of nodes and shows the part that passes the filters as rows in a scroll view. The
 * tree, the ID-to-row map and the window-to-node map describe the same nodes, so addNode,
 * removeNode and clear update them together. rebuildRows takes its rows from visibleNodes and lays
 * them out afresh; plain selection changes just repaint the rows concerned. Clicks and
 * keyboard-style moves report through selectionChanged, while setSelection and deselect change the
 * flags without emitting it.
 */
#include "Canvas/UI/Widgets/lists/TreeList.h"

#include "Canvas/UI/PlatformSupport.h"
#include "Canvas/UI/Widgets/lists/TreeListItem.h"
#include "Canvas/UI/Widgets/lists/TreeListLineOverlay.h"
#include "Canvas/UI/Widgets/lists/TreeNode.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"

#include <algorithm>
#include <string>
#include <utility>

namespace UI {

namespace {

constexpr int kTreeRowHeight = TreeListItem::kRowHeight;

// Lists each parent before its children and leaves out the starting node itself, so allNodes never
// contains the root.
void collectPreOrder(const TreeNode& node, std::vector<std::shared_ptr<TreeNode>>& out) {
    for (const std::shared_ptr<TreeNode>& child : node.children) {
        out.push_back(child);
        collectPreOrder(*child, out);
    }
}

bool containsId(const std::vector<unsigned int>& ids, unsigned int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

TreeList::TreeList(Frame& frame, Window* parent, const String& name)
    : Window(frame, parent, name)
    , m_root(std::make_shared<TreeNode>()) {
    // The root gets no row and no entry in either map. It gives top-level nodes a parent like any
    // other, so adding and removing need no special case for them.
    m_root->name = "----TreeList Root Node----";
    m_root->list = this;
    m_root->collapsed = false;
    m_scrollView = new ScrollView(frame, this, "Scroll View", ScrollView::FreeLayout, ScrollView::AsNeeded,
                                  ScrollView::AsNeeded);
    m_lineOverlay = new TreeListLineOverlay(frame, m_scrollView, "Line Overlay");
    m_scrollView->setBorderColor(kBorderColor);
}

TreeList::~TreeList() {
    // The rows die with the scroll view; the nodes must no longer point at
    // them.
    for (const std::shared_ptr<TreeNode>& node : allNodes())
        node->row = nullptr;
}

checked_value<unsigned int> TreeList::addNode(const String& name, bool rebuild, Window* parentWindow,
                                              Window* window) {
    // An unknown parent window ends the call before a node is made, so no ID is used up.
    std::shared_ptr<TreeNode> parentNode = m_root;
    if (parentWindow) {
        parentNode = nodeForWindow(parentWindow);
        if (!parentNode)
            return {};
    }
    auto node = std::make_shared<TreeNode>();
    node->name = name;
    node->window = window;
    node->depth = parentNode->depth + 1;
    // IDs start at 1, and clear does not reset the counter, so an ID from before a clear does not
    // come back for a later node.
    node->id = ++m_lastId;
    node->list = this;
    node->parent = parentNode.get();
    // A later node for the same window replaces the earlier one here, though both stay in the
    // tree. Null is a key like any other.
    m_windowMap[window] = node;
    parentNode->children.push_back(node);

    const String rowName =
        "Tree List Item '" + name.toStdString() + "' (ID " + std::to_string(node->id) + ")";
    auto* row = new TreeListItem(frame(), m_scrollView, rowName, node);
    // The row stays hidden until rebuildRows places it, so a caller adding many nodes can pass
    // false for `rebuild` and rebuild once at the end.
    row->hide();
    m_items[node->id] = row;
    node->row = row;
    // Both handlers hold a share of the node, so it stays alive for as long as these connections
    // exist.
    row->clicked.connect([this, node] { onRowClicked(node); }, trackableInternals());
    row->expanderClicked.connect([this, node] { onExpanderClicked(node); }, trackableInternals());

    if (rebuild)
        rebuildRows();
    return node->id;
}

void TreeList::removeNode(unsigned int id) {
    const auto item = m_items.find(id);
    if (item == m_items.end())
        return;
    TreeListItem* row = item->second;
    // This local share keeps the node usable below, after its parent and the window map have let
    // go of it.
    const std::shared_ptr<TreeNode> node = row->node();
    if (node) {
        // Children by their own nodes: a window map entry may point at
        // another node of the same window, or the child may have none.
        const std::vector<std::shared_ptr<TreeNode>> children = node->children;
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            removeNode((*child)->id);
    }
    // Must run while the node is still in the tree, since deselect finds nodes through allNodes.
    // With showSelectedOnly set it also rebuilds the rows, which still needs this row alive.
    deselect({id});
    m_items.erase(id);
    if (node) {
        if (TreeNode* parentNode = node->parent) {
            auto& siblings = parentNode->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
        }
        node->row = nullptr;
        // The entry goes only if it names this very node. If A and then B were added for one
        // window, removing A leaves B's entry in place.
        const auto mapped = m_windowMap.find(node->window);
        if (mapped != m_windowMap.end() && mapped->second == node)
            m_windowMap.erase(mapped);
    }
    const checked_value<std::size_t> index = m_scrollView->findChild(row);
    if (index.valid) {
        // The rows below move up into the gap.
        std::vector<std::pair<Window*, Point>> moves;
        // The map runs in ID order, not row order, so all new positions are read before any is
        // changed. If the row at y = 18 goes, those at 36 and 54 take 18 and 36.
        for (const auto& [otherId, other] : m_items) {
            const checked_value<std::size_t> at = m_scrollView->findChild(other);
            if (at.valid && at.value > index.value)
                moves.emplace_back(other, m_scrollView->childPosition(at.value - 1));
        }
        for (const auto& [window, position] : moves)
            m_scrollView->setChildPosition(window, position);
        m_scrollView->removeChildAt(index.value);
    }
    delete row;
    // Hands the overlay a fresh row list, so that it stops holding the removed node.
    refreshOverlay();
}

void TreeList::clear() {
    for (const auto& [id, row] : m_items)
        delete row;
    m_items.clear();
    m_windowMap.clear();
    m_lineOverlay->rows.clear();
    m_lineOverlay->invalidate();
    m_scrollView->removeAllChildren();
    m_root->children.clear();
}

std::shared_ptr<TreeNode> TreeList::nodeForWindow(const Window* window) const {
    const auto found = m_windowMap.find(window);
    return found == m_windowMap.end() ? nullptr : found->second;
}

TreeListItem* TreeList::itemForId(unsigned int id) const {
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<TreeNode>> TreeList::allNodes() const {
    std::vector<std::shared_ptr<TreeNode>> nodes;
    collectPreOrder(*m_root, nodes);
    return nodes;
}

// Gathers the current filter settings for the nodes to judge. When nothing under the root matches,
// the result is empty and collectRows is not called.
std::vector<std::shared_ptr<TreeNode>> TreeList::visibleNodes() const {
    TreeNode::Filter filter;
    filter.selectedOnly = showSelectedOnly;
    filter.text = m_filterText;
    filter.useProperty = m_useProperty;
    filter.exactValue = m_exactValue;
    filter.value = m_propertyFilterValue;
    std::vector<std::shared_ptr<TreeNode>> rows;
    if (m_root->matchesSubtree(filter))
        m_root->collectRows(filter, rows);
    return rows;
}

// Brings the scroll view in line with the model: all children are taken out and all rows hidden,
// then the visible ones are put back in order. Layout is suspended throughout, and the scroll
// position is saved first and restored once the content has its new size.
void TreeList::rebuildRows() {
    m_scrollView->setLayoutSuspended(true);
    const Point scrolled = m_scrollView->scrollPosition();
    m_scrollView->removeAllChildren();
    for (const auto& [id, row] : m_items)
        row->hide();
    const std::vector<std::shared_ptr<TreeNode>> rows = visibleNodes();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TreeListItem* row = rows[i]->row;
        row->show();
        // Row i sits at i times the row height: with 18-pixel rows the third is at y = 36, and
        // five rows make the content 90 high.
        m_scrollView->insertChildAt(m_scrollView->childCount(), row,
                                    Point{0, kTreeRowHeight * static_cast<int>(i)}, true);
    }
    const Size content{m_scrollView->width(), kTreeRowHeight * static_cast<int>(rows.size())};
    m_scrollView->setContentSize(content);
    m_lineOverlay->rows = rows;
    m_lineOverlay->invalidate();
    m_lineOverlay->setGeometry(0, 0, content.width, content.height);
    // The overlay was taken out with the other children and returns at index 0, which moves each
    // row's child index up by one.
    m_scrollView->insertChildAt(0, m_lineOverlay, Point{0, 0}, true);
    m_scrollView->setScrollPosition(scrolled);
    m_scrollView->setLayoutSuspended(false);
    m_scrollView->relayout();
}

void TreeList::setFilterText(const String& text) {
    // Stored in lower case and trimmed, so " Button " becomes "button", which is also what
    // filterText returns.
    m_filterText = text.toLower().trimmed();
    rebuildRows();
}

void TreeList::setSecondaryFilter(bool exactValue, const String& value) {
    const bool changed = exactValue != m_exactValue || value != m_propertyFilterValue;
    m_exactValue = exactValue;
    m_propertyFilterValue = value;
    if (changed)
        rebuildRows();
}

void TreeList::setFilterPropertyName(const String& name) {
    if (name == m_filterPropertyName)
        return;
    m_filterPropertyName = name;
    // An empty name turns the property filter off.
    m_useProperty = !name.isEmpty();
    rebuildRows();
    // Rows left out by the rebuild are hidden and skipped. With several selected rows the last one
    // in tree order is scrolled to last.
    for (const std::shared_ptr<TreeNode>& node : allNodes())
        if (node->selected && node->row && node->row->isVisible())
            m_scrollView->scrollChildIntoView(node->row);
}

void TreeList::repaintRow(const TreeNode& node) const {
    if (node.row)
        node.row->invalidate();
}

void TreeList::refreshOverlay() {
    m_lineOverlay->rows = visibleNodes();
    m_lineOverlay->invalidate();
}

// Replaces the whole selection: nodes not listed are deselected, and IDs without a node are
// ignored.
void TreeList::setSelection(const std::vector<unsigned int>& ids) {
    for (const std::shared_ptr<TreeNode>& node : allNodes()) {
        node->selected = containsId(ids, node->id);
        repaintRow(*node);
    }
    if (showSelectedOnly)
        rebuildRows();
}

void TreeList::deselect(const std::vector<unsigned int>& ids) {
    bool known = false;
    for (const std::shared_ptr<TreeNode>& node : allNodes()) {
        if (!containsId(ids, node->id))
            continue;
        known = true;
        if (node->selected) {
            node->selected = false;
            repaintRow(*node);
        }
    }
    if (showSelectedOnly && known)
        rebuildRows();
}

void TreeList::repaintSelection() {
    for (const std::shared_ptr<TreeNode>& node : allNodes())
        if (node->selected)
            repaintRow(*node);
}

void TreeList::setSelectionExpanded(bool expand) {
    for (const std::shared_ptr<TreeNode>& node : allNodes())
        if (node->selected)
            node->collapsed = !expand;
    rebuildRows();
}

// Opens the ancestors of each selected node, but not the node itself, then scrolls to the first
// one in tree order. A filter may still keep that row hidden, hence the visibility check.
void TreeList::revealSelection() {
    std::shared_ptr<TreeNode> first;
    for (const std::shared_ptr<TreeNode>& node : allNodes()) {
        if (!node->selected)
            continue;
        if (!first)
            first = node;
        for (TreeNode* above = node->parent; above; above = above->parent)
            above->collapsed = false;
    }
    if (!first)
        return;
    rebuildRows();
    if (first->row && first->row->isVisible())
        m_scrollView->scrollChildIntoView(first->row);
}

// With A and C selected, a plain click on B leaves only B, while Control or Shift gives A, B and
// C. Control toggles, so clicking B again with it removes B; Shift adds just the clicked row, not
// a range.
void TreeList::onRowClicked(const std::shared_ptr<TreeNode>& node) {
    Native::PlatformSupport& platform = Native::PlatformSupport::current();
    const bool control = platform.isControlKeyDown();
    const bool shift = platform.isShiftKeyDown();
    std::vector<unsigned int> selected;
    for (const std::shared_ptr<TreeNode>& other : allNodes()) {
        if (!control && !shift && other != node && other->selected) {
            other->selected = false;
            repaintRow(*other);
        }
    }
    node->selected = control ? !node->selected : true;
    repaintRow(*node);
    for (const std::shared_ptr<TreeNode>& other : allNodes())
        if (other->selected)
            selected.push_back(other->id);
    emitSelection(std::move(selected));
}

void TreeList::onExpanderClicked(const std::shared_ptr<TreeNode>& node) {
    node->collapsed = !node->collapsed;
    rebuildRows();
}

// Works on visible rows only. With B and C selected among A to D, moving towards the end selects D
// and moving back selects A; the old selection is then cleared. If the selection already touches
// that end there is no candidate, and the flags stay as they are.
void TreeList::moveSelection(bool towardsEnd) {
    std::vector<std::shared_ptr<TreeNode>> rows = visibleNodes();
    if (rows.empty())
        return;
    // Walk from the end the selection moves towards: the last unselected row
    // passed before the first selected one is next to the selection.
    if (towardsEnd)
        std::reverse(rows.begin(), rows.end());
    std::shared_ptr<TreeNode> candidate;
    bool anySelected = false;
    for (const std::shared_ptr<TreeNode>& row : rows) {
        if (row->selected) {
            anySelected = true;
            break;
        }
        candidate = row;
    }
    if (towardsEnd)
        std::reverse(rows.begin(), rows.end());
    // With nothing selected, a move towards the end starts at the first row and a move back starts
    // at the last. This relies on the rows being in tree order again.
    if (!anySelected) {
        candidate = towardsEnd ? rows.front() : rows.back();
    }
    if (candidate) {
        for (const std::shared_ptr<TreeNode>& row : rows) {
            if (row->selected) {
                row->selected = false;
                repaintRow(*row);
            }
        }
        candidate->selected = true;
        repaintRow(*candidate);
    }
    if (showSelectedOnly)
        rebuildRows();
    for (const std::shared_ptr<TreeNode>& row : rows) {
        if (row->selected) {
            emitSelection({row->id});
            return;
        }
    }
}

void TreeList::emitSelection(std::vector<unsigned int> ids) {
    selectionChanged.emit(ids);
}

// Only the scroll view follows the new size here; the content and overlay keep the width they got
// in the last rebuildRows.
void TreeList::geometryChanged() {
    m_scrollView->setGeometry(0, 0, width(), height());
}

} // namespace UI
