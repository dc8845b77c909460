#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"

#include <cstdint>
#include <memory>

namespace UI {

class DIBits;
class Font;
class TreeNode;

// One row of a tree list, 600 x 18: selection band, expander box (a plus or
// minus for a node with children, a small grey box for a leaf), the label,
// a yellow band under the part of the label the list's filter text
// matches, the window's name and the node's property text at the right. Its
// text colour is the window's "Color". A left press on the expander of a
// node with children emits expanderClicked, anywhere else clicked.
//
// User-interface thread only.
class TreeListItem : public Window {
public:
    static constexpr int kRowHeight = 18;
    static constexpr int kIndent = 16;
    static constexpr int kRowWidth = 600;

    TreeListItem(Frame& frame, Window* parent, const String& name, std::weak_ptr<TreeNode> node);
    ~TreeListItem() override;

    Signal<> clicked;
    Signal<> expanderClicked;

    std::shared_ptr<TreeNode> node() const { return m_node.lock(); }
    Rect expanderRect() const;
    int labelX() const;

    void draw(DrawContext& dc) override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;

private:
    void drawExpander(DrawContext& dc, const TreeNode& node) const;
    void drawFilterBand(DrawContext& dc, const TreeNode& node, const Font& font) const;
    const DIBits* labelBitmap(const TreeNode& node, const Font& font);

    std::weak_ptr<TreeNode> m_node;
    const Font* m_cachedFont = nullptr;
    String m_cachedLabel;
    std::uint32_t m_cachedColor = 0;
    float m_cachedScale = 0.0f;
    std::shared_ptr<DIBits> m_labelBitmap;
};

} // namespace UI
