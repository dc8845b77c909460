/*
 * Builds and paints one list row from values that the setters store and draw reads later.
 * Construction fixes the text and its tooltip, then sizes the row; the attach methods can
 * afterwards put a parameter-bound control in front of the text. draw works from back to front:
 * background, swatch, text, icon, divider, then the base class's own draw. Later steps rely on the
 * text offset and colours chosen by earlier ones.
 */
#include "Canvas/UI/Widgets/lists/ListBoxItem.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Widgets/buttons/CheckBox.h"
#include "Canvas/UI/Widgets/values/ScrubText.h"

#include "params/BoolParam.h"
#include "params/FloatParam.h"

#include <algorithm>
#include <cstdio>

namespace UI {

namespace {

constexpr std::uint32_t kDefaultItemText = 0xFFBCBCBC;
constexpr std::uint32_t kDefaultSelectedText = 0xFF262626;
constexpr std::uint32_t kDefaultSelectedFill = 0xFFFFFFFF;
constexpr std::uint8_t kDefaultSelectedFillAlpha = 148;
constexpr int kEmbeddedControlSide = 14;
// Where the text starts beside a swatch or an embedded control.
constexpr int kTextAfterSwatch = 35;

// The mask keeps the value within two digits, so the digits and the terminator exactly fill the
// three-byte buffer; 0x1234 gives "34".
String hexByte(std::uint32_t value) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned int>(value & 0xFF));
    return String(digits);
}

} // namespace

ListBoxItem::ListBoxItem(Frame& frame, Window* parent, const String& name, const String& text,
                         DefaultFont font, std::shared_ptr<Image> icon, int height, bool selected,
                         const ListBoxItemColors& colors, int cellMargin, checked_value<int> elideMode)
    : Window(frame, parent, name)
    , m_colors(colors)
    , m_icon(std::move(icon))
    , m_font(font)
    , m_selected(selected)
    , m_cellMargin(cellMargin)
    , m_elideMode(elideMode) {
    setItemText(text);
    // The first call raises the height to at least 1 at the current width; the second reads that
    // height back and sets the width to 100.
    setGeometry(rect().left, rect().top, this->width(), std::max(height, 1));
    setGeometry(rect().left, rect().top, 100, this->height());
}

ListBoxItem::~ListBoxItem() {
    // The parameters go first: an embedded check box or scrub text still
    // bound to one sees it die and lets go before the window part deletes it.
    m_boolParam.reset();
    m_floatParam.reset();
    m_icon.reset();
}

// The text is measured against the parent's width, because the constructor calls this before the
// row has its own starting width. Without a parent or a font, or when the text fits, the tooltip
// is left blank.
void ListBoxItem::setItemText(const String& text) {
    m_text = text;
    String tip;
    Font* font = canvas().font(static_cast<unsigned int>(m_font));
    if (font && parent() && font->textWidthScaled(text, frame().scaleFactor()) > parent()->width())
        tip = text;
    setStringByName("ToolTip", tip);
}

// With the text "Tint", a swatch of 0xFF102030 gives "Tint: 0x102030", and 0x80102030 gives "Tint:
// 0x102030 (alpha: 0x80)".
String ListBoxItem::displayText() const {
    if (!m_swatch.valid || !m_swatchAsText)
        return m_text;
    const std::uint32_t c = m_swatch.value;
    String shown = m_text + ": 0x" + hexByte(c >> 16) + hexByte(c >> 8) + hexByte(c);
    if ((c >> 24) != 0xFF)
        shown = shown + " (alpha: 0x" + hexByte(c >> 24) + ")";
    return shown;
}

int ListBoxItem::iconAreaWidth() const {
    return m_icon ? m_icon->width() + 2 * m_cellLeftMargin : 0;
}

// A second call or a null parameter changes nothing. The row stores its share of the parameter
// first, since the check box gets only a raw pointer. The vertical position uses the height at
// this moment: 20 pixels give y = 3.
void ListBoxItem::attachCheckBox(std::shared_ptr<Controller::BoolParam> param) {
    if (m_checkBox || m_boolParam || !param)
        return;
    m_boolParam = std::move(param);
    m_checkBox = new CheckBox(frame(), this, "Checkbox", String(""), m_boolParam.get());
    m_checkBox->setGeometry(m_cellLeftMargin, (height() - kEmbeddedControlSide) / 2, kEmbeddedControlSide,
                            kEmbeddedControlSide);
}

