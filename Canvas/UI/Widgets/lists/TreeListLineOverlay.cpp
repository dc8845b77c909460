/*
 * Derives the connector lines from a flat list of rows: a row deeper than the one before it marks
 * that one as a parent. This needs the rows in display order, depth first, without null entries.
 */
#include "Canvas/UI/Widgets/lists/TreeListLineOverlay.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Widgets/lists/TreeListItem.h"
#include "Canvas/UI/Widgets/lists/TreeNode.h"

namespace UI {

namespace {

constexpr std::uint32_t kConnectorColor = 0xFF000000u;

int rowCentreY(std::size_t row) {
    return TreeListItem::kRowHeight / 2 + TreeListItem::kRowHeight * static_cast<int>(row);
}

} // namespace

TreeListLineOverlay::TreeListLineOverlay(Frame& frame, Window* parent, const String& name)
    : Window(frame, parent, name) {}

TreeListLineOverlay::~TreeListLineOverlay() = default;

void TreeListLineOverlay::draw(DrawContext& dc) {
    const int step = TreeListItem::kIndent;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const int parentDepth = rows[i - 1]->depth;
        if (parentDepth >= rows[i]->depth)
            continue;
        const int x = step * parentDepth;
        const int top = rowCentreY(i - 1);
        int lastChildY = top;
        // For depths 1, 2, 3, 2 the parent is row 0: row 2 is a grandchild and is skipped, and row
        // 3 sets the last level to 9 + 18 * 3 = 63.
        for (std::size_t j = i; j < rows.size() && rows[j]->depth > parentDepth; ++j) {
            if (rows[j]->depth != parentDepth + 1)
                continue;
            lastChildY = rowCentreY(j);
            dc.drawLine(Point{x, lastChildY}, Point{x + step, lastChildY}, kConnectorColor, false, 255);
        }
        dc.drawLine(Point{x, top}, Point{x, lastChildY}, kConnectorColor, false, 255);
    }
}

} // namespace UI
