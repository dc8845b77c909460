#pragma once

#include "Canvas/UI/Widgets/common/ParamView.h"
#include "Canvas/UI/Window.h"

namespace UI {

// The root of the labelled value controls: a window bound to one float
// parameter (or to the view's own default one). Descendants answer their
// label text and the window that takes the control's input.
//
// User-interface thread only.
class SliderGroupBase : public Window, public ParamView<float> {
public:
    SliderGroupBase(Frame& frame, Window* parent, const String& name, Controller::FloatParam* param);

    virtual String labelText() = 0;
    virtual Window* controlWindow() = 0;
    // Sets the bound parameter through its rules (range, edit bracket).
    virtual void setValue(float value);

    bool accessibilityIgnored() override { return false; }
    String accessibleTypeName() override { return String("SliderGroupBase"); }
    // The label text, or the name without its class word.
    String accessibleName() override;
    // One decimal, as a reader would speak it.
    std::optional<String> accessibleCurrentValue() override;
    String accessibleRangeMinimum() override;
    String accessibleRangeMaximum() override;
    std::int32_t accessibleRole() override { return Accessible::RoleSlider; }
    std::optional<String> accessibleKeyboardShortcut() override { return String("Enter"); }
    std::optional<String> accessibleDefaultAction() override { return String("Edit"); }
    // A number sets the value through setValue.
    bool setAccessibleValueFromText(const String& text) override;
    void connectAccessibleValueChanged(std::function<void()> slot, const Trackable::Token& token) override;
};

} // namespace UI
