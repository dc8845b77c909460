#pragma once

#include "kvbase/util/String.h"
#include "kvbase/util/Trackable.h"
#include "kvbase/util/checked_value.h"

#include <memory>
#include <vector>

namespace UI {

class TreeList;
class TreeListItem;
class Window;

// One node of a tree list: a label, the window it stands for (may be null)
// and its children. Held by shared pointer; the list owns the tree.
//
// User-interface thread only.
class TreeNode : public Trackable {
public:
    // What a node must satisfy to be shown (see matches).
    struct Filter {
        bool selectedOnly = false;
        // Lower-cased; empty matches every name.
        String text;
        bool useProperty = false;
        bool exactValue = false;
        String value;
    };

    String name;
    Window* window = nullptr;
    int depth = 0;
    unsigned int id = 0;
    TreeList* list = nullptr;
    TreeNode* parent = nullptr;
    std::vector<std::shared_ptr<TreeNode>> children;
    TreeListItem* row = nullptr;
    bool selected = false;
    bool collapsed = true;

    // The window's name; empty without a window.
    String windowName() const;
    // The serialised value of the window's property named by the list's
    // filter property; absent without a window, a property name or such a
    // property.
    checked_value<String> propertyText() const;
    // Whether the lower-cased name contains `lowerText` (empty: always).
    bool nameContains(const String& lowerText) const;

    bool matches(const Filter& filter) const;
    // The node or any descendant matches, expanded or not.
    bool matchesSubtree(const Filter& filter) const;
    // Appends the children to show below this node, depth first. The filter
    // narrows on the way down: below a selected node every descendant
    // qualifies, and below a node whose name holds the text, every name does.
    void collectRows(const Filter& filter, std::vector<std::shared_ptr<TreeNode>>& rows);
};

} // namespace UI
