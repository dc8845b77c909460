#pragma once

#include "Canvas/UI/Widgets/values/SliderGroup.h"

#include "kvbase/util/Signal.h"
#include "kvbase/util/String.h"

namespace UI::Tamsel {

class Slider;
class SliderReadoutText;

// The family's labelled value control: a family slider filling the group,
// a caption (split into two lines at a line break) and a unit label beside
// the group, and optional minimum and maximum value labels, bound to one
// float parameter through the standard group's value handling. A parameter
// whose minimum stands for minus infinity reads "-Inf" there. The context
// menu offers Copy and Paste, never Edit.
//
// User-interface thread only.
class SliderGroup : public UI::SliderGroup {
public:
    SliderGroup(Frame& frame, Window* parent, const String& name, const String& caption, int orientation,
                Controller::FloatParam* param);
    ~SliderGroup() override;

    Signal<> readoutPressed;
    Signal<> labelClicked;

    Slider* familySlider() const;
    SliderReadoutText* minLabel() const { return m_minLabel; }
    SliderReadoutText* maxLabel() const { return m_maxLabel; }

    void updateLabels();
    void updateMinMaxLabels(bool show);
    void updateUnitsLabel();
    void layout();

    String labelText() override;
    void setValue(float value) override;
    void connectSlider() override;
    void paramChanged() override;

    void layoutLoaded() override;
    String accessibleName() override { return labelText(); }
    void enabledChanged(bool enabled) override;
    void geometryChanged() override;
    void colorChanged() override;
    void colorsRefreshed() override;

private:
    Text* makeLabel(const String& name);

    String m_unitsText;
    SliderReadoutText* m_minLabel = nullptr;
    SliderReadoutText* m_maxLabel = nullptr;
};

} // namespace UI::Tamsel
