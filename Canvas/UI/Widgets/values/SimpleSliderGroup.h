#pragma once

#include "Canvas/UI/Widgets/values/SliderGroup.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"

#include <utility>

namespace UI {

// The plain slider group: a label (two lines when the "Label" text holds a
// line feed), a unit label and a Slider, all made here, laid out around the
// group. A parameter whose flag marks a minus-infinity floor shows "-Inf" at
// position 0, which stands for the range minimum.
//
// The labels are siblings of the group (children of its parent) that the
// group owns; the slider is a child and fills the group.
//
// User-interface thread only.
class SimpleSliderGroup : public SliderGroup {
public:
    SimpleSliderGroup(Frame& frame, Window* parent, const String& name, const String& labelText,
                      int orientation, Controller::FloatParam* param, bool noSlider = false);
    ~SimpleSliderGroup() override;

    Signal<> labelPressed;

    // Used in place of the parameter's range while max >= min.
    std::pair<float, float> displayRange{1.0f, 0.0f};
    // Shown instead of the value while not empty.
    String fixedReadoutText;
    bool labelsFollowColor = false;
    bool wheelDisabled = false;

    String accessibleValue() override { return labelText(); }
    void geometryChanged() override;
    void colorChanged() override;
    void colorsRefreshed() override;
    bool mouseWheel(Point point, std::int32_t delta, std::uint32_t flags) override;
    String labelText() override;
    // Takes the typed-value path, so code and users set values alike.
    void setValue(float value) override;
    float positionToValue(unsigned int position) override;
    unsigned int valueToPosition(float value) override;
    void updateReadout() override;
    value_range<float> valueRange() override;
    void paramChanged() override;

private:
    Text* makeLabelText(const String& name, const String& text);
    void applyLabelText();
};

} // namespace UI
