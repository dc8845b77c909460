#pragma once

#include "Canvas/UI/Widgets/buttons/OnOffButton.h"

#include "kvbase/util/checked_value.h"

#include <cstdint>
#include <vector>

namespace UI::Tamsel {

class Label;

// An on/off button painted as a vertical colour gradient: "Gradient Start
// Color On" to "Gradient End Color On" while on, the "Off" pair while off,
// filled solid when the two colours of the state are equal. A colour of 0
// counts as unset and keeps the last fill. The caption, a child label
// "GradientButton Label" coloured "Label On Color" or "Label Off Color",
// toggles the button when pressed. The fill follows the state at each
// click, geometry change, applied layout and colour change; a change of the
// parameter from elsewhere only repaints.
//
// User-interface thread only.
class GradientOnOffButton : public OnOffButton {
public:
    GradientOnOffButton(Frame& frame, Window* parent, const String& name);
    ~GradientOnOffButton() override;

    std::vector<std::uint32_t> gradient;
    std::uint32_t startOnColor = 0;
    std::uint32_t endOnColor = 0;
    std::uint32_t startOffColor = 0;
    std::uint32_t endOffColor = 0;
    checked_value<std::uint32_t> solidColor;
    Label* label = nullptr;
    bool solid = false;

    void computeGradient(std::uint32_t start, std::uint32_t end);
    void refreshGradient();
    void updateLabelColor();

    void layoutLoaded() override { refreshGradient(); }
    void geometryChanged() override { refreshGradient(); }
    void draw(DrawContext& dc) override;
    void onClicked() override;

private:
    // computeGradient for the present state when both its colours are set.
    void computeForState();
    void stateChanged();
};

} // namespace UI::Tamsel
