/*
 * Draws a push button in layers: Window::draw paints the children, the background among them, and
 * the icon and then the caption go on top. Style, mouse and key changes all end in pressedChanged,
 * which selects the background look. The three alpha fields set by colorsRefreshed dim icon and
 * caption by state, each combined with the button's own alpha in stateAlpha.
 */
#include "Canvas/UI/Tamsel/buttons/PushButton.h"

#include "Canvas/UI/Tamsel/backgrounds/ButtonBackground.h"

#include "Canvas/UI/Canvas.h"
#include "Canvas/UI/DIBits.h"
#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/text/Font.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"
#include "Canvas/UI/Widgets/display/MultiText.h"

#include <cmath>

namespace UI::Tamsel {

namespace {

const char* const kPushButtonStyle = "Style";
const char* const kPushButtonStyleType = "PushButtonStyle";

} // namespace

PushButton::PushButton(Frame& frame, Window* parent, const String& name, const String& caption, Style style,
                       std::uint32_t cornerStyle)
    : UI::PushButton(frame, parent, name, caption) {
    // Has to exist before the style property is watched: the handler runs at the start and reaches
    // pressedChanged, which uses the background unchecked.
    background = new ButtonBackground(frame, this, name + " Background", 0, cornerStyle);
    this->style = style;
    setGeometry(rect().left, rect().top, 62, 25);
    watchStyledProperty<Style>(*this, kPushButtonStyle, {kPushButtonStyleType, {"Dark", "Light", "Popover"}},
                               style, &PushButton::styleChanged, HandlerAtStart::Yes);
    colorsRefreshed();
}

PushButton::~PushButton() = default;

void PushButton::styleChanged() {
    style = getProperty<Style>(kPushButtonStyle).valueOr(Dark);
    setHeight(style == Popover ? 18 : 25);
    pressedChanged(isPressed);
}

// Ignores its argument and reads both flags, so a press by key looks like one by mouse. Popover
// uses looks 4 and 5; Dark and Light share 0 and 1.
void PushButton::pressedChanged(bool) {
    const int pressedLook = (isPressed || keyPressed) ? 1 : 0;
    background->setStyleIndex(style == Popover ? pressedLook + 4 : pressedLook);
    invalidate();
}

bool PushButton::keyDown(std::uint32_t key, std::uint32_t modifiers, bool repeat) {
    const bool handled = UI::PushButton::keyDown(key, modifiers, repeat);
    // Runs after the base class has handled the key, and whether or not it was handled, so the
    // face follows keyPressed.
    pressedChanged(isPressed);
    return handled;
}

bool PushButton::keyUp(std::uint32_t key, std::uint32_t modifiers) {
    const bool handled = UI::PushButton::keyUp(key, modifiers);
    pressedChanged(isPressed);
    return handled;
}

void PushButton::geometryChanged() {
    UI::PushButton::geometryChanged();
    if (background)
        background->setGeometry(0, 0, width(), height());
}

void PushButton::colorsRefreshed() {
    normalAlpha = 255;
    pressedAlpha = 153;
    disabledStateAlpha = 102;
    // Discards the caption picture so that one made with the old colours is not drawn again.
    dropPreRenderedCaption();
    invalidate();
    if (UI::MultiText* label = labelWindow())
        label->setColor(paletteColor("LabelTextColor").valueOr(0));
}

String PushButton::accessibleValue() {
    if (!labelWindow())
        return String("");
    return getProperty<String>("Label Text").valueOr(String(""));
}

// Multiplies two alphas on the 0 to 255 scale; the factor is about 1/255. A draw alpha of 128 with
// 153 gives 76.8, rounded to 77.
std::uint8_t PushButton::stateAlpha(std::uint32_t alpha) const {
    return std::uint8_t(std::nearbyint(float(drawAlpha()) * 0.0039215684f * float(alpha & 0xFFu)));
}

void PushButton::draw(DrawContext& dc) {
    // Comes first because drawCaption looks for the picture prepared here.
    prepareCaptionImage();
    Window::draw(dc);
    drawIcon(dc);
    drawCaption(dc);
}

void PushButton::drawIcon(DrawContext& dc) {
    const std::shared_ptr<DIBits>& pressed = pressedIcon();
    const std::shared_ptr<DIBits>& normal = normalIcon();
    const bool showPressed = isPressed && pressed;
    // Either icon stands in when the other is missing.
    const std::shared_ptr<DIBits>& icon = showPressed ? pressed : (normal ? normal : pressed);
    if (!icon)
        return;
    // The offset belongs to the bitmap drawn, not to the state: a held-down button without a
    // pressed icon keeps the normal offset.
    const Point offset = icon == normal && !showPressed ? normalIconOffset() : pressedIconOffset();
    const std::uint32_t alpha = isPressed ? pressedAlpha : (isEnabled() ? normalAlpha : disabledStateAlpha);
    dc.drawBitmap(*icon, icon->logicalBounds(), offset, stateAlpha(alpha));
}

void PushButton::drawCaption(DrawContext& dc) {
    // A disabled caption takes 255, so only the draw alpha fades it, while a disabled icon takes
    // disabledStateAlpha.
    const std::uint32_t alpha = isEnabled() ? (isPressed ? pressedAlpha : normalAlpha) : 255;
    if (const std::shared_ptr<DIBits>& picture = preRenderedCaption()) {
        dc.drawBitmap(*picture, picture->logicalBounds(),
                      Point{(width() - picture->width()) / 2, (height() - picture->height()) / 2},
                      stateAlpha(alpha));
        return;
    }
    const String text = captionText();
    const Font* font = canvas().font(captionFont());
    if (text.isEmpty() || !font)
        return;
    const int textWidth = font->textWidthScaled(text, dc.scaleFactor());
    // Centred, then raised by one pixel: in a 62 x 25 button, text 40 wide with a line height of
    // 15 starts at (11, 4).
    const Point at{(width() - textWidth) / 2, (height() - font->lineHeight()) / 2 - 1};
    dc.drawText(*font, at, text, captionColor(), stateAlpha(alpha));
}

} // namespace UI::Tamsel
