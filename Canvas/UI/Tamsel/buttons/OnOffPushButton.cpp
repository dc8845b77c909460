/*
 * Keeps a background child in step with the switch. Changes of the value or the pressed flag go
 * through updateBackground, which turns state and variant into one style index; resizing stretches
 * the child to the full button.
 */
#include "Canvas/UI/Tamsel/buttons/OnOffPushButton.h"

#include "Canvas/UI/Tamsel/backgrounds/ButtonBackground.h"

#include "Canvas/UI/Widgets/common/WidgetProperties.h"

namespace UI::Tamsel {

namespace {

bool redFace(std::int32_t variant) {
    return variant == 1 || variant == 2;
}

// The corner style is not the variant number: variant 2 maps to 3 and variant 3 to 2.
std::uint32_t cornerStyleOf(std::int32_t variant) {
    switch (variant) {
    case 2:
        return 3;
    case 3:
        return 2;
    default:
        return 0;
    }
}

} // namespace

OnOffPushButton::OnOffPushButton(Frame& frame, Window* parent, const String& name, const String& caption,
                                 Controller::BoolParam* param, std::int32_t variant)
    : OnOffButton(frame, parent, name, param)
    , variant(variant) {
    setOwnProperty<String>(*this, "Caption", caption);
    background = new ButtonBackground(frame, this, name + " Background", 0, cornerStyleOf(variant));
    setHeight(25);
    setGeometry(0, 0, 80, 25);
    geometryChanged();
    colorsRefreshed();
    updateBackground();
}

OnOffPushButton::~OnOffPushButton() = default;

void OnOffPushButton::updateBackground() {
    // The pointer is null until the constructor has made the child.
    if (!background)
        return;
    const int pressed = isPressed ? 1 : 0;
    // Variant 1, on, enabled and held down gives 9 + 1 = 10; variant 0, on and released, gives 7.
    // Off or disabled gives 0, or 1 while pressed, whatever the variant.
    if (isOn() && isEnabled())
        background->setStyleIndex((redFace(variant) ? 9 : 7) + pressed);
    else
        background->setStyleIndex(pressed);
    invalidate();
}

void OnOffPushButton::geometryChanged() {
    OnOffButton::geometryChanged();
    if (background)
        background->setGeometry(0, 0, width(), height());
}

void OnOffPushButton::colorsRefreshed() {
    OnOffButton::colorsRefreshed();
    setCaptionColors(paletteColor("OnOffPushButtonTextColor"), paletteColor("SecondaryTextColor"),
                     paletteColor("ButtonTextColor"), paletteColor("SecondaryTextColor"));
}

void OnOffPushButton::pressedChanged(bool pressed) {
    OnOffButton::pressedChanged(pressed);
    updateBackground();
}

void OnOffPushButton::valueChanged(bool) {
    updateBackground();
}

} // namespace UI::Tamsel
