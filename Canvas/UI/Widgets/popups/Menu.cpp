/*
 * Runs a popup menu whose items sit in slots of equal height, each with a window, an optional
 * sub-menu and a signal. Items can be added until popup locks the menu; clear unlocks it. A change
 * of items or metrics goes through sizeToItems, which resizes the menu and leads to layoutItems.
 * The highlighted index also determines which sub-menu is open, and mouse events are offered to
 * that one first, in its own coordinates, before this menu handles them.
 */
#include "Canvas/UI/Widgets/popups/Menu.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include <algorithm>
#include <cstdlib>

namespace UI {

namespace {

const char* const kSeparatorColor = "Menu Separator Color";
const char* const kDisabledItemColor = "Disabled Item Color";
const char* const kDisabledTextColor = "Disabled Text Color";

// The release of the right button that opened a menu lands within this many
// pixels of where it was pressed.
constexpr int kOpeningSlack = 5;

struct MenuPaletteEntry {
    const char* key;
    std::uint32_t fallback;
};

} // namespace

// A slot is the item height plus the padding on both sides: 22 + 0 = 22 pixels for style 1, and 18
// + 2 = 20 for other styles.
Menu::Menu(Frame& frame, Window* parent, const String& name, int style)
    : Window(frame, parent, name, InternalPart)
    , m_itemHeight(style == 1 ? 22 : 18)
    , m_itemPadding(style == 1 ? 0 : 1)
    , m_style(style) {
    const auto paletteOr = [this](const char* key, std::uint32_t fallback) {
        return paletteColor(key).valueOr(fallback);
    };
    const struct {
        const char* property;
        std::uint32_t* field;
        std::uint32_t fallback;
    } properties[] = {
        {kSeparatorColor, &m_separatorColor, paletteOr("ComboBoxPopupSeparatorColor", 0xFF0AC850u)},
        {kDisabledItemColor, &m_disabledItemColor, paletteOr("MenuUnselectedColor", 0xFF646464u)},
        {kDisabledTextColor, &m_disabledTextColor, paletteOr("MenuTextUnselectedColor", 0xFFBEBEBEu)},
    };
    for (const auto& p : properties) {
        // The style's value wins over the palette colour, and that over the built-in constant. The
        // property is read back after it is added, so the field starts with what the property
        // really holds.
        const std::uint32_t value = styleUnsigned(p.property).valueOr(p.fallback);
        addProperty<unsigned int>(p.property, "Color", value);
        *p.field = getProperty<unsigned int>(p.property).valueOr(value);
        // Copied out of the table because the handler outlives it: the table is local to the
        // constructor, while the field and the key text are not.
        std::uint32_t* field = p.field;
        const char* property = p.property;
        propertyChangedSignal(property).connectM(
            [this, field, property] { colorPropertyUpdated(*field, property); }, *this);
    }
    colorsRefreshed();
    hide();
}

Menu::~Menu() {
    // The frame must not keep a pointer to a menu that is gone, neither as its context menu nor as
    // the capture window.
    if (frame().contextMenu() == this)
        frame().setContextMenu(nullptr);
    if (frame().captureWindow() == this)
        frame().releaseMouseCapture();
    // The item windows are children of this window: delete them while it is
    // still whole.
    m_items.clear();
}

void Menu::colorPropertyUpdated(std::uint32_t& field, const char* property) {
    // A property without a value gives 0, whose alpha byte is 0 as well.
    field = getProperty<unsigned int>(property).valueOr(0);
    invalidate();
}

void Menu::colorsRefreshed() {
    static const MenuPaletteEntry entries[] = {
        {"MenuFrameColor", 0xFF0A963Cu},          {"MenuSelectedColor", 0xFF0AFF64u},
        {"MenuUnselectedColor", 0xFF0A9678u},     {"MenuTextSelectedColor", 0xFF960A32u},
        {"MenuTextUnselectedColor", 0xFF960A32u},
    };
    // Paired with the entries above by position, so both lists have to change together.
    std::uint32_t* const fields[] = {&m_frameColor, &m_selectedColor, &m_unselectedColor,
                                     &m_textSelectedColor, &m_textUnselectedColor};
    for (std::size_t i = 0; i < std::size(entries); ++i)
        *fields[i] = paletteColor(entries[i].key).valueOr(entries[i].fallback);
    setColor(paletteColor("DialogBackgroundColor").valueOr(0xFF3C3C3Cu));
}

Signal<>& Menu::addItem(const String& text, Menu* subMenu) {
    // A locked menu hands out m_spare, so the caller can still connect, but to a signal that
    // belongs to no item.
    if (m_locked)
        return m_spare;
    auto* item =
        new Text(frame(), this, String("Text Item %1").arg(static_cast<unsigned int>(m_items.size())), text,
                 {}, InternalPart, {}, {}, {}, true);
    // The shared pointer made below owns the window; a parent that deleted it too would free it
    // twice.
    item->setDeleteWithParent(false);
    return addWindowItem(std::shared_ptr<Window>(item), subMenu);
}

Signal<>& Menu::addWindowItem(std::shared_ptr<Window> window, Menu* subMenu) {
    if (m_locked)
        return m_spare;
    if (window && window->parent() == this)
        window->setDeleteWithParent(false);
    // A sub-menu takes no mouse capture of its own. It gets its events from this menu, which
    // passes them on.
    if (subMenu)
        subMenu->m_modal = false;
    Item item;
    item.window = std::move(window);
    item.subMenu = subMenu;
    // Held by pointer so that the reference returned below stays good when m_items grows and moves
    // its elements; it ends when the item is dropped.
    item.activated = std::make_shared<Signal<>>();
    m_items.push_back(std::move(item));
    sizeToItems();
    return *m_items.back().activated;
}

void Menu::clear() {
    m_locked = false;
    m_separatorPosition = {};
    // The highlight indexes the items dropped here; a kept one would refuse
    // every later highlight.
    m_highlighted = {};
    m_items.clear();
    sizeToItems();
}

void Menu::popup() {
    if (m_items.empty())
        return;
    show();
    bringAbove(nullptr);
    // On the first opening after a clear, the menu is moved up if its bottom would leave the
    // frame: in a frame 600 high, a menu 111 high at 550 moves to 489.
    if (!m_locked) {
        const int top = std::min(rect().top, frame().size().height - height());
        setGeometry(rect().left, top, width(), height());
    }
    if (m_modal)
        frame().setMouseCapture(this);
    m_locked = true;
}

void Menu::popupAt(Point framePoint) {
    if (m_items.empty())
        return;
    const Size frameSize = frame().size();
    // In a frame 800 wide, a menu 100 wide opened at 780 is placed at 700.
    const int x = framePoint.x < 0 ? 0 : std::min(framePoint.x, frameSize.width - width());
    const int y = framePoint.y < 0 ? 0 : std::min(framePoint.y, frameSize.height - height());
    // Kept in menu coordinates, 780 - 700 = 80 in that case, so that rightButtonUp can recognise
    // the release of the opening press.
    setOpeningPoint(Point{framePoint.x - x, framePoint.y - y});
    setGeometry(x, y, width(), height());
    popup();
}

void Menu::close() {
    if (m_modal && frame().captureWindow() == this)
        frame().releaseMouseCapture();
    // The open sub-menu is found through the highlight, so it has to be closed before the
    // highlight is reset. The closed signal goes out last, when the menu is already hidden.
    if (Menu* sub = openSubMenu(); sub && sub->isVisible())
        sub->close();
    m_highlighted = {};
    hide();
    closed.emit();
}

Menu* Menu::openSubMenu() const {
    if (!m_highlighted.valid || m_highlighted.value >= m_items.size())
        return nullptr;
    return m_items[m_highlighted.value].subMenu;
}

void Menu::setHighlightedItem(checked_value<unsigned int> index) {
    const std::size_t count = m_items.size();
    if (index.valid && index.value >= count)
        return;
    if (m_highlighted.valid && m_highlighted.value >= count)
        return;
    // Moves within one item leave its sub-menu open.
    if (index.valid == m_highlighted.valid && (!index.valid || index.value == m_highlighted.value))
        return;
    // openSubMenu reads m_highlighted: before the assignment it gives the sub-menu to close, after
    // it the one to open.
    if (Menu* sub = openSubMenu())
        sub->close();
    m_highlighted = index;
    if (Menu* sub = openSubMenu())
        sub->popup();
    invalidate();
}

checked_value<unsigned int> Menu::itemAt(Point point) {
    if (m_items.empty() || !inside(point))
        return {};
    const int slot = m_itemHeight + 2 * m_itemPadding;
    if (slot <= 0)
        return {};
    // With slots of 22, y = 50 falls into item 2. The menu is one pixel higher than its slots, so
    // with three items the last line, y = 66, gives index 3 and counts as no item.
    const unsigned int index = static_cast<unsigned int>(point.y / slot);
    if (index >= m_items.size())
        return {};
    return index;
}

bool Menu::inside(Point point) const {
    return point.x >= 0 && point.x <= width() - 1 && point.y >= 0 && point.y <= height() - 1;
}

void Menu::sizeToItems() {
    const int slot = m_itemHeight + 2 * m_itemPadding;
    // Three items with slots of 22 give a height of 67.
    const int newHeight = 1 + static_cast<int>(m_items.size()) * slot;
    int newWidth = 0;
    for (const Item& item : m_items)
        newWidth = std::max(newWidth, 2 * m_textMargin + (item.window ? item.window->width() : 0));
    if (m_minimumWidth.valid)
        newWidth = std::max(newWidth, m_minimumWidth.value);
    const bool unchanged = newWidth == width() && newHeight == height();
    setSize(newWidth, newHeight);
    // When the size does change, the layout is left to geometryChanged. With an equal size the
    // items may still be new or have other metrics, so they are placed here.
    if (unchanged)
        layoutItems();
}

void Menu::layoutItems() {
    const int p = m_itemPadding;
    const int h = m_itemHeight;
    const int w = width() - 1;
    const Font* font = canvas().font(0u);
    const int fontHeight = font ? font->lineHeight() : 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        Item& item = m_items[i];
        // With height 18 and padding 1, item 1 starts at 1 + 20 = 21 and its rectangle ends at 38,
        // both edges included.
        const int top = p + static_cast<int>(i) * (h + 2 * p);
        item.rect = Rect(p, w - p, top, top + h - 1);
        if (item.subMenu) {
            // The sub-menu opens two pixels right of the item's rectangle and level with its top,
            // in frame coordinates.
            item.subMenu->setFrameGeometry(framePosition().x + w - p + 2, framePosition().y + top,
                                           item.subMenu->width(), item.subMenu->height());
        }
        if (!item.window)
            continue;
        const int itemWidth = item.window->width();
        // Alignment 1 keeps this centred position: with w = 99 an item 40 wide starts at (99 - 39)
        // / 2 = 30. Alignment 0 puts it at the left, other values at the right.
        int x = (w - (itemWidth - 1)) / 2;
        if (m_textAlignment == 0)
            x = m_textMargin + p;
        else if (m_textAlignment != 1)
            x = w - (itemWidth - 1) - m_textMargin - p;
        // Centres one line of the font in the item: height 22 and line height 12 leave 5 pixels
        // above. Without a font the window starts at the middle of the item.
        item.window->move(x, p + (h - fontHeight) / 2 + static_cast<int>(i) * (h + 2 * p));
    }
}

