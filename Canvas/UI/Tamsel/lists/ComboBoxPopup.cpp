/*
 * Paints the open list of a combo box and turns pointer positions into row numbers. Both jobs take
 * their row grid from rowHeight(), so a change of height moves the hit areas along with the
 * picture. The owner's style is looked up at each use and not stored, so the next draw follows a
 * changed style. Painting runs from back to front: background, dividers, hover bar, then the text
 * and curve of each row. Rects include their right and bottom edges.
 */
#include "Canvas/UI/Tamsel/lists/ComboBoxPopup.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/png/ImageCache.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Tamsel/lists/ComboBox.h"

#include <algorithm>

namespace UI::Tamsel {

namespace {

// The key sets below are filled by position, so the order of these fields must match their
// initialisers.
struct PopupPaletteKeys {
    const char* unselected;
    const char* selected;
    const char* text;
    const char* selectedText;
};

constexpr PopupPaletteKeys kPopupPlainKeys{"ComboBoxPopupUnselectedColor", "ComboBoxPopupSelectedColor",
                                           "ComboBoxPopupTextColor", "ComboBoxPopupSelectedTextColor"};
constexpr PopupPaletteKeys kPopupPopoverKeys{
    "PopoverComboBoxPopupUnselectedColor", "PopoverComboBoxPopupSelectedColor",
    "PopoverComboBoxPopupTextColor", "PopoverComboBoxPopupSelectedTextColor"};

} // namespace

ComboBoxPopup::ComboBoxPopup(Native::HostWindow& host, UI::ComboBox& comboBox)
    : UI::ComboBoxPopup(host, comboBox) {
    // Loaded whatever the style, because the owner's style cannot be relied on while the list is
    // being made; draw() uses it only for Fade.
    m_divider = ImageCache::instance().getImageWithGamma("png/ComboBoxPopup_Divider.png", true, 0.0f);
}

ComboBoxPopup::~ComboBoxPopup() = default;

ComboBox* ComboBoxPopup::familyOwner() const {
    return dynamic_cast<ComboBox*>(&comboBox());
}

// False for an owner outside the family, so such a combo box falls through to the plain look.
bool ComboBoxPopup::ownerStyleIs(int style) const {
    const ComboBox* owner = familyOwner();
    return owner && owner->style() == style;
}

int ComboBoxPopup::barWidth() const {
    return comboBox().popupScrollBarWidth().valueOr(0);
}

int ComboBoxPopup::rowHeight() {
    if (ownerStyleIs(ComboBox::Fade))
        return kFadeRowHeight;
    return UI::ComboBoxPopup::rowHeight();
}

Point ComboBoxPopup::offsetFromComboBox() {
    return Point{0, comboBox().height() + 4};
}

// Both edges count: row 2 has top 42 and spans 43 to 63. At width 100 the right edge is 97 without
// a scroll bar and 87 with one 11 pixels wide.
Rect ComboBoxPopup::accessibleItemRect(unsigned int row) {
    const checked_value<int> bar = comboBox().popupScrollBarWidth();
    const int right = width() - 3 - (bar.valid ? bar.value - 1 : 0);
    const int top = kAccessibleRowPitch * static_cast<int>(row);
    return Rect(0, right, top + 1, top + kAccessibleRowPitch);
}

checked_value<unsigned int> ComboBoxPopup::indexAtPoint(Point point) {
    const int h = rowHeight();
    // Keeps the division below from dividing by zero.
    if (h < 1)
        return {};
    if (comboBox().popupScrollBarWidth().valid && point.x >= width() - kBarColumns)
        return {};
    // Negative positions must go before the cast to an unsigned type below; y = 0 is turned away
    // with them. With 36-pixel rows, y = 35 gives row 0 and y = 36 gives row 1.
    if (point.y <= 0)
        return {};
    const int row = point.y / h;
    if (static_cast<std::size_t>(row) >= comboBox().itemCount())
        return {};
    return static_cast<unsigned int>(row);
}

void ComboBoxPopup::draw(DrawContext& dc) {
    const PopupPaletteKeys& keys = ownerStyleIs(ComboBox::Popover) ? kPopupPopoverKeys : kPopupPlainKeys;
    const std::uint32_t unselected = paletteColor(keys.unselected).valueOr(0u);
    const std::uint32_t selected = paletteColor(keys.selected).valueOr(0u);
    const std::uint32_t textColor = paletteColor(keys.text).valueOr(0u);
    const std::uint32_t selectedTextColor = paletteColor(keys.selectedText).valueOr(0u);
    const std::uint8_t alpha = drawAlpha();
    const int w = width();
    const int h = rowHeight();
    const unsigned int count = static_cast<unsigned int>(comboBox().itemCount());
    const bool fade = ownerStyleIs(ComboBox::Fade);

    dc.drawRect(Rect(0, w - 1, 0, height() - 1), DrawContext::DrawMode::Fill, unselected, alpha);
    // A divider lies on the last pixel line of the row above it, at y = 35 for row 1 of 36 pixels,
    // and its picture is stamped at each x from 1 to w - 2.
    if (fade && count > 1 && m_divider && m_divider->width() > 0 && m_divider->height() > 0) {
        for (unsigned int i = 1; i < count; ++i)
            for (int x = 1; x <= w - 2; ++x)
                dc.drawBitmap(*m_divider, m_divider->bounds(), Point{x, static_cast<int>(i) * h - 1}, alpha);
    }
    const checked_value<unsigned int> hovered = hoveredIndex();
    if (hovered.valid) {
        const int top = h * static_cast<int>(hovered.value);
        // With a scroll bar the fill ends at w - 18, the last column before the 17 that
        // indexAtPoint() refuses.
        const int right = barWidth() > 0 ? w - 18 : w - 1;
        // The first and last pixel lines of the row stay unfilled, which keeps the bar off the
        // dividers: row 1 of 36 pixels is filled from 37 to 70.
        dc.drawRect(Rect(0, right, top + 1, top + h - 2), DrawContext::DrawMode::Fill, selected, alpha);
    }

    Font* font = canvas().font(checked_value<unsigned int>(0u));
    // Without a font the background, dividers and hover bar remain, but no text or curves are
    // drawn.
    if (!font)
        return;
    const int margin = comboBox().textMargin();
    for (unsigned int i = 0; i < count; ++i) {
        const bool isHovered = hovered.valid && hovered.value == i;
        // Centres the line of text in its row: height 36 and line height 14 put row 1 at 36 + 11 =
        // 47.
        const int y = static_cast<int>(i) * h + (h - font->lineHeight()) / 2;
        dc.drawText(*font, Point{margin, y}, comboBox().itemText(i),
                    isHovered ? selectedTextColor : textColor, alpha);
        if (!fade)
            continue;
        const char* curveName = ComboBox::fadeCurveImageName(i);
        if (!curveName)
            continue;
        const std::shared_ptr<DIBits> curve = ImageCache::instance().getImageWithGamma(curveName, true, 0.0f);
        // The curve ends 5 pixels short of the right edge and starts 5 above the text. Its alpha
        // depends on the hover alone, not on drawAlpha().
        if (curve && curve->width() > 0 && curve->height() > 0)
            dc.drawBitmap(*curve, curve->bounds(), Point{w - curve->width() - 5, y - 5},
                          isHovered ? std::uint8_t(255) : std::uint8_t(192));
    }
}

} // namespace UI::Tamsel
