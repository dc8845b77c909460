/*
 * Draws a push button with a rounded fill, a border and a centred caption. Property changes arrive
 * through watch callbacks, which store the result in a member and invalidate; the later draw()
 * reads those members. The two fill colours are optional, and draw() falls back to fillColor()
 * with a shifted alpha when one is not set. Clicking and the pressed state come from the
 * PushButton base.
 */
#include "Canvas/UI/Widgets/buttons/SimplePushButton.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Widgets/common/Borders.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

#include <algorithm>

namespace UI {

namespace {

const char* const kSimpleBorderType = "Border Type";
const char* const kColorFillOn = "Color Fill On";
const char* const kColorFillOff = "Color Fill Off";

// Keeps "no value" apart from a colour of 0: an invalid property gives an invalid result, which
// draw() tests before it uses the colour.
checked_value<std::uint32_t> optionalColor(const Window& window, const char* property) {
    const checked_value<unsigned int> value = window.getProperty<unsigned int>(property);
    return value.valid ? checked_value<std::uint32_t>(value.value) : checked_value<std::uint32_t>();
}

} // namespace

SimplePushButton::SimplePushButton(Frame& frame, Window* parent, const String& name, const String& caption,
                                   const String& label)
    : PushButton(frame, parent, name, caption, label, {}, {})
    , m_borders(std::make_unique<Borders>(*this, Borders::RoundedRectShadowBottomRight, 0xFF000000u)) {
    // The handlers use m_borders without a null check; it is built in the initialiser list, so it
    // exists before any of them is registered.
    watchStyledProperty<std::int32_t>(*this, kSimpleBorderType, "Int", Borders::RoundedRectShadowBottomRight,
                                      &SimplePushButton::borderTypeChanged);
    watchStyledProperty<unsigned int>(*this, kColorFillOn, "Color", 0xFF888888u,
                                      &SimplePushButton::fillOnChanged);
    watchStyledProperty<unsigned int>(*this, kColorFillOff, "Color", 0xFF888888u,
                                      &SimplePushButton::fillOffChanged);
    setOwnProperty<unsigned int>(*this, "Fill Color", 0xFF888888u);
    setOwnProperty<unsigned int>(*this, "Caption Color", 0xFF000000u);
    setOwnProperty<unsigned int>(*this, "Border Color", 0xFF000000u);
}

// Defined here because the header only forward-declares Borders, and unique_ptr needs the complete
// type to delete it.
SimplePushButton::~SimplePushButton() = default;

void SimplePushButton::borderTypeChanged() {
    m_borders->setStyle(getProperty<std::int32_t>(kSimpleBorderType).valueOr(0));
    invalidate();
}

void SimplePushButton::fillOnChanged() {
    m_fillOn = optionalColor(*this, kColorFillOn);
    invalidate();
}

void SimplePushButton::fillOffChanged() {
    m_fillOff = optionalColor(*this, kColorFillOff);
    invalidate();
}

void SimplePushButton::draw(DrawContext& dc) {
    const int w = width();
    const int h = height();
    const Rect inner(0, w - 3, 0, h - 3);
    const Rect fillRect(1, w - 4, 1, h - 4);
    const int alpha = drawAlpha();
    // A held press looks pressed even while the pointer is off the button.
    const bool down = isPressed || (holdsCapture() && mode != MODE_TOGGLEONMOUSEPRESS);
    // In MODE_TOGGLEONMOUSEPRESS holding the capture does not count, so there the look follows
    // isPressed alone.
    if (down) {
        // An explicit colour is drawn at the plain alpha. The fallback is made stronger by 64,
        // capped to fit a byte: 128 becomes 192, 255 stays 255.
        if (m_fillOn.valid)
            dc.drawRoundRect(fillRect, 2, DrawContext::DrawMode::Fill, m_fillOn.value, std::uint8_t(alpha));
        else
            dc.drawRoundRect(fillRect, 2, DrawContext::DrawMode::Fill, fillColor(),
                             std::uint8_t(std::min(alpha + 64, 255)));
        m_borders->setRect(inner);
        m_borders->setStyle(Borders::RoundedRect);
    } else {
        // The fallback is made weaker by 64 and stops at 0: 255 becomes 191, 40 becomes 0 instead
        // of wrapping to a high byte.
        if (m_fillOff.valid)
            dc.drawRoundRect(fillRect, 2, DrawContext::DrawMode::Fill, m_fillOff.value, std::uint8_t(alpha));
        else
            dc.drawRoundRect(fillRect, 2, DrawContext::DrawMode::Fill, fillColor(),
                             std::uint8_t(std::max(alpha - 64, 0)));
        m_borders->setRect(Rect(0, w - 1, 0, h - 1));
        m_borders->setStyle(Borders::RoundedRectShadowBottomRight);
    }
    m_borders->draw(dc);

    const String caption = captionText();
    const Font* font = canvas().font();
    // Fill and border are already drawn here, so a missing caption or font drops only the text.
    if (caption.isEmpty() || !font)
        return;
    const int textWidth = font->textWidthScaled(caption, dc.scaleFactor());
    // Centres within w - 2 by h - 2: a width of 100 and a text of 40 give x = 29. A text wider
    // than that gets a negative x and starts left of the button.
    dc.drawText(*font, Point{(w - 2 - textWidth) / 2, (h - 2 - font->lineHeight()) / 2}, caption,
                captionColor(), std::uint8_t(alpha));
}

} // namespace UI
