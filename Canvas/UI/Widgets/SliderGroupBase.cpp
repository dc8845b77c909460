/*
 * Binds a window to one float parameter and lets code set that parameter directly, without going
 * through a controller.
 */
#include "Canvas/UI/Widgets/SliderGroupBase.h"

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

} // namespace UI
