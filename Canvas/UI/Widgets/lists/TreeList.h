#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <map>
#include <memory>
#include <vector>

namespace UI {

class ScrollView;
class TreeListItem;
class TreeListLineOverlay;
class TreeNode;

// A tree of named nodes shown as indented 18-pixel rows in a scroll view,
// with expander boxes, connector lines, single and multiple selection, a
// name filter and a filter on a property of each node's window. Nodes are
// keyed by the window they stand for (several may share one, or have none);
// each node has a row window the list creates and deletes with it. Rows
// reflect the model after rebuildRows. The owner moves the selection with
// selectNext and selectPrevious; the list has no keys of its own.
//
// User-interface thread only.
class TreeList : public Window {
public:
    static constexpr std::uint32_t kBorderColor = 0xFF000000u;

    TreeList(Frame& frame, Window* parent, const String& name);
    ~TreeList() override;

    // The IDs of the selected nodes in tree order, after a click or a move.
    Signal<std::vector<unsigned int>> selectionChanged;
    // Read by rebuildRows: only selected nodes, their ancestors and their
    // whole subtrees are shown.
    bool showSelectedOnly = false;

    // A node under the node of `parentWindow` (the root without one); none
    // when that window has no node.
    checked_value<unsigned int> addNode(const String& name, bool rebuild, Window* parentWindow,
                                        Window* window);
    // The node and its whole subtree; unknown IDs are ignored.
    void removeNode(unsigned int id);
    void clear();
    void rebuildRows();

    void setFilterText(const String& text);
    void setSecondaryFilter(bool exactValue, const String& value);
    void setFilterPropertyName(const String& name);
    String filterText() const { return m_filterText; }
    String filterPropertyName() const { return m_filterPropertyName; }

    void setSelection(const std::vector<unsigned int>& ids);
    void deselect(const std::vector<unsigned int>& ids);
    void repaintSelection();
    void setSelectionExpanded(bool expand);
    void revealSelection();
    void selectNext() { moveSelection(true); }
    void selectPrevious() { moveSelection(false); }

    TreeListItem* itemForId(unsigned int id) const;
    // The node added last for the window (null windows included), or null.
    std::shared_ptr<TreeNode> nodeForWindow(const Window* window) const;
    const std::shared_ptr<TreeNode>& root() const { return m_root; }
    std::vector<std::shared_ptr<TreeNode>> visibleNodes() const;
    std::vector<std::shared_ptr<TreeNode>> allNodes() const;
    std::size_t windowMapSize() const { return m_windowMap.size(); }
    ScrollView& scrollView() const { return *m_scrollView; }
    TreeListLineOverlay& lineOverlay() const { return *m_lineOverlay; }

    void onRowClicked(const std::shared_ptr<TreeNode>& node);
    void onExpanderClicked(const std::shared_ptr<TreeNode>& node);

    void geometryChanged() override;

private:
    void moveSelection(bool towardsEnd);
    void emitSelection(std::vector<unsigned int> ids);
    void repaintRow(const TreeNode& node) const;
    void refreshOverlay();

    std::shared_ptr<TreeNode> m_root;
    ScrollView* m_scrollView = nullptr;
    TreeListLineOverlay* m_lineOverlay = nullptr;
    unsigned int m_lastId = 0;
    String m_filterText;
    String m_propertyFilterValue;
    String m_filterPropertyName;
    bool m_exactValue = false;
    bool m_useProperty = false;
    std::map<unsigned int, TreeListItem*> m_items;
    std::map<const Window*, std::shared_ptr<TreeNode>> m_windowMap;
};

} // namespace UI
