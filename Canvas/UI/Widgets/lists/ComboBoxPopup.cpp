/*
 * Lays out, paints and drives the drop-down rows of a combo box. The pointer and the arrow keys
 * move one hovered row through setHoveredIndex, and a click or Enter emits a choice and then
 * closes. Closing is handed to the combo box, while the open flag changes through setOpen.
 * preferredSize, indexAtPoint and draw share rowHeight(), so painted rows and hit rows keep the
 * same pitch.
 */
#include "Canvas/UI/Widgets/lists/ComboBoxPopup.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/HostWindow.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/lists/AccessibilityServerComboBoxPopup.h"
#include "Canvas/UI/Widgets/lists/ComboBox.h"
#include "Canvas/UI/Widgets/scrolling/ScrollBar.h"

#include <algorithm>

namespace UI {

namespace {

const char* const kPopupStringWidth = "Max String Width";

constexpr std::uint32_t kPopupEnter = 13;
constexpr std::uint32_t kPopupKeypadEnter = 4096;
constexpr std::uint32_t kPopupEscape = 27;
constexpr std::uint32_t kPopupLeft = 37;
constexpr std::uint32_t kPopupUp = 38;
constexpr std::uint32_t kPopupRight = 39;
constexpr std::uint32_t kPopupDown = 40;
// The row pitch reported to accessibility clients.
constexpr int kAccessibleRowPitch = 17;

} // namespace

ComboBoxPopup::ComboBoxPopup(Native::HostWindow& host, ComboBox& comboBox)
    : Window(*host.frame(), nullptr, String("%1 Popup").arg(comboBox.getName()))
    , m_host(&host)
    , m_comboBox(&comboBox) {
    setWantsMouseMoves(true);
    // The width limit is read in draw, so a change needs only a repaint. The empty default means
    // no limit.
    watchStyledProperty<checked_value<unsigned int>>(*this, kPopupStringWidth, "Checked UInt", {},
                                                     [this] { invalidate(); });
}

ComboBoxPopup::~ComboBoxPopup() = default;

int ComboBoxPopup::visibleBarWidth() const {
    return m_comboBox->popupScrollBarWidth().valueOr(0);
}

int ComboBoxPopup::rowHeight() {
    return m_comboBox->height();
}

Size ComboBoxPopup::preferredSize() {
    const std::size_t count = m_comboBox->itemCount();
    // With no items both sides are -1, not a zero height at the combo box's width.
    if (count == 0)
        return Size{-1, -1};
    const int margin = m_comboBox->textMargin();
    int widest = 0;
    if (Font* font = canvas().font(fontIndex.valid ? checked_value<unsigned int>(fontIndex.value)
                                                   : checked_value<unsigned int>(0u))) {
        for (unsigned int i = 0; i < count; ++i)
            widest = std::max(widest, font->textWidthScaled(m_comboBox->itemText(i), frame().scaleFactor()));
    }
    // Texts up to 80 wide, a margin of 4, a bar of 15 and swatches in a combo box 20 high give 80
    // + 8 + 19 + 20 = 127. A combo box 150 wide raises that to 150. Without a font the texts count
    // as 0 wide.
    int w = widest + 2 * margin;
    if (const checked_value<int> bar = m_comboBox->popupScrollBarWidth(); bar.valid)
        w += margin + bar.value;
    if (!m_comboBox->itemColors().empty())
        w += m_comboBox->height();
    w = std::max(w, m_comboBox->width());
    return Size{w, static_cast<int>(count) * rowHeight()};
}

Point ComboBoxPopup::offsetFromComboBox() {
    return Point{0, m_comboBox->height() + 1};
}

void ComboBoxPopup::setHoveredIndex(checked_value<unsigned int> row) {
    m_hovered = row;
    invalidate();
}

Rect ComboBoxPopup::accessibleItemRect(unsigned int row) {
    const checked_value<int> bar = m_comboBox->popupScrollBarWidth();
    // The edges are inclusive. In a popup 100 wide, a bar of 15 puts the right edge at 84 and no
    // bar puts it at 98; row 2 spans 35 to 51.
    const int right = bar.valid ? width() - bar.value - 1 : width() - 2;
    const int top = kAccessibleRowPitch * static_cast<int>(row) + 1;
    return Rect(1, right, top, top + kAccessibleRowPitch - 1);
}

checked_value<unsigned int> ComboBoxPopup::indexAtPoint(Point point) {
    const int a = rowHeight();
    // A row height of 0 would divide by zero. The top pixel line belongs to no row: at height 20,
    // y from 1 to 19 is row 0 and 20 is row 1.
    if (a < 1 || point.y <= 0)
        return {};
    const int row = point.y / a;
    if (row < 0 || static_cast<std::size_t>(row) >= m_comboBox->itemCount())
        return {};
    return static_cast<unsigned int>(row);
}

void ComboBoxPopup::clickAt(Point point) {
    if (const checked_value<unsigned int> row = indexAtPoint(point); row.valid)
        emitItemChosen(row.value);
    close();
}

Native::AccessibilityServer*
ComboBoxPopup::createAccessibilityServer(Native::AccessibilityServer& parent,
                                         Native::AccessibilityServerRootWin32& root) {
    return new Native::AccessibilityServerComboBoxPopup(parent, *this, root);
}

void ComboBoxPopup::close() {
    if (m_open)
        m_comboBox->finishClosing();
}

String ComboBoxPopup::rowText(unsigned int row) const {
    return m_comboBox->itemText(row);
}

bool ComboBoxPopup::leftButtonDown(Point point, std::uint32_t) {
    clickAt(point);
    return true;
}

bool ComboBoxPopup::mouseMove(Point point, std::uint32_t) {
    // Until the pointer has really moved, the row that happens to lie under it must not replace
    // the hovered one.
    if (!m_comboBox->movedFromPressPoint())
        return true;
    const checked_value<unsigned int> row = indexAtPoint(point);
    // Off the rows the last hovered row stays, and moving within a row causes no repaint.
    if (row.valid && !(m_hovered.valid && m_hovered.value == row.value))
        setHoveredIndex(row);
    return true;
}

bool ComboBoxPopup::keyDown(std::uint32_t key, std::uint32_t, bool) {
    if (key == kPopupEnter || key == kPopupKeypadEnter) {
        if (m_hovered.valid)
            emitItemChosen(m_hovered.value);
        close();
        return true;
    }
    if (key == kPopupEscape) {
        close();
        return true;
    }
    const bool back = key == kPopupLeft || key == kPopupUp;
    const bool forward = key == kPopupRight || key == kPopupDown;
    if (!back && !forward)
        return false;
    const unsigned int n = static_cast<unsigned int>(m_comboBox->itemCount());
    if (n == 0)
        return true;
    unsigned int target = 0;
    // Adding n before taking 1 keeps the unsigned sum from going below zero: of 5 rows, back from
    // 0 gives 4 and forward from 4 gives 0. With nothing hovered, either direction starts at row
    // 0.
    if (m_hovered.valid)
        target = back ? (m_hovered.value + n - 1) % n : (m_hovered.value + 1) % n;
    // A single row wraps onto itself, so nothing is repainted or reported.
    if (m_hovered.valid && target == m_hovered.value)
        return true;
    setHoveredIndex(target);
    hoverMovedByKey(target);
    hoverMoved.emit();
    return true;
}

void ComboBoxPopup::draw(DrawContext& dc) {
    const int w = width();
    const int h = height();
    const std::uint8_t e = drawAlpha();
    const int a = rowHeight();
    const int vb = visibleBarWidth();
    dc.drawRect(Rect(0, w - 1, 0, h - 1), DrawContext::DrawMode::Outline, frameColor, e);
    dc.drawRect(Rect(1, w - 2, 1, h - 2), DrawContext::DrawMode::Fill, backgroundColor, e);
    if (m_hovered.valid) {
        const int top = a * static_cast<int>(m_hovered.value);
        // The highlight's alpha is 100 above the popup's; the cap keeps the sum within a byte, so
        // 200 gives 255.
        dc.drawRect(Rect(highlightInset.x, w - 1 - vb - highlightInset.x, top + highlightInset.y,
                         top + a - 1 - highlightInset.y),
                    DrawContext::DrawMode::Fill, highlightColor,
                    static_cast<std::uint8_t>(std::min(255, e + 100)));
    }
    Font* font = canvas().font(fontIndex.valid ? checked_value<unsigned int>(fontIndex.value)
                                               : checked_value<unsigned int>(0u));
    if (!font)
        return;
    const checked_value<unsigned int> maxWidth =
        getProperty<checked_value<unsigned int>>(kPopupStringWidth).valueOr(checked_value<unsigned int>());
    const std::vector<std::uint32_t>& colors = m_comboBox->itemColors();
    const unsigned int count = static_cast<unsigned int>(m_comboBox->itemCount());
    for (unsigned int i = 0; i < count; ++i) {
        // The 2 pixel offset places the swatch, and drawText takes it off again. With rows 20 high
        // and a line height of 14, row 1 has y0 at 22 and its text at 23.
        const int y0 = 2 + a * static_cast<int>(i);
        String text = rowText(i);
        if (maxWidth.valid)
            text = font->elideText(text, static_cast<int>(maxWidth.value));
        int x = m_comboBox->textMargin();
        // Centred in the width left of the bar and measured after eliding: 200 wide, bar 16 and
        // text 60 give 92 - 30 = 62.
        if (centreTexts)
            x = (w - vb) / 2 - font->textWidthScaled(text, frame().scaleFactor()) / 2;
        // There may be fewer colours than items; rows past the last colour get no swatch and no
        // shift.
        if (i < colors.size()) {
            x += a;
            dc.drawRect(Rect(3, a - 4, y0 + 1, y0 + a - 6), DrawContext::DrawMode::Fill, colors[i], e);
            dc.drawRect(Rect(2, a - 3, y0, y0 + a - 5), DrawContext::DrawMode::Outline, 0xff000000u, e);
        }
        dc.drawText(*font, Point{x, y0 - 2 + (a - font->lineHeight()) / 2}, text, 0xffffffffu, e);
    }
}

} // namespace UI