void ListBoxItem::attachScrubText(std::shared_ptr<Controller::FloatParam> param) {
    if (m_scrubText || m_floatParam || !param)
        return;
    m_floatParam = std::move(param);
    m_scrubText = new ScrubText(frame(), this, "Scrub Text", m_floatParam.get());
    // The scrub text keeps its own size against setGeometry.
    m_scrubText->move(m_cellLeftMargin, (height() - kEmbeddedControlSide) / 2);
    m_scrubText->setWidth(25);
    m_scrubText->setHeight(kEmbeddedControlSide);
    m_scrubText->setDecimalPlaces(0);
    m_scrubText->dottedUnderline = true;
    m_scrubText->invalidate();
}

void ListBoxItem::draw(DrawContext& dc) {
    const int w = width();
    const int h = height();
    const int m = m_cellMargin;
    const int left = m_cellLeftMargin;
    const std::uint8_t alpha = drawAlpha();

    // Edges are inclusive and given as left, right, top, bottom: width 100 and margin 2 span 2 to
    // 97. With icon highlighting off, the icon's end is cut away; a 16-pixel icon on the left with
    // left margin 4 moves the left edge from 2 to 22.
    Rect background(m, w - 1 - m, m, h - 1 - m);
    if (!m_highlightIcon && m_icon) {
        if (m_iconOnLeft)
            background.left += m_icon->width() + left;
        else
            background.right -= m_icon->width() + left;
    }
    // Stays without a value when the row is unselected and has no fill of its own, and then no
    // background is drawn. A configured colour carries its opacity in its top byte.
    checked_value<std::uint32_t> fill;
    std::uint8_t fillAlpha = 255;
    if (m_selected) {
        fill = m_colors.selectedFill.valid ? m_colors.selectedFill.value : kDefaultSelectedFill;
        fillAlpha = m_colors.selectedFill.valid ? std::uint8_t(m_colors.selectedFill.value >> 24)
                                                : kDefaultSelectedFillAlpha;
    } else if (m_colors.fill.valid) {
        fill = m_colors.fill.value;
        fillAlpha = std::uint8_t(m_colors.fill.value >> 24);
    }
    if (fill.valid) {
        const std::uint8_t a = combineAlpha(fillAlpha, alpha);
        if (m_cornerRadius == 0)
            dc.drawRect(background, DrawContext::DrawMode::Fill, fill.value, a);
        else
            dc.drawRoundRect(background, m_cornerRadius, DrawContext::DrawMode::Fill, fill.value, a);
    }

    int tx = left;
    if (m_swatch.valid) {
        // Both sides come to h - 4 pixels: with h = 18 and left = 4 the square covers x 4 to 17
        // and y 2 to 15.
        const Rect square(left, h - 5 + left, 2, h - 3);
        dc.drawRect(square, DrawContext::DrawMode::Outline, 0xFF000000u, alpha);
        dc.drawRect(Rect(square.left + 1, square.right - 1, square.top + 1, square.bottom - 1),
                    DrawContext::DrawMode::Fill, m_swatch.value, alpha);
        tx = kTextAfterSwatch;
    }
    if (m_checkBox || m_scrubText)
        tx = kTextAfterSwatch;
    // A left icon has the last word on where the text starts: 16 pixels wide with margin 4 gives
    // 24, replacing the 35 set above.
    if (m_iconOnLeft && m_icon)
        tx = m_icon->width() + 2 * left;

    std::uint32_t textColor;
    if (m_selected)
        textColor = m_colors.selectedFill.valid ? m_colors.selectedText.value : kDefaultSelectedText;
    else
        textColor = m_colors.text.valid ? m_colors.text.value : kDefaultItemText;

    if (Font* font = canvas().font(static_cast<unsigned int>(m_font))) {
        String shown = displayText();
        if (m_elideMode.valid) {
            checked_value<String> ellipsis(String("\xE2\x80\xA6"));
            // The room left of the text is reserved on the right as well: w = 100, m = 2 and tx =
            // 4 leave 88 pixels.
            shown = font->elideText(shown, w - 2 * (m + tx), m_elideMode.value, ellipsis);
        }
        dc.drawText(*font, Point{tx, (h - font->lineHeight()) / 2}, shown, textColor, alpha);
    }

    if (m_icon) {
        const int iy = m + (h - 2 * m - m_icon->height()) / 2;
        const int ix = m_iconOnLeft ? left : w - 2 * m - m_icon->width() - left;
        dc.drawImageRect(*m_icon, Rect(0, m_icon->width() - 1, 0, m_icon->height() - 1), Point{ix, iy},
                         alpha);
    }
    if (m_dividerColor.valid)
        dc.drawRect(Rect(0, w - 1, h - 1, h - 1), DrawContext::DrawMode::Outline, m_dividerColor.value,
                    alpha);
    Window::draw(dc);
}

} // namespace UI
