/*
 * Draws a two-state button as a stretched face with the caption over it. The faces are made once
 * in the constructor, through SmallPushButton's static helpers, and draw() picks one by the on and
 * pressed states before the base class draws the rest. Disabling the button changes just the
 * window's alpha, which the face is drawn with.
 */
#include "Canvas/UI/Tamsel/buttons/SmallOnOffButton.h"

#include "Canvas/UI/Tamsel/buttons/SmallPushButton.h"
#include "Canvas/UI/Widgets/common/StretchableBits.h"
#include "Canvas/UI/Widgets/common/WidgetProperties.h"

namespace UI::Tamsel {

SmallOnOffButton::SmallOnOffButton(Frame& frame, Window* parent, const String& name, const String& caption,
                                   Controller::BoolParam* param, std::int32_t noBlueFaces)
    : OnOffButton(frame, parent, name, param)
    , noBlueFaces(noBlueFaces) {
    setCaption(caption);
    colorsRefreshed();
    unpressedFace = SmallPushButton::makeFace("png/PushButton_StretchableBits/Unpressed.png");
    pressedFace = SmallPushButton::makeFace("png/PushButton_StretchableBits/Pressed.png");
    // With noBlueFaces set the two blue pointers stay null, which drawFace() takes as nothing to
    // draw.
    if (noBlueFaces == 0) {
        blueUnpressedFace = SmallPushButton::makeFace("png/PushButton_StretchableBits/Blue_Unpressed.png");
        bluePressedFace = SmallPushButton::makeFace("png/PushButton_StretchableBits/Blue_Pressed.png");
    }
    setGeometry(0, 0, 25, 25);
}

SmallOnOffButton::~SmallOnOffButton() = default;

void SmallOnOffButton::draw(DrawContext& dc) {
    StretchableBits* face = nullptr;
    if (isOn())
        face = isPressed ? bluePressedFace.get() : blueUnpressedFace.get();
    else
        face = isPressed ? pressedFace.get() : unpressedFace.get();
    SmallPushButton::drawFace(dc, face, *this);
    OnOffButton::draw(dc);
}

void SmallOnOffButton::enabledChanged(bool enabled) {
    setAlphaProperty(SmallPushButton::alphaWhenEnabled(enabled));
}

void SmallOnOffButton::colorsRefreshed() {
    const checked_value<std::uint32_t> text = paletteColor("ButtonTextColor");
    const checked_value<std::uint32_t> pressed = paletteColor("SecondaryTextColor");
    // The same pair is passed twice, so on and off differ by face, not by caption colour.
    setCaptionColors(text, pressed, text, pressed);
    invalidate();
}

} // namespace UI::Tamsel
