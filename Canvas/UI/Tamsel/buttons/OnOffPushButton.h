#pragma once

#include "Canvas/UI/Widgets/buttons/OnOffButton.h"

#include <cstdint>

namespace UI::Tamsel {

class ButtonBackground;

// A push-button-shaped on/off switch bound to a bool parameter: the on/off
// button with its caption over a stretchable face that turns blue (variants
// 0 and 3) or red (1 and 2) while the switch is on and the button enabled.
// Variant 2 squares both corners of the face, variant 3 the right one. The
// face follows the switch when the pressed flag or the value changes; the
// caption colours come from the palette. 80 x 25, its height locked.
//
// User-interface thread only.
class OnOffPushButton : public OnOffButton {
public:
    OnOffPushButton(Frame& frame, Window* parent, const String& name, const String& caption = String(""),
                    Controller::BoolParam* param = nullptr, std::int32_t variant = 0);
    ~OnOffPushButton() override;

    ButtonBackground* background = nullptr;
    std::int32_t variant = 0;

    void updateBackground();

    void geometryChanged() override;
    void colorsRefreshed() override;
    std::uint8_t disabledAlpha() override { return 102; }
    void pressedChanged(bool pressed) override;
    // Only the face: the button does not follow a pulse.
    void valueChanged(bool value) override;
};

} // namespace UI::Tamsel
