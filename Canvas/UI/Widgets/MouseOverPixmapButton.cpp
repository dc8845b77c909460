/*
 * Ties an image button to a bool parameter and takes its press mode from a styled property. The
 * constructor registers the mode names, declares both properties and then brings `mode` up to
 * date. From then on a change of the property reaches `mode` through its signal, while setOn
 * writes the parameter through the controller.
 */
#include "Canvas/UI/Widgets/MouseOverPixmapButton.h"

#include "Canvas/UI/Widgets/WidgetProperties.h"

#include "params/BoolParam.h"

namespace UI {

namespace {

const char* const kButtonMode = "Button Mode";
const char* const kInvertUiState = "Invert UI State";

} // namespace

MouseOverPixmapButton::MouseOverPixmapButton(Frame& frame, Window* parent, const String& name)
    : PixmapButton(frame, parent, name)
    , ParamView<bool>(*this, true) {
    registerWidgetEnum<Button::Mode>(canvas(), kButtonMode,
                                     {"MODE_DEFAULT", "MODE_STICKY", "MODE_EMITONMOUSEPRESS",
                                      "MODE_TOGGLEONMOUSEPRESS", "MODE_TOGGLEONMOUSERELEASE"});
    addStyledProperty<Button::Mode>(*this, kButtonMode, kButtonMode, MODE_DEFAULT);
    propertyChangedSignal(kButtonMode).connectM(&MouseOverPixmapButton::buttonModeChanged, *this);
    addStyledProperty<bool>(*this, kInvertUiState, "Bool", false);
    // The handler was connected only after the property had its start value, so that value is
    // applied here by hand.
    buttonModeChanged();
    refresh();
}

MouseOverPixmapButton::~MouseOverPixmapButton() = default;

void MouseOverPixmapButton::buttonModeChanged() {
    mode = getProperty<Button::Mode>(kButtonMode).valueOr(MODE_DEFAULT);
}

void MouseOverPixmapButton::setOn(bool on) {
    // With the inversion on, setOn(true) stores false.
    const bool value = getProperty<bool>(kInvertUiState).valueOr(false) ? !on : on;
    if (controller()->getValue() != value)
        controller()->setValue(value);
}

} // namespace UI
