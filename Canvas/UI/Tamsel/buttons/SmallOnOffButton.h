#pragma once

#include "Canvas/UI/Widgets/buttons/OnOffButton.h"

#include <cstdint>
#include <memory>

namespace UI {
class StretchableBits;
}

namespace UI::Tamsel {

// The family's compact on/off button bound to a bool parameter: the small
// push button's grey face while off, a blue one while on (none with
// noBlueFaces: then only the caption shows while on). 25 x 25; disabled it
// draws at alpha 119.
//
// User-interface thread only.
class SmallOnOffButton : public OnOffButton {
public:
    SmallOnOffButton(Frame& frame, Window* parent, const String& name, const String& caption = String(""),
                     Controller::BoolParam* param = nullptr, std::int32_t noBlueFaces = 0);
    ~SmallOnOffButton() override;

    std::unique_ptr<StretchableBits> unpressedFace;
    std::unique_ptr<StretchableBits> pressedFace;
    std::unique_ptr<StretchableBits> blueUnpressedFace;
    std::unique_ptr<StretchableBits> bluePressedFace;
    const std::int32_t noBlueFaces;

    void draw(DrawContext& dc) override;
    void enabledChanged(bool enabled) override;
    void colorsRefreshed() override;
};

} // namespace UI::Tamsel
