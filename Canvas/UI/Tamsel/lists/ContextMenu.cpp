/*
 * Paints a menu from cached palette colours and from arrow pictures recoloured to match its text.
 * The constructor loads the arrow sources and then calls colorsRefreshed(), which reads the
 * colours and makes the tinted copies that draw() uses. A later palette refresh repeats only that
 * second step. Item windows get their text colour during draw(), before the call to
 * Window::draw().
 */
#include "Canvas/UI/Tamsel/lists/ContextMenu.h"

#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/png/ImageCache.h"

namespace UI::Tamsel {

namespace {

constexpr int kMenuItemHeight = 22;
constexpr int kMenuItemPadding = 0;
constexpr int kMenuTextMargin = 8;

// The alpha is the top byte, so 0x80FFFFFF gives 128. A missing palette colour is stored as 0 and
// so gets alpha 0.
std::uint8_t alphaOf(std::uint32_t color) {
    return static_cast<std::uint8_t>(color >> 24);
}

// A copy of the image in the colour (its own alpha kept); null for none.
std::shared_ptr<DIBits> tinted(const std::shared_ptr<DIBits>& source, std::uint32_t color) {
    if (!source)
        return nullptr;
    std::shared_ptr<DIBits> copy = source->clone();
    if (copy)
        copy->tint(color, false);
    return copy;
}

// Counting null as 0 lets draw() work out arrow positions before it knows whether there is a
// picture.
int imageWidth(const std::shared_ptr<DIBits>& image) {
    return image ? image->width() : 0;
}

int imageHeight(const std::shared_ptr<DIBits>& image) {
    return image ? image->height() : 0;
}

} // namespace

ContextMenu::ContextMenu(Frame& frame, Window* parent, const String& name)
    : Menu(frame, parent, name, 0) {
    setItemMetrics(kMenuItemHeight, kMenuItemPadding, kMenuTextMargin);
    ImageCache& images = ImageCache::instance();
    m_highlightedArrowSource = images.getImage(kHighlightedArrowPath, 0.0f, true);
    m_arrowSource = images.getImage(kArrowPath, 0.0f, true);
    // Must follow the loading of both sources, since it makes the drawn arrows from them.
    colorsRefreshed();
}

ContextMenu::~ContextMenu() = default;

void ContextMenu::colorsRefreshed() {
    m_colors.frame = paletteColor("MenuFrameColor").valueOr(0);
    m_colors.selected = paletteColor("MenuSelectedColor").valueOr(0);
    m_colors.unselected = paletteColor("MenuUnselectedColor").valueOr(0);
    m_colors.textSelected = paletteColor("MenuTextSelectedColor").valueOr(0);
    m_colors.textUnselected = paletteColor("MenuTextUnselectedColor").valueOr(0);
    // Tints from the untouched sources each time, so earlier colours do not build up, and after
    // the colours above have been read, since it needs them.
    m_highlightedArrow = tinted(m_highlightedArrowSource, m_colors.textSelected);
    m_arrow = tinted(m_arrowSource, m_colors.textUnselected);
}

void ContextMenu::draw(DrawContext& dc) {
    // These are the last column and row, not the size: a menu 100 wide has w = 99, its outline on
    // columns 0 and 99 and its fill from 1 to 98.
    const int w = width() - 1;
    const int h = height() - 1;
    // The highlighted arrow's size places both arrows, so the position stays the same when the
    // highlight moves.
    const int arrowWidth = imageWidth(m_highlightedArrow);
    const int arrowHeight = imageHeight(m_highlightedArrow);
    dc.drawRect(Rect(0, w, 0, h), DrawContext::DrawMode::Outline, m_colors.frame, alphaOf(m_colors.frame));
    dc.drawRect(Rect(1, w - 1, 1, h - 1), DrawContext::DrawMode::Fill, m_colors.unselected,
                alphaOf(m_colors.unselected));

    const checked_value<unsigned int>& highlightedIndex = highlightedItem();
    for (std::size_t i = 0; i < items().size(); ++i) {
        const Item& item = items()[i];
        const Rect& r = item.rect;
        const bool highlighted = highlightedIndex.valid && highlightedIndex.value == i;
        if (highlighted) {
            // An item rect from 22 to 43 gets a bar from 25 to 41, clear of the line drawn at its
            // top.
            dc.drawRect(Rect(r.left + 3, r.right - 3, r.top + 3, r.bottom - 2), DrawContext::DrawMode::Fill,
                        m_colors.selected, alphaOf(m_colors.selected));
        }
        if (i > 0)
            dc.drawLine(Point{0, r.top}, Point{w + 1, r.top}, m_colors.frame, false, alphaOf(m_colors.frame));
        if (item.subMenu) {
            const std::shared_ptr<DIBits>& arrow = highlighted ? m_highlightedArrow : m_arrow;
            if (arrow && arrow->width() > 0 && arrow->height() > 0) {
                // In a 22-pixel item an arrow 8 high starts 7 below the top.
                dc.drawBitmap(*arrow, Rect(0, arrow->width() - 1, 0, arrow->height() - 1),
                              Point{w - arrowWidth - 3, r.top + (itemHeight() - arrowHeight) / 2},
                              drawAlpha());
            }
        }
        // Set for every item with a window on each draw, so one that loses the highlight goes back
        // to the unselected colour.
        if (item.window)
            item.window->setColor(highlighted ? m_colors.textSelected : m_colors.textUnselected);
    }
    // Calls Window directly, past any drawing of Menu's own.
    Window::draw(dc);
}

} // namespace UI::Tamsel
