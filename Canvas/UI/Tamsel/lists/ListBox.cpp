/*
 * Dresses the standard list with a background, dark scroll bars and palette colours, and leaves
 * rows and scrolling to the base. The background is a child window that geometryChanged() keeps at
 * the full size of the list, while scrollViewRect() tells the base where the rows go.
 */
#include "Canvas/UI/Tamsel/lists/ListBox.h"

#include "Canvas/UI/Tamsel/backgrounds/IndentedBackground.h"
#include "Canvas/UI/Tamsel/lists/ScrollBar.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/scrolling/ScrollView.h"

namespace UI::Tamsel {

ListBox::ListBox(Frame& frame, Window* parent, const String& name)
    : UI::ListBox(frame, parent, name, {}, {}, {}, {},
                  new ScrollBar(frame, nullptr, "Scroll Bar Horizontal", 0, ScrollBar::Dark),
                  new ScrollBar(frame, nullptr, "Scroll Bar Vertical", 1, ScrollBar::Dark)) {
    m_background = new IndentedBackground(frame, this, name + " Background");
    m_background->sendBehind(nullptr);
    m_background->setLayoutOrigin(InternalPart);
    scrollView().setLayoutOrigin(InternalPart);
    setOwnProperty<bool>(*this, "Icon On Left", true);
    // Virtual calls made while the base was being constructed could not reach this class, so the
    // colours are handed over here.
    colorsRefreshed();
    // The base placed its scroll view before this class could say where.
    geometryChanged();
}

ListBox::~ListBox() = default;

Rect ListBox::scrollViewRect() const {
    // Edges are inclusive: a 100 x 100 list gets columns 5 to 94 and rows 6 to 97.
    return Rect(5, width() - 6, 6, height() - 3);
}

void ListBox::draw(DrawContext& dc) {
    Window::draw(dc);
}

void ListBox::geometryChanged() {
    UI::ListBox::geometryChanged();
    // The pointer is null until the constructor has assigned it, so an earlier geometry change
    // only reaches the base.
    if (m_background)
        m_background->setGeometry(0, 0, width(), height());
}

void ListBox::colorsRefreshed() {
    // No fallback is filled in here for a colour the palette lacks.
    ListBoxItemColors colors;
    colors.text = paletteColor("ListBoxItemTextColor");
    colors.selectedText = paletteColor("ListBoxItemSelectedTextColor");
    colors.highlightedFill = paletteColor("ListBoxItemHighlightedFillColor");
    colors.selectedFill = paletteColor("ListBoxItemSelectedFillColor");
    setItemColors(colors);
}

} // namespace UI::Tamsel
