#pragma once

#include "Canvas/UI/Window.h"

#include <memory>
#include <vector>

namespace UI {

class TreeNode;

// Draws the connector lines of a tree list's rows, under them: from each
// parent's expander down to the level of its last shown child, and across
// to every shown child's expander.
//
// User-interface thread only.
class TreeListLineOverlay : public Window {
public:
    TreeListLineOverlay(Frame& frame, Window* parent, const String& name);
    ~TreeListLineOverlay() override;

    std::vector<std::shared_ptr<TreeNode>> rows;

    void draw(DrawContext& dc) override;
};

} // namespace UI