void Menu::geometryChanged() {
    layoutItems();
}

void Menu::setItemMetrics(int height, int padding, int textMargin) {
    m_itemHeight = height;
    m_itemPadding = padding;
    m_textMargin = textMargin;
    sizeToItems();
}

void Menu::setMinimumWidth(checked_value<int> width) {
    m_minimumWidth = width;
    sizeToItems();
}

void Menu::setTextAlignment(int alignment) {
    m_textAlignment = alignment;
    layoutItems();
}

void Menu::setSeparatorPosition(checked_value<unsigned int> index) {
    m_separatorPosition = index;
    invalidate();
}

void Menu::setItemDisabled(unsigned int index, bool disabled) {
    if (index < m_items.size()) {
        m_items[index].disabled = disabled;
        invalidate();
    }
}

void Menu::setArrows(std::shared_ptr<DIBits> arrow, std::shared_ptr<DIBits> highlightedArrow) {
    m_arrow = std::move(arrow);
    m_highlightedArrow = std::move(highlightedArrow);
    invalidate();
}

Point Menu::toSubMenu(const Menu& subMenu, Point point) const {
    // Goes through frame coordinates: with this menu at (100, 50) and the sub-menu at (202, 72),
    // the point (110, 30) becomes (8, 8).
    return Point{point.x + framePosition().x - subMenu.framePosition().x,
                 point.y + framePosition().y - subMenu.framePosition().y};
}

