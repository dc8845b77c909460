/*
 * Answers accessibility requests for a labelled slider control from its one bound parameter. Name
 * lookup prefers the descendant's label text, and typed text goes through the virtual setValue, so
 * an override there also covers it.
 */
#include "Canvas/UI/Widgets/values/SliderGroupBase.h"

#include "params/FloatParam.h"

namespace UI {

SliderGroupBase::SliderGroupBase(Frame& frame, Window* parent, const String& name,
                                 Controller::FloatParam* param)
    : Window(frame, parent, name)
    , ParamView<float>(*this, param) {
    refresh();
}

void SliderGroupBase::setValue(float value) {
    param()->setValue(value);
}

String SliderGroupBase::accessibleName() {
    const String label = labelText();
    if (!label.isEmpty())
        return label;
    // With no label the object name serves, stripped of its class word: "Gain Slider" is read as
    // "Gain".
    return Accessible::withoutEnding(Accessible::withoutEnding(getName(), " Slider"), " SliderGroup");
}

std::optional<String> SliderGroupBase::accessibleCurrentValue() {
    return String("%1").arg(param()->getValue(), 1);
}

String SliderGroupBase::accessibleRangeMinimum() {
    return String("%1").arg(param()->getRange().min);
}

String SliderGroupBase::accessibleRangeMaximum() {
    return String("%1").arg(param()->getRange().max);
}

bool SliderGroupBase::setAccessibleValueFromText(const String& text) {
    // Text that is no number, or NaN, returns false and leaves the parameter untouched.
    const checked_value<float> value = text.toFloatNotNaN();
    if (!value.valid)
        return false;
    setValue(value.value);
    return true;
}

void SliderGroupBase::connectAccessibleValueChanged(std::function<void()> slot,
                                                    const Trackable::Token& token) {
    param()->valueChanged->connect([slot](const float&) { slot(); }, token);
}

} // namespace UI
