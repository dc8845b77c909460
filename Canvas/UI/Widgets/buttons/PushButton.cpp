/*
 * Draws a rectangle with a caption and icon, and keeps a separate label window in step with it.
 * Texts, offsets and colours live in styled properties whose callbacks copy the value, move the
 * label or ask for a repaint. The caption is either drawn as text on each paint or taken from a
 * picture that is rendered once and kept until something drops it. Because the label belongs to
 * the parent, the button has to pass on its own moves, showing, hiding, dimming and colour by
 * hand.
 */
#include "Canvas/UI/Widgets/buttons/PushButton.h"

#include "Canvas/UI/Accessible.h"
#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Frame.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/MultiText.h"
#include "Canvas/UI/Widgets/display/Text.h"

#include <cmath>

namespace UI {

namespace {

const char* const kCaptionText = "Caption Text";
const char* const kLabelText = "Label Text";
const char* const kCaptionOffset = "Caption Offset";
const char* const kLabelOffset = "Label Offset";
const char* const kPreRenderedCaption = "Enable Pre-rendered Caption Text";
const char* const kFillColor = "Fill Color";
const char* const kCaptionColor = "Caption Color";
const char* const kButtonLabelColor = "Label Color";
const char* const kButtonBorderColor = "Border Color";

constexpr std::uint8_t kButtonDisabledLabelAlpha = 150;

} // namespace

PushButton::PushButton(Frame& frame, Window* parent, const String& name, checked_value<String> caption,
                       checked_value<String> label, checked_value<std::uint32_t> borderColor,
                       checked_value<std::uint32_t> fillColor)
    : Button(frame, parent, name, MODE_DEFAULT)
    , m_borderColor(borderColor.valueOr(0xFFFFFFFFu))
    , m_fillColor(fillColor.valueOr(0xFF000000u)) {
    setLayoutOrigin(LayoutCreated);
    if (label.valid && !label.value.isEmpty())
        createLabel(label.value);

    // Builds one callback per text property. It keeps the bare name pointer, so the name must
    // outlive the button; the constants above do.
    const auto retext = [this](const char* property) {
        return [this, property] {
            textPropertyChanged(property);
        };
    };
    watchStyledProperty<String>(*this, kCaptionText, "String", caption.valueOr(String("")),
                                retext(kCaptionText));
    watchStyledProperty<String>(*this, kLabelText, "String", label.valueOr(String("")), retext(kLabelText));
    watchStyledProperty<Point>(*this, kCaptionOffset, "Point", Point{}, retext(kCaptionOffset));
    watchStyledProperty<Point>(*this, kLabelOffset, "Point", Point{}, retext(kLabelOffset));
    watchStyledProperty<bool>(*this, kPreRenderedCaption, "Bool", false, retext(kPreRenderedCaption));
    watchStyledProperty<unsigned int>(*this, kFillColor, "Color", m_fillColor, &PushButton::fillColorChanged);
    watchStyledProperty<unsigned int>(*this, kCaptionColor, "Color", 0xFFFFFFFFu,
                                      &PushButton::captionColorChanged);
    watchStyledProperty<unsigned int>(*this, kButtonLabelColor, "Color", 0xFFFFFFFFu,
                                      &PushButton::labelColorChanged);
    watchStyledProperty<unsigned int>(*this, kButtonBorderColor, "Color", m_borderColor,
                                      &PushButton::borderColorChanged);

    pressNotifications = true;
    // The undo text is tied to the release, not to the press, so it is announced once the button
    // comes up again.
    released.connectM(&PushButton::announceUndo, *this);
    // Keeps the position and starts with a size of 100 by 20.
    setGeometry(rect().left, rect().top, 100, 20);
}

PushButton::~PushButton() = default;

float PushButton::frameScale() const {
    return frame().scaleFactor();
}

// A property without a value reads as 0, which is fully transparent because the top byte holds the
// alpha.
std::uint32_t PushButton::colorProperty(const char* property) const {
    return getProperty<unsigned int>(property).valueOr(0);
}

// Repaints only on a real change. The result lets labelColorChanged skip the label window when the
// colour stayed the same.
bool PushButton::takeColor(const char* property, std::uint32_t& member) {
    const std::uint32_t value = colorProperty(property);
    if (value == member)
        return false;
    member = value;
    invalidate();
    return true;
}

void PushButton::fillColorChanged() {
    takeColor(kFillColor, m_fillColor);
}

void PushButton::captionColorChanged() {
    takeColor(kCaptionColor, m_captionColor);
}

void PushButton::labelColorChanged() {
    if (takeColor(kButtonLabelColor, m_labelColor) && m_label)
        m_label->setColor(m_labelColor);
}

void PushButton::borderColorChanged() {
    takeColor(kButtonBorderColor, m_borderColor);
}

// Compares the text of the names, not the pointers. The caption offset is read again at each
// paint, so a repaint is enough for it, while the label offset has to move a window.
void PushButton::textPropertyChanged(const char* property) {
    const String name(property);
    if (name == String(kCaptionText)) {
        dropPreRenderedCaption();
        invalidate();
    } else if (name == String(kLabelText)) {
        labelTextChanged();
    } else if (name == String(kCaptionOffset)) {
        invalidate();
    } else if (name == String(kLabelOffset)) {
        placeLabel();
    } else if (name == String(kPreRenderedCaption)) {
        scaleChanged();
    }
}

String PushButton::captionText() const {
    return getProperty<String>(kCaptionText).valueOr(String(""));
}

String PushButton::labelText() const {
    return getProperty<String>(kLabelText).valueOr(String(""));
}

void PushButton::setCaption(const String& caption) {
    setOwnProperty<String>(*this, kCaptionText, caption);
}

// A font the canvas cannot supply leaves the current one in use. A new font makes the pre-rendered
// picture stale, so that is dropped before the repaint.
void PushButton::setCaptionFont(unsigned int font) {
    if (font == m_captionFont || !canvas().font(font, true))
        return;
    m_captionFont = font;
    dropPreRenderedCaption();
    invalidate();
}

int PushButton::captionTextWidth() const {
    const Font* font = canvas().font(m_captionFont);
    return font ? font->textWidthScaled(captionText(), frameScale()) : 0;
}

// The parent is the button's own parent, which makes the label a sibling that can sit outside the
// button's rectangle.
void PushButton::createLabel(const String& text) {
    m_label.reset(new MultiText(frame(), parent(), getName() + " Label Text", text, {}, false, 0,
                                LayoutCreated, {}, false));
    m_label->setLayoutOrigin(InternalPart);
    m_label->setJustification(m_labelJustification);
}

// The label window is made on the first non-empty text. Once it exists, an empty text is passed to
// it and the window stays.
void PushButton::labelTextChanged() {
    const String text = labelText();
    if (!m_label && text.isEmpty())
        return;
    if (m_label) {
        m_label->setText(text);
    } else {
        createLabel(text);
        // A window just made does not have the button's label colour yet; this hands it over.
        colorsRefreshed();
    }
    if (m_label) {
        // The label must be fitted before it is placed, because placeLabel computes the top edge
        // from the label's height.
        m_label->fitWidthToLines();
        m_label->fitHeightToLines();
        placeLabel();
    }
}

void PushButton::placeLabel() {
    if (!m_label)
        return;
    // Works in the parent's coordinates. With the button at left 10 and top 50, a label 14 high
    // and no offset, the label goes to x = 10 + 1 = 11 and y = 50 - 14 - 3 = 33, three pixels
    // clear of the button.
    const Point offset = getProperty<Point>(kLabelOffset).valueOr(Point{});
    const int x = rect().left + 1 + offset.x;
    m_label->setGeometry(x, m_label->rect().top, m_label->width(), m_label->height());
    m_label->setGeometry(x, rect().top - m_label->height() - 3 + offset.y, m_label->width(),
                         m_label->height());
}

// An existing picture is kept as it is. Text, font and scale are baked into it, so
// textPropertyChanged, setCaptionFont and scaleChanged each drop it to get a new one at the next
// paint.
void PushButton::prepareCaptionImage() {
    if (!getProperty<bool>(kPreRenderedCaption).valueOr(false) || m_preRendered)
        return;
    const String text = captionText();
    const Font* font = canvas().font(m_captionFont);
    if (text.isEmpty() || !font) {
        m_preRendered.reset();
        return;
    }
    m_preRendered =
        renderTextToBitmap(text, *font, Size{font->textWidthScaled(text, frameScale()), font->lineHeight()},
                           captionColor(), frameScale());
}

void PushButton::draw(DrawContext& dc) {
    // Has to come before drawCaption, which only uses the picture and never renders it.
    prepareCaptionImage();
    // The right and bottom edges are inclusive: a button of 100 by 20 covers 0 to 99 and 0 to 19.
    const Rect whole(0, width() - 1, 0, height() - 1);
    const std::uint32_t fill = fillColor();
    const std::uint32_t border = borderColor();
    // The colours come from virtual getters, and their top byte is the opacity: 0xFF000000 gives
    // 255, an opaque black.
    dc.drawRect(whole, DrawContext::DrawMode::Fill, fill, std::uint8_t(fill >> 24));
    dc.drawRect(whole, DrawContext::DrawMode::Outline, border, std::uint8_t(border >> 24));
    drawCaption(dc);
    drawIcon(dc);
    Window::draw(dc);
}

void PushButton::drawCaption(DrawContext& dc) {
    // In this mode a missing picture, as with an empty caption, draws nothing; it does not fall
    // through to the text below.
    if (getProperty<bool>(kPreRenderedCaption).valueOr(false)) {
        if (!m_preRendered)
            return;
        const int x = width() / 2 - int(m_preRendered->logicalWidth() * 0.5f);
        const int y = height() / 2 - int(m_preRendered->logicalHeight() * 0.5f);
        dc.drawBitmap(*m_preRendered, m_preRendered->logicalBounds(), Point{x, y}, drawAlpha());
        return;
    }
    String text = captionText();
    if (text.isEmpty())
        return;
    const Font* font = canvas().font(m_captionFont);
    if (!font)
        return;
    int textWidth = font->textWidthScaled(text, dc.scaleFactor());
    if (m_elideCaption && textWidth > width()) {
        text = font->elideText(text, width());
        textWidth = font->textWidthScaled(text, dc.scaleFactor());
    }
    const Point offset = getProperty<Point>(kCaptionOffset).valueOr(Point{});
    const std::uint32_t color = captionColor();
    // Multiplies the colour's own alpha by the button's: a colour alpha of 128 at a draw alpha of
    // 150 gives 128 * 150 / 255 = 75.3, rounded to 75.
    const std::uint8_t alpha = std::uint8_t(std::lround(float(color >> 24) * (float(drawAlpha()) / 255.0f)));
    // Centres the text before adding the offset. A text 40 wide in a button 100 wide starts at 30;
    // one 130 wide starts at -15 and overhangs both sides equally.
    dc.drawText(*font,
                Point{offset.x + (width() - textWidth) / 2, offset.y + (height() - font->lineHeight()) / 2},
                text, color, alpha);
}

void PushButton::drawIcon(DrawContext& dc) {
    // One flag picks both the icon and its offset, so the two cannot get mixed up. A press by key
    // counts like a press by mouse.
    const bool showNormal = !isPressed && !keyPressed && m_normalIcon;
    const std::shared_ptr<DIBits>& icon = showNormal ? m_normalIcon : m_pressedIcon;
    if (!icon)
        return;
    const Point offset = showNormal ? m_normalIconOffset : m_pressedIconOffset;
    dc.drawBitmap(*icon, icon->logicalBounds(),
                  Point{(width() - icon->width()) / 2 + offset.x, (height() - icon->height()) / 2 + offset.y},
                  iconAlpha());
}

void PushButton::setIcons(std::shared_ptr<DIBits> normal, std::shared_ptr<DIBits> pressed, Point normalOffset,
                          Point pressedOffset) {
    m_normalIcon = std::move(normal);
    m_pressedIcon = std::move(pressed);
    m_normalIconOffset = normalOffset;
    m_pressedIconOffset = pressedOffset;
    invalidate();
}

// The label does not follow the button's visibility by itself, being a sibling; hidden does the
// reverse.
void PushButton::shown() {
    if (m_label)
        m_label->show();
}

void PushButton::hidden() {
    if (m_label)
        m_label->hide();
}

// The label is dimmed through its own alpha, then the base class handles the button itself.
void PushButton::enabledChanged(bool enabled) {
    if (m_label)
        m_label->setAlphaProperty(enabled ? 255 : kButtonDisabledLabelAlpha);
    Button::enabledChanged(enabled);
}

// Moving the button does not carry the label along, so it is placed again from the new rectangle.
void PushButton::geometryChanged() {
    placeLabel();
}

void PushButton::colorsRefreshed() {
    dropPreRenderedCaption();
    invalidate();
    if (m_label)
        m_label->setColor(m_labelColor);
}

void PushButton::scaleChanged() {
    dropPreRenderedCaption();
    invalidate();
}

void PushButton::announceUndo() {
    // The UI:: is needed: inside the class the plain name finds this member, which takes no
    // arguments and hides the free function.
    UI::announceUndo(*this, undoValueText(), true);
}

String PushButton::accessibleName() {
    // Two endings are tried because "PushButton" has no space before "Button", so the shorter
    // ending alone would not match it.
    return Accessible::withoutEnding(Accessible::withoutEnding(getName(), " PushButton"), " Button");
}

} // namespace UI