void Menu::emitItem(unsigned int index) {
    if (index >= m_items.size())
        return;
    // The handler may clear or refill the menu: keep the signal alive.
    const std::shared_ptr<Signal<>> signal = m_items[index].activated;
    signal->emit();
}

bool Menu::mouseMove(Point point, std::uint32_t flags) {
    if (Menu* sub = openSubMenu()) {
        if (sub->mouseMove(toSubMenu(*sub, point), flags))
            return true;
    }
    // Leaving the menu keeps the highlight, and with it the open sub-menu, so the pointer can
    // cross the gap between the two.
    if (!inside(point))
        return false;
    setHighlightedItem(itemAt(point));
    return m_modal || m_highlighted.valid;
}

bool Menu::leftButtonDown(Point point, std::uint32_t flags) {
    if (Menu* sub = openSubMenu()) {
        // A sub-menu that addWindowItem made non-modal returns false even after it has emitted an
        // item and closed. Control then continues here, and this menu closes too.
        if (sub->leftButtonDown(toSubMenu(*sub, point), flags))
            return true;
    }
    const checked_value<unsigned int> item = itemAt(point);
    if (item.valid)
        emitItem(item.value);
    close();
    return m_modal;
}

bool Menu::rightButtonDown(Point point, std::uint32_t flags) {
    if (Menu* sub = openSubMenu()) {
        if (sub->rightButtonDown(toSubMenu(*sub, point), flags))
            return true;
    }
    const checked_value<unsigned int> item = itemAt(point);
    if (item.valid) {
        // Here the menu closes before the item is emitted. A handler of the closed signal may
        // clear the items, so the signal is held first.
        const std::shared_ptr<Signal<>> signal = m_items[item.value].activated;
        close();
        signal->emit();
        return true;
    }
    close();
    return m_modal;
}

