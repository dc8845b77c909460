/*
 * Draws a push button from two nine-slice faces, and supplies the static helpers for making,
 * drawing and dimming such faces that SmallOnOffButton uses too. draw() picks a face by the
 * pressed state, drawFace() fits it to the window and paints it, and the caption goes on top.
 * Palette and enabled changes act through the caption colour and alpha properties.
 */
#include "Canvas/UI/Tamsel/buttons/SmallPushButton.h"

#include "Canvas/UI/DrawContext.h"
#include "Canvas/UI/Native/png/Image.h"
#include "Canvas/UI/Widgets/common/StretchableBits.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

namespace UI::Tamsel {

SmallPushButton::SmallPushButton(Frame& frame, Window* parent, const String& name, const String& caption)
    : UI::PushButton(frame, parent, name) {
    setCaption(caption);
    unpressedFace = makeFace("png/PushButton_StretchableBits/Unpressed.png");
    pressedFace = makeFace("png/PushButton_StretchableBits/Pressed.png");
    colorsRefreshed();
    setCaptionFont(2);
}

SmallPushButton::~SmallPushButton() = default;

std::unique_ptr<StretchableBits> SmallPushButton::makeFace(const char* imageName) {
    return std::make_unique<StretchableBits>(String(imageName), 2, 2, 2, 2, 1.0f);
}

void SmallPushButton::drawFace(DrawContext& dc, StretchableBits* face, Window& window) {
    if (!face)
        return;
    // The size goes first, so that renderedImage() is asked for a picture that fits the window.
    face->setSize(window.width(), window.height());
    const std::shared_ptr<Image>& image = face->renderedImage();
    if (image && image->width() > 0 && image->height() > 0)
        dc.drawImage(*image, Point{}, window.propertyAlpha());
}

void SmallPushButton::draw(DrawContext& dc) {
    drawFace(dc, isPressed ? pressedFace.get() : unpressedFace.get(), *this);
    drawCaption(dc);
}

void SmallPushButton::enabledChanged(bool enabled) {
    setAlphaProperty(alphaWhenEnabled(enabled));
}

void SmallPushButton::colorsRefreshed() {
    const checked_value<std::uint32_t> text = paletteColor("ButtonTextColor");
    // Without a palette entry the caption keeps its colour.
    if (text.valid)
        setOwnProperty<unsigned int>(*this, "Caption Color", text.value);
    invalidate();
}

} // namespace UI::Tamsel
