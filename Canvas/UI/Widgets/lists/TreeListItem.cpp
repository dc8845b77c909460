/*
 * Paints one tree row and turns a left press on it into one of two signals. The row holds its node
 * weakly, so painting and hit testing lock it first and cope with a node that is gone.
 * expanderRect serves both, which keeps the visible box and the clickable one in step. The label
 * comes from a bitmap cached between paints, while the other texts are drawn directly.
 */
#include "Canvas/UI/Widgets/lists/TreeListItem.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Widgets/display/Text.h"
#include "Canvas/UI/Widgets/lists/TreeList.h"
#include "Canvas/UI/Widgets/lists/TreeNode.h"

#include <string>

namespace UI {

namespace {

constexpr std::uint32_t kSelectionBand = 0xFF888888u;
constexpr std::uint32_t kLeafBox = 0xFF888888u;
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kItemBackground = 0xFFFFFFFFu;
constexpr std::uint32_t kFilterBand = 0xFFFFFF00u;
constexpr std::uint8_t kBandAlpha = 136;
constexpr int kTextY = 2;

Rect shrunk(const Rect& rect, int by) {
    return Rect(rect.left + by, rect.right - by, rect.top + by, rect.bottom - by);
}

} // namespace

TreeListItem::TreeListItem(Frame& frame, Window* parent, const String& name, std::weak_ptr<TreeNode> node)
    : Window(frame, parent, name)
    , m_node(std::move(node)) {
    setSize(kRowWidth, kRowHeight);
}

TreeListItem::~TreeListItem() = default;

Rect TreeListItem::expanderRect() const {
    const std::shared_ptr<TreeNode> shown = node();
    // Edges are inclusive: at depth 2 in an 18 high row the centre is 32 and the box spans 28 to
    // 36 across and 5 to 13 down.
    const int centre = kIndent * (shown ? shown->depth : 0);
    return Rect(centre - 4, centre + 4, height() / 2 - 4, height() / 2 + 4);
}

int TreeListItem::labelX() const {
    const std::shared_ptr<TreeNode> shown = node();
    return kIndent * (shown ? shown->depth : 0) + 10;
}

void TreeListItem::draw(DrawContext& dc) {
    const std::shared_ptr<TreeNode> shown = node();
    if (!shown)
        return;
    if (shown->selected)
        dc.drawRect(Rect(0, width() - 1, 0, height() - 1), DrawContext::DrawMode::Fill, kSelectionBand,
                    kBandAlpha);
    drawExpander(dc, *shown);
    const Font* font = canvas().font();
    if (!font)
        return;
    // Painted before the label, so that the text lies over the band.
    drawFilterBand(dc, *shown, *font);
    const float scale = dc.scaleFactor();
    if (const DIBits* label = labelBitmap(*shown, *font))
        dc.drawBitmap(*label, label->logicalBounds(), Point{labelX(), kTextY}, 255);
    const String windowName = shown->windowName();
    if (!windowName.isEmpty()) {
        const int x = labelX() + font->textWidthScaled(shown->name, scale) + 20;
        dc.drawText(*font, Point{x, kTextY}, windowName, color(), 255);
    }
    const checked_value<String> propertyText = shown->propertyText();
    if (propertyText.valid && !propertyText.value.isEmpty()) {
        // The right margin equals labelX, so deeper nodes end this text further left: at depth 2 a
        // text 100 wide starts at 599 - 42 - 100 = 457.
        const int x = width() - 1 - labelX() - font->textWidthScaled(propertyText.value, scale);
        dc.drawText(*font, Point{x, kTextY}, propertyText.value, color(), 255);
    }
}

void TreeListItem::drawExpander(DrawContext& dc, const TreeNode& shown) const {
    const Rect box = expanderRect();
    const bool hasChildren = !shown.children.empty();
    const Rect outline = hasChildren ? box : shrunk(box, 2);
    dc.drawRect(outline, DrawContext::DrawMode::Outline, hasChildren ? kBlack : kLeafBox, 255);
    dc.drawRect(shrunk(outline, 1), DrawContext::DrawMode::Fill, kItemBackground, 255);
    if (!hasChildren)
        return;
    const int middleY = box.top + (box.bottom - box.top + 1) / 2;
    dc.drawLine(Point{box.left + 2, middleY}, Point{box.right - 2, middleY}, kBlack, false, 255);
    // The horizontal stroke alone is the minus; a collapsed node gets this second stroke, which
    // makes the plus.
    if (shown.collapsed) {
        const int middleX = box.left + (box.right - box.left + 1) / 2;
        dc.drawLine(Point{middleX, box.top + 2}, Point{middleX, box.bottom - 2}, kBlack, false, 255);
    }
}

void TreeListItem::drawFilterBand(DrawContext& dc, const TreeNode& shown, const Font& font) const {
    if (!shown.list)
        return;
    const std::string filter = shown.list->filterText().toStdString();
    if (filter.empty())
        return;
    const std::string label = shown.name.toStdString();
    // The filter text is not lowered here, so it has to arrive in lower case. The offset is then
    // applied to the name as spelled, which needs both spellings to line up position by position.
    const std::size_t at = shown.name.toLower().toStdString().find(filter);
    if (at == std::string::npos)
        return;
    const float scale = dc.scaleFactor();
    const auto widthOf = [&font, scale](const std::string& text) {
        return font.textWidthScaled(String(text), scale);
    };
    // With "Volume" and the filter "lu", at is 2: the width of "Vol" less that of "l" gives the
    // start of the match. At offset 0 the two widths cancel and the band starts one pixel left of
    // the label.
    const int x = labelX() + widthOf(label.substr(0, at + 1)) - widthOf(label.substr(at, 1)) - 1;
    const int matched = widthOf(label.substr(at, filter.size()));
    dc.drawRect(Rect(x, x + matched + 1, 0, height() - 1), DrawContext::DrawMode::Fill, kFilterBand,
                kBandAlpha);
}

const DIBits* TreeListItem::labelBitmap(const TreeNode& shown, const Font& font) {
    const float scale = frame().scaleFactor();
    // The bitmap is reused while font address, text, colour and scale are unchanged; after a null
    // result the next paint tries again. The returned pointer is owned by m_labelBitmap and holds
    // until the next rendering.
    if (!m_labelBitmap || m_cachedFont != &font || m_cachedLabel != shown.name || m_cachedColor != color() ||
        m_cachedScale != scale) {
        m_labelBitmap = renderTextToBitmap(shown.name, font, Size{width(), height()}, color(), scale);
        m_cachedFont = &font;
        m_cachedLabel = shown.name;
        m_cachedColor = color();
        m_cachedScale = scale;
    }
    return m_labelBitmap.get();
}

bool TreeListItem::leftButtonDown(Point point, std::uint32_t) {
    const std::shared_ptr<TreeNode> shown = node();
    const Rect box = expanderRect();
    const bool onExpander =
        point.x >= box.left && point.x <= box.right && point.y >= box.top && point.y <= box.bottom;
    // A press on a leaf's box, or on a row whose node is gone, counts as a press on the row
    // itself.
    if (shown && onExpander && !shown->children.empty())
        expanderClicked.emit();
    else
        clicked.emit();
    return true;
}

} // namespace UI