bool Menu::rightButtonUp(Point point, std::uint32_t flags) {
    const auto near = [](int a, int b) {
        return std::abs(a - b) < kOpeningSlack;
    };
    // Tested before the sub-menu and the items, as the release of the opening press would
    // otherwise pick an item or close the menu. A distance of 4 pixels still counts as near, 5
    // does not. The menu's own top left corner is treated the same way.
    if ((m_openingPoint.valid && near(point.x, m_openingPoint.value.x) &&
         near(point.y, m_openingPoint.value.y)) ||
        (near(point.x, 0) && near(point.y, 0)))
        return true;
    if (Menu* sub = openSubMenu()) {
        if (sub->rightButtonUp(toSubMenu(*sub, point), flags))
            return true;
    }
    const checked_value<unsigned int> item = itemAt(point);
    if (item.valid)
        emitItem(item.value);
    close();
    return true;
}

void Menu::draw(DrawContext& dc) {
    // Other styles get no frame, item backgrounds or separators from here, and their item text
    // colours are not updated.
    if (m_style == 1)
        drawMenu(dc);
    Window::draw(dc);
}

void Menu::drawMenu(DrawContext& dc) {
    const int w = width() - 1;
    const int H = height() - 1;
    const auto alphaOf = [](std::uint32_t color) {
        return static_cast<std::uint8_t>(color >> 24);
    };
    dc.drawRect(Rect(0, w, 0, H), DrawContext::DrawMode::Outline, m_frameColor, alphaOf(m_frameColor));
    dc.drawRect(Rect(1, w - 1, 1, H - 1), DrawContext::DrawMode::Fill, m_unselectedColor,
                alphaOf(m_unselectedColor));

    // Arrows need both bitmaps. The position is computed from the highlighted one and used for
    // both, so they line up when their sizes are equal.
    const bool arrows = m_arrow && m_highlightedArrow;
    const int arrowX = arrows ? w - m_highlightedArrow->width() - 3 : 0;
    const int arrowY = arrows ? (m_itemHeight - m_highlightedArrow->height()) / 2 : 0;

    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        const Rect& r = item.rect;
        const bool highlighted = m_highlighted.valid && m_highlighted.value == i;
        if (highlighted && !item.disabled) {
            dc.drawRect(Rect(r.left + 3, r.right - 3, r.top + 3, r.bottom - 2), DrawContext::DrawMode::Fill,
                        m_selectedColor, alphaOf(m_selectedColor));
        }
        if (i > 0) {
            // Position 1 puts the double line between items 1 and 2; the other gaps get a dotted
            // line, one pixel in two.
            if (m_separatorPosition.valid && i == m_separatorPosition.value + 1) {
                dc.drawLine(Point{0, r.top - 1}, Point{w + 1, r.top - 1}, m_separatorColor, false,
                            alphaOf(m_separatorColor));
                dc.drawLine(Point{0, r.top + 1}, Point{w + 1, r.top + 1}, m_separatorColor, false,
                            alphaOf(m_separatorColor));
            } else if (w - 1 > 2) {
                for (int x = 2; x < w - 1; x += 2)
                    dc.drawPixel(Point{x, r.top}, m_separatorColor, alphaOf(m_separatorColor));
            }
        }
        // An empty sub-menu gets no arrow, in keeping with popup, which refuses to open one.
        if (arrows && item.subMenu && item.subMenu->itemCount() > 0) {
            const DIBits& arrow = highlighted ? *m_highlightedArrow : *m_arrow;
            dc.drawBitmap(arrow, Rect(0, arrow.width() - 1, 0, arrow.height() - 1),
                          Point{arrowX, r.top + arrowY}, drawAlpha());
        }
        std::uint32_t textColor = highlighted ? m_textSelectedColor : m_textUnselectedColor;
        // Disabling overrides the highlight: the selection fill is skipped above, and the text
        // colour is replaced here.
        if (item.disabled) {
            dc.drawRect(Rect(r.left + 2, r.right - 2, r.top + 2, r.bottom - 1), DrawContext::DrawMode::Fill,
                        m_disabledItemColor, alphaOf(m_disabledItemColor));
            textColor = m_disabledTextColor;
        }
        // Set only on a difference, so a repaint without changes leaves the item windows
        // untouched.
        if (item.window && item.window->color() != textColor)
            item.window->setColor(textColor);
    }
}

} // namespace UI
