#pragma once

#include "Canvas/UI/Tamsel/buttons/CheckBoxGraphics.h"
#include "Canvas/UI/Widgets/buttons/CheckBox.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/checked_value.h"

#include <cstdint>

namespace UI::Tamsel {

// The family's check box: the standard check box's behaviour drawn as a
// CheckBoxGraphics child (the box itself draws nothing), with its label a
// sibling right of the box, centred on it. "White Style" switches to the
// popover look. `inverted` shows the mark while the value is false. With
// `pulseLabel` a checked box tints its label toward "TealColor", blended
// back toward "LabelTextColor" by each pulse it is given (pulseChanged).
//
// User-interface thread only.
class CheckBox : public UI::CheckBox, public CheckBoxGraphics::Delegate {
public:
    CheckBox(Frame& frame, Window* parent, const String& name, const String& label = String(""),
             Controller::BoolParam* param = nullptr, bool inverted = false, bool whiteStyle = false,
             bool pulseLabel = false);
    ~CheckBox() override;

    // When the user toggles the box.
    Signal<> toggled;
    checked_value<std::uint8_t> pulseWeight;
    CheckBoxGraphics* graphics = nullptr;
    bool inverted = false;
    bool pulseLabel = false;

    int checkState() override;
    void draw(DrawContext& dc) override;
    void enabledChanged(bool enabled) override;
    void geometryChanged() override;
    void colorsRefreshed() override;
    void userChanged() override;
    void valueChanged(bool value) override;
    void pulseChanged(int phase, std::uint8_t alpha) override;

private:
    void whiteStyleChanged();
    void updateFamilyLabelColor();
};

} // namespace UI::Tamsel
