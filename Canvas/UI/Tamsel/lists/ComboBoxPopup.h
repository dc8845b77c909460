#pragma once

#include "Canvas/UI/Widgets/lists/ComboBoxPopup.h"

#include <memory>

namespace UI {
class DIBits;
}

namespace UI::Tamsel {

class ComboBox;

// The list the family gives every combo box of its canvas: palette-coloured
// rows opening 4 pixels below the combo box. Under a family combo box it
// follows the style: 36-pixel rows with a curve picture and dividers in the
// Fade style, the "Popover..." palette keys in the Popover style. Under any
// other combo box it has the plain rows of the owner's height, the plain
// palette keys and no curves.
//
// User-interface thread only.
class ComboBoxPopup : public UI::ComboBoxPopup {
public:
    static constexpr int kFadeRowHeight = 36;
    static constexpr int kAccessibleRowPitch = 21;
    // Columns at the right where the scroll bar takes the pointer.
    static constexpr int kBarColumns = 17;

    ComboBoxPopup(Native::HostWindow& host, UI::ComboBox& comboBox);
    ~ComboBoxPopup() override;

    // The owner when it is a family combo box, else null. Asked on every
    // use: the list is made while its owner is still being built, before
    // the owner is one.
    ComboBox* familyOwner() const;

    Point offsetFromComboBox() override;
    Rect accessibleItemRect(unsigned int row) override;
    int rowHeight() override;
    checked_value<unsigned int> indexAtPoint(Point point) override;
    void draw(DrawContext& dc) override;

private:
    bool ownerStyleIs(int style) const;
    int barWidth() const;

    std::shared_ptr<DIBits> m_divider;
};

} // namespace UI::Tamsel
