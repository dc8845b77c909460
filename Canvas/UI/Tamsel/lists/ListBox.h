#pragma once

#include "Canvas/UI/Widgets/lists/ListBox.h"

namespace UI::Tamsel {

class IndentedBackground;

// The family's list of text rows: the standard list on a sunken nine-part
// background, with two dark family scroll bars, the rows inset 5 pixels at
// the left and right, 6 at the top and 2 at the bottom, icons at the left
// and item colours from the palette ("ListBoxItemTextColor",
// "ListBoxItemSelectedTextColor", "ListBoxItemHighlightedFillColor",
// "ListBoxItemSelectedFillColor"), refreshed with the palette.
//
// User-interface thread only.
class ListBox : public UI::ListBox {
public:
    ListBox(Frame& frame, Window* parent, const String& name);
    ~ListBox() override;

    IndentedBackground* background() const { return m_background; }

    Rect scrollViewRect() const override;
    void draw(DrawContext& dc) override;
    void geometryChanged() override;
    void colorsRefreshed() override;

private:
    IndentedBackground* m_background = nullptr;
};

} // namespace UI::Tamsel
