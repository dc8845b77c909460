#pragma once

#include "Canvas/UI/Widgets/values/SliderGroup.h"

namespace UI {

// The slider group of one colour channel of the colour picker: a horizontal
// group whose slider is an RGBASlider, with a one-letter channel label
// ("R", "G", "B", "A") 15 pixels left of the track, outside the group.
// Readouts are whole numbers.
//
// User-interface thread only.
class RGBASliderGroup : public SliderGroup {
public:
    RGBASliderGroup(Frame& frame, Window* parent, const String& name, int channel,
                    Controller::FloatParam* param);

    void geometryChanged() override;
    String labelText() override { return String(""); }
};

} // namespace UI
