/*
 * Decides which nodes of the tree are shown and supplies the texts of their rows. collectRows
 * walks down from a node, asks matchesSubtree whether a child leads to a match, and passes on a
 * filter loosened by what that child already satisfied.
 */
#include "Canvas/UI/Widgets/lists/TreeNode.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/Widgets/lists/TreeList.h"
#include "Canvas/UI/Window.h"

#include "params/PropertySerialization.h"

namespace UI {

String TreeNode::windowName() const {
    return window ? window->getName() : String();
}

checked_value<String> TreeNode::propertyText() const {
    if (!window || !list)
        return {};
    const String propertyName = list->filterPropertyName();
    if (propertyName.isEmpty())
        return {};
    const Util::PropertyHolder::Entry* entry = window->findProperty(propertyName);
    if (!entry)
        return {};
    String name, type;
    // The "--" is what the caller gets if the serializer leaves the text untouched.
    String text("--");
    window->canvas().propertySerialization().serializeProperty(*entry, name, type, text);
    return text;
}

bool TreeNode::nameContains(const String& lowerText) const {
    return lowerText.isEmpty() ||
           name.toLower().toStdString().find(lowerText.toStdString()) != std::string::npos;
}

bool TreeNode::matches(const Filter& filter) const {
    // The selection test replaces the name and property tests rather than adding to them.
    if (filter.selectedOnly)
        return selected;
    if (!nameContains(filter.text))
        return false;
    if (filter.useProperty) {
        const checked_value<String> text = propertyText();
        if (!text.valid)
            return false;
        if (filter.exactValue && text.value != filter.value)
            return false;
    }
    return true;
}

bool TreeNode::matchesSubtree(const Filter& filter) const {
    if (matches(filter))
        return true;
    for (const std::shared_ptr<TreeNode>& child : children)
        if (child->matchesSubtree(filter))
            return true;
    return false;
}

void TreeNode::collectRows(const Filter& filter, std::vector<std::shared_ptr<TreeNode>>& rows) {
    // A property filter looks into collapsed nodes too, and expands the ones it lists.
    if (collapsed && !filter.useProperty)
        return;
    for (const std::shared_ptr<TreeNode>& child : children) {
        if (!child->matchesSubtree(filter))
            continue;
        rows.push_back(child);
        if (filter.useProperty)
            child->collapsed = false;
        Filter below = filter;
        // Once a selected child clears this flag, the name and property tests apply again below
        // it.
        below.selectedOnly = filter.selectedOnly && !child->selected;
        if (child->nameContains(filter.text))
            below.text = String();
        child->collectRows(below, rows);
    }
}

} // namespace UI
