#pragma once

#include "Canvas/UI/Window.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace UI {

class DIBits;

// A pop-up menu the toolkit draws itself inside the frame: a column of item
// windows (normally texts the menu makes), each with an activation signal
// and optionally a sub-menu that opens beside it. The item under the mouse
// is highlighted; a left or right press on an item, or the release of the
// right button over one, chooses it, and the menu closes. There are no keys.
//
// Style 1 draws frame, background, highlight, separators and sub-menu arrows;
// style 0 draws only the item windows and leaves the rest to a subclass.
//
// popup locks the menu: until clear, addItem adds nothing and hands out a
// spare signal that never fires, so a caller that forgets to clear cannot
// grow a menu that is on screen. clear neither hides nor closes it.
//
// Each frame may have one shared context menu (Frame::contextMenu) that
// value controls refill on every right press (see popupAt).
//
// User-interface thread only.
class Menu : public Window {
public:
    struct Item {
        std::shared_ptr<Window> window;
        Rect rect{0, -1, 0, -1};
        Menu* subMenu = nullptr;
        std::shared_ptr<Signal<>> activated;
        bool disabled = false;
    };

    Menu(Frame& frame, Window* parent, const String& name, int style);
    ~Menu() override;

    Signal<> closed;

    // The item's activation signal; the spare one while locked.
    Signal<>& addItem(const String& text, Menu* subMenu = nullptr);
    Signal<>& addWindowItem(std::shared_ptr<Window> window, Menu* subMenu = nullptr);
    void clear();
    void setOpeningPoint(checked_value<Point> point) { m_openingPoint = point; }
    void popup();
    void close();
    void setHighlightedItem(checked_value<unsigned int> index);
    virtual checked_value<unsigned int> itemAt(Point point);
    void sizeToItems();
    void layoutItems();
    // Opens the menu at a point of the frame, moved so that it stays inside
    // the frame, with the opening point where the pointer is. Nothing for a
    // menu without items.
    void popupAt(Point framePoint);

    const std::vector<Item>& items() const { return m_items; }
    std::size_t itemCount() const { return m_items.size(); }
    const checked_value<unsigned int>& highlightedItem() const { return m_highlighted; }
    const checked_value<Point>& openingPoint() const { return m_openingPoint; }
    bool isLocked() const { return m_locked; }
    bool isModal() const { return m_modal; }
    int itemHeight() const { return m_itemHeight; }
    int itemPadding() const { return m_itemPadding; }
    int textMargin() const { return m_textMargin; }
    int style() const { return m_style; }

    void setItemMetrics(int height, int padding, int textMargin);
    void setMinimumWidth(checked_value<int> width);
    void setTextAlignment(int alignment);
    void setSeparatorPosition(checked_value<unsigned int> index);
    void setItemDisabled(unsigned int index, bool disabled);
    void setArrows(std::shared_ptr<DIBits> arrow, std::shared_ptr<DIBits> highlightedArrow);

    void draw(DrawContext& dc) override;
    void geometryChanged() override;
    void colorsRefreshed() override;
    bool leftButtonDown(Point point, std::uint32_t flags) override;
    bool rightButtonDown(Point point, std::uint32_t flags) override;
    bool rightButtonUp(Point point, std::uint32_t flags) override;
    bool mouseMove(Point point, std::uint32_t flags) override;

protected:
    void drawMenu(DrawContext& dc);

private:
    bool inside(Point point) const;
    // The open sub-menu of the highlighted item, if any.
    Menu* openSubMenu() const;
    // The point in the open sub-menu's coordinates.
    Point toSubMenu(const Menu& subMenu, Point point) const;
    void emitItem(unsigned int index);
    void colorPropertyUpdated(std::uint32_t& field, const char* property);

    std::vector<Item> m_items;
    int m_itemHeight;
    int m_itemPadding;
    int m_textMargin = 8;
    checked_value<unsigned int> m_highlighted;
    checked_value<Point> m_openingPoint;
    checked_value<int> m_minimumWidth;
    int m_textAlignment = 1;
    bool m_modal = true;
    bool m_locked = false;
    Signal<> m_spare;
    std::uint32_t m_frameColor = 0;
    std::uint32_t m_selectedColor = 0;
    std::uint32_t m_unselectedColor = 0;
    std::uint32_t m_disabledItemColor = 0;
    std::uint32_t m_textSelectedColor = 0;
    std::uint32_t m_textUnselectedColor = 0;
    std::uint32_t m_disabledTextColor = 0;
    std::uint32_t m_separatorColor = 0;
    std::shared_ptr<DIBits> m_highlightedArrow;
    std::shared_ptr<DIBits> m_arrow;
    checked_value<unsigned int> m_separatorPosition;
    int m_style;
};

} // namespace UI
