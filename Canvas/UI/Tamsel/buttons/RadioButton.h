#pragma once

#include "Canvas/UI/Widgets/buttons/RadioButton.h"

#include <cstdint>
#include <optional>

namespace UI::Tamsel {

// The family's radio button: the standard radio button drawing its own
// round, anti-aliased indicator. "Radio Button Style" 1 is the light ring
// look (a grey ring, a white dot when selected, centred at 6 x the display
// scale); any other value the palette look ("RadioButtonBackgroundColor"
// disc, "RadioButtonOnColor" dot when selected, "RadioButtonOutlineColor"
// ring, centred at 8). The label takes the palette's "LabelTextColor".
//
// User-interface thread only.
class RadioButton : public UI::RadioButton {
public:
    RadioButton(Frame& frame, Window* parent, const String& name, const String& label = String(""),
                Controller::EnumParam* param = nullptr, unsigned int buttonNumber = 0, unsigned int style = 0);
    ~RadioButton() override;

    // Draws, centred on (centre, centre), the disc, the dot, then the ring
    // outline, each only when its radius is given.
    static void renderIndicator(DrawContext& dc, float centre, std::optional<float> dotRadius,
                                std::uint32_t dotColor, std::optional<float> discRadius, std::uint32_t discColor,
                                std::optional<float> ringRadius, std::uint32_t ringColor, float ringWidth);

    void draw(DrawContext& dc) override;
    void colorsRefreshed() override;

private:
    void colorLabel();
};

} // namespace UI::Tamsel
